#pragma once
// The walk of the lexical analysis: matches every scope-creating node to its block of
// the symbol tables and records every read and every import, before resolution.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "compile/symtable.h"
#include "tree/ast.h"
#include "tree/fast_hash.h"

namespace tw::lint {

// A plain record (no owned text): the names are the tree's, or a mangled form kept by
// the Collected.
struct RawRead {
  std::string_view mangled;
  const tree::SmallStr* name = nullptr;  // as written
  tree::Loc loc;
  std::uint32_t block = 0;
  bool in_annotation = false;
  bool in_comprehension = false;
};

struct RawImport {
  tree::SmallStr name;     // the bound name
  tree::SmallStr mangled;  // as the block's symbol
  tree::Loc loc;           // of the alias
  std::uint32_t block = 0;
  bool re_export = false;  // `import x as x`, `from m import x as x`
};

struct Collected {
  std::vector<RawRead> reads;
  std::vector<RawImport> imports;
  std::vector<std::uint32_t> entered;  // blocks in entering order, the module first
  std::vector<std::int32_t> parent;    // per block: the enclosing block, -1 when not entered
  tree::FastSet<tree::SmallStr> module_walrus;  // module names bound by `:=`
  std::deque<tree::SmallStr> mangled_names;     // the mangled forms reads view
  std::optional<std::string> error;    // the walk could not match a scope
  bool limited = false;                // stopped at a limit (only when asked to)
};

// With `stop_at_limit` the walk ends at the first construct that defeats lexical
// reasoning (the lint road then has nothing to report), so that no separate walk has
// to look for them first.
Collected collect(const tree::Array<tree::Stmt*>& body, const compile::SymbolTables& tables,
                  bool stop_at_limit = false);

// The constructs that defeat lexical reasoning: a read of one of the names of dynamic
// namespace access, a wildcard import, and (through the statements' type parameters and
// type aliases) a type-parameter scope.
bool is_dynamic_namespace_name(std::string_view id);
bool is_wildcard_import(const tree::Array<tree::Alias*>& names);
bool has_type_parameter_scope(const tree::Stmt& s);

// The names a comprehension's `for` target binds.
void collect_names(const tree::Expr& target, std::vector<tree::SmallStr>& out);

}  // namespace tw::lint
