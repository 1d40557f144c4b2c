#pragma once
// Planning the fixes of one pass: which findings have a fix in the text as it stands,
// and for each its edits and the tree change it intends.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/token.h"
#include "support/findings.h"
#include "text/source.h"
#include "tree/ast.h"

namespace tw::engine {

struct Edit {
  std::size_t start = 0;  // byte range replaced
  std::size_t end = 0;
  std::string text;
};

struct FixPlan {
  std::vector<Row> found;    // the findings it fixes (one per removed import name)
  bool usable = true;        // false: a part of it has no fix, so none of it is made
  std::vector<Edit> edits;  // disjoint, in any order
  std::vector<std::pair<const tree::Stmt*, const tree::Stmt*>> stmts;  // replaced (null: removed)
  std::vector<std::pair<const tree::Expr*, const tree::Expr*>> exprs;  // replaced
  std::vector<std::pair<const tree::Stmt*, std::vector<const tree::Stmt*>>> splits;  // one become several
};

struct PlanInput {
  std::string_view text;
  const text::SourceFile& source;
  std::span<const lexer::TokenSpan> tokens;
  const tree::Module& module;
  tree::Arena& scratch;  // holds the replacement nodes
  bool imports_exempt;   // a file whose unused imports are kept ("__init__.py", stubs)
};

// The plans for the given findings (each fixable by the caller's choice), in finding
// order; findings without a fix in this text are left out.
std::vector<FixPlan> plan_fixes(const PlanInput& input, std::span<const Row> findings);

}  // namespace tw::engine
