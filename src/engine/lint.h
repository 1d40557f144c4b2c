#pragma once
// The lint road of one snapshot: decode, parse and compile-check keeping the symbol
// tables (and the tokens when a token check is wanted), then the compatibility
// findings, the correctness checks and the lexical binding findings, filtered by
// selection and suppression, sorted, de-duplicated and turned into rows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/findings.h"
#include "support/grammar.h"
#include "support/phase_clock.h"
#include "support/settings.h"

namespace tw::engine {

// The settings of a lint call: profile "standard", the given selection, line length
// 79, functions 40/50 lines, main block 100 lines.
Settings lint_settings(std::vector<std::string> select, std::vector<std::string> ignore);

// nullopt when the file does not compile (or holds a NUL character); undecodable bytes
// give the single TW002 row whatever the selection. `clock` (the benchmark's) is told
// where each piece of the road ends.
std::optional<Rows> lint_file(std::string_view path, std::string_view raw, const Settings& settings, Grammar grammar,
                              PhaseClock* clock = nullptr);

// The suppression exceptions of TC202: "__init__.py" and stub files (extension pyi).
bool exempt_from_unused_imports(std::string_view path);

}  // namespace tw::engine
