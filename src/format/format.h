#pragma once
// The formatter: token spacing, optional bracket wrapping, and the proof that the result
// is the same program (same canonical tree dump, same string and comment tokens). The
// whole text is either formatted and proven, or refused with a FormatError.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "support/grammar.h"

namespace tw::format {

struct FormatError {
  enum class Kind : std::uint8_t {
    Message,  // a fixed message (below)
    Syntax,   // a syntax, compile or tokenizer error of a text: its message and line
  };
  Kind kind = Kind::Message;
  std::string message;
  std::uint32_t line = 0;  // 1-based; Syntax only

  friend bool operator==(const FormatError&, const FormatError&) = default;
};

inline constexpr std::string_view AST_CHANGED = "Formatting would change the source AST";
inline constexpr std::string_view LITERALS_CHANGED = "Formatting would change literal or comment tokens";
inline constexpr std::string_view WIDTH_OUT_OF_RANGE = "Line length must be a whole number from 40 to 200";
inline constexpr std::string_view PASS_LIMIT = "Bracket wrapping exceeded its 200-pass resource limit";

inline constexpr std::size_t MIN_WIDTH = 40;
inline constexpr std::size_t MAX_WIDTH = 200;
inline constexpr int MAX_WRAP_PASSES = 200;
// Rounds of wrapping and spacing, each on the result of the one before (most texts need
// one; another only when spacing lengthened a wrapped line past the width).
inline constexpr int MAX_WRAP_ROUNDS = 8;

// Formats decoded source: spacing, then (with a width) wrapping and spacing again, then
// the proof. The result keeps the input's line endings. Runs on the caller's thread:
// give it a large stack (support/stack.h), the parser and the dump recurse.
std::expected<std::string, FormatError> format_source(std::string_view text, std::optional<std::size_t> width,
                                                      bool hug, Grammar grammar);

// The same work without the proof: what the benchmark sets against format_source to
// show the proof's share. Never hand its result to a user.
std::expected<std::string, FormatError> format_unproven(std::string_view text, std::optional<std::size_t> width,
                                                        bool hug, Grammar grammar);

// The stages, each on its own (no proof): blanks between the tokens of a line ...
std::expected<std::string, FormatError> format_spacing(std::string_view text, Grammar grammar);
// ... and line breaks at bracket groups and delimiters for lines longer than `width`.
std::expected<std::string, FormatError> wrap_source(std::string_view text, std::size_t width, bool hug,
                                                    Grammar grammar);

}  // namespace tw::format
