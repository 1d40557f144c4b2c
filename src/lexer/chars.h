#pragma once
// Byte classes for the scanner's fast paths.
#include <array>
#include <cstdint>
#include <string_view>

namespace tw::lexer::chars {

enum : std::uint8_t {
  WORD = 1,       // continues a name: ASCII letter, digit, '_', any non-ASCII byte
  WORD_START = 2, // starts a name: ASCII letter, '_', any non-ASCII byte
  BLANK = 4,      // space, tab, form feed
  OPERATOR = 8,   // one of + - * / % @ & | ^ ~ < > ( ) [ ] { } , : ; . = !
  DIGIT = 16,
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
    bool digit = c >= '0' && c <= '9';
    if (letter) t[c] |= WORD | WORD_START;
    if (digit) t[c] |= WORD | DIGIT;
    if (c == ' ' || c == '\t' || c == '\f') t[c] |= BLANK;
  }
  for (char c : std::string_view("+-*/%@&|^~<>()[]{},:;.=!")) t[static_cast<unsigned char>(c)] |= OPERATOR;
  return t;
}

inline constexpr std::array<std::uint8_t, 256> CLASSES = make_classes();

inline bool is(unsigned char c, std::uint8_t cls) { return (CLASSES[c] & cls) != 0; }

}  // namespace tw::lexer::chars
