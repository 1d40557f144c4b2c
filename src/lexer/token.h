#pragma once
// The token model shared by the scanner, the parser's token preparation and the
// formatter. A token is a span of the source plus positions; its text is a view into
// the source unless the scanner had to synthesise or rewrite it (owned text).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::lexer {

// The numeric values are part of the interface (0..15, in this order).
enum class Kind : std::uint8_t {
  Name = 0,        // identifiers and keywords (keywords are not distinguished here)
  Number,          // number literals
  String,          // complete string and bytes literals, prefix included
  Op,              // operators, delimiters, and the stray punctuation $ ? `
  Newline,         // the line break that ends a logical line
  Nl,              // any other line break (blank line, comment-only line, inside brackets)
  Comment,         // '#' up to, not including, the line break
  Indent,
  Dedent,
  FStringStart,    // f-string prefix and opening quote(s)
  FStringMiddle,   // literal text inside an f-string or its format spec
  FStringEnd,      // f-string closing quote(s)
  TStringStart,
  TStringMiddle,
  TStringEnd,
  EndMarker,       // end of input, always the last token
};

inline constexpr int KIND_COUNT = 16;

// "Name", "Number", ..., "EndMarker".
std::string_view kind_name(Kind kind);

struct Token {
  // Replacement text; absent when the token's text is exactly source[start, end).
  // Present (often empty, which does not allocate) for synthetic tokens and for literal
  // text whose lone carriage returns were rewritten.
  std::optional<std::string> owned_text;
  std::size_t start = 0;       // byte offset of the first byte
  std::size_t end = 0;         // byte offset one past the last byte
  std::uint32_t start_line = 0;  // 1-based
  std::uint32_t start_col = 0;   // 0-based, characters or UTF-8 bytes (see Lexer)
  std::uint32_t end_line = 0;    // line of the position just after the token
  std::uint32_t end_col = 0;
  Kind kind = Kind::EndMarker;

  // The owned text when present, otherwise the source slice [start, end).
  std::string_view text(std::string_view source) const {
    return owned_text ? std::string_view(*owned_text) : source.substr(start, end - start);
  }
};

// A token as the lint's token checks read it: its byte range and kind, every token of
// the file in order (comments and non-logical line breaks included).
struct TokenSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  Kind kind = Kind::EndMarker;
};

}  // namespace tw::lexer
