#pragma once
// The compatibility lint: findings whose codes and messages follow pyflakes (F) and
// pycodestyle (E), for one file that compiled. The lint road (engine) calls it once per
// file and then filters by selection and suppression, sorts and de-duplicates.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compile/symtable.h"
#include "lexer/token.h"
#include "lint/correctness.h"
#include "support/grammar.h"
#include "support/phase_clock.h"
#include "support/settings.h"
#include "text/source.h"
#include "tree/ast.h"

namespace tw::lint {

struct LexicalReport;

struct CompatFinding {
  std::string message;
  std::string_view code;     // static, such as "F401"
  std::size_t line = 0;      // 1-based
  std::size_t column = 0;    // 1-based character column
  std::size_t alt_line = 0;  // a second line whose suppression comment also applies; 0: none
  friend bool operator==(const CompatFinding&, const CompatFinding&) = default;
};

struct CompatInput {
  std::string_view text;
  const text::SourceFile& source;
  const tree::Module& module;
  std::span<const lexer::TokenSpan> tokens;  // empty unless a token check is wanted
  const compile::SymbolTables& tables;       // analysed by the compile step
  const Settings& settings;
  Grammar grammar;
  // The file's path: "__init__.py" and the directory beside it matter to `__all__`.
  std::string_view path = {};
  // The file's lexical report when the road has made it already (E721 reads it).
  const LexicalReport* lexical = nullptr;
  PhaseClock* clock = nullptr;  // the benchmark's: told where each family ends
  // When given, the correctness checks' per-node family joins the walk of the node
  // families and files here (the statement-list check of the module body is the
  // caller's).
  CorrectnessFindings* correctness = nullptr;
};

// Runs the families that some enabled code wants; findings of codes that are not
// enabled may be present (the caller drops them).
std::vector<CompatFinding> compat_findings(const CompatInput& input);

}  // namespace tw::lint
