#pragma once
// The parse answer shared by `twc dump` and `twc batch --mode parse`: the canonical
// tree dump of a text, or its syntax error as CPython reports it (line, 1-based
// character offset, message).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "support/grammar.h"

namespace tw::cli {

struct ParseFailure {
  std::uint32_t line = 0;
  std::uint32_t offset = 0;  // 1-based, in characters
  std::string message;
  bool declined = false;  // too deeply nested to analyse, not a syntax error
};

// Parses decoded `text` on a thread with a large stack; the result is the tree's dump,
// or with `locations` the positions of its nodes (cli/locations.h).
std::expected<std::string, ParseFailure> parse_text(std::string_view text, Grammar grammar,
                                                    bool locations = false);

// Parses decoded `text` and runs the compile checks (on a thread with a large stack):
// nothing when it compiles, else the first error as CPython reports it.
std::optional<ParseFailure> compile_text(std::string_view text, Grammar grammar);

}  // namespace tw::cli
