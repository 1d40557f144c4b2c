#pragma once
// The format road of format_text and `twc format`: Python source through the formatter,
// or a notebook's JSON through the notebook road with the same formatter for each code
// cell (same width and hug).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "support/grammar.h"

namespace tw::engine {

struct FormatFailure {
  std::string message;
  std::uint32_t line = 0;  // the 1-based line of a syntax error in plain source; 0 otherwise
  // The input is unusable as what it claims to be: plain source that does not compile,
  // or a notebook that is no JSON. Otherwise the input is sound and only stays as it is
  // (no proven result, a cell that cannot be formatted, a notebook of another language).
  bool unusable = false;
};

// Runs on the caller's thread: give it a large stack (support/stack.h).
std::expected<std::string, FormatFailure> format_road(std::string_view text, std::string_view path,
                                                      std::optional<std::size_t> width, bool hug, bool notebook,
                                                      Grammar grammar);

}  // namespace tw::engine
