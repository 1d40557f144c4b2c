#pragma once
// The parse answer shared by `twc dump`, `twc batch` and `twc check-syntax`: the
// canonical tree dump of a text, or its refusal as CPython reports it (line, 1-based
// character offset, message), each on a thread with a large stack.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "compile/front_end.h"
#include "support/grammar.h"

namespace tw::cli {

using ParseFailure = compile::Refusal;

// What ast.parse gives for decoded `text`: the tree's dump, or with `locations` the
// positions of its nodes (cli/locations.h).
std::expected<std::string, ParseFailure> parse_text(std::string_view text, Grammar grammar,
                                                    bool locations = false);

// What compile(..., "exec") gives: nothing when the text compiles, else its refusal.
std::optional<ParseFailure> compile_text(std::string_view text, Grammar grammar);

}  // namespace tw::cli
