/*
 * Maps token identities to their texts and operator texts to identities. code_text indexes TEXTS
 * by the enum value. op_code splits on length: three-character texts are compared whole,
 * two-character texts go through a switch on a second `=` and then fixed pairs, and single
 * characters use the SINGLE_OP_CODES byte table.
 */
#include "parser/token_code.h"

#include <array>
#include <cstring>

namespace tw::parser {

// Relies on TEXTS listing texts in the exact order of Code.
std::string_view code_text(Code code) { return token_code_detail::TEXTS[static_cast<std::size_t>(code)]; }

Code op_code(std::string_view text) {
  using enum Code;
  // Operators are 1 to 3 characters; the scanner has already taken the longest match.
  std::size_t n = text.size();
  // The empty check also keeps text[0] below in range.
  if (n == 0 || n > 3) return None;
  char a = text[0];
  // b is '\0' for a one-character text, so only the three- and two-character branches read it.
  char b = n > 1 ? text[1] : '\0';
  if (n == 3) {
    if (text == "**=") return DoubleStarEqual;
    if (text == "//=") return DoubleSlashEqual;
    if (text == "<<=") return LeftShiftEqual;
    if (text == ">>=") return RightShiftEqual;
    if (text == "...") return Ellipsis;
    return None;
  }
  if (n == 2) {
    if (b == '=') {
      switch (a) {
        case '=': return EqEqual;
        case '!': return NotEqual;
        case '<': return LessEqual;
        case '>': return GreaterEqual;
        case '+': return PlusEqual;
        case '-': return MinEqual;
        case '*': return StarEqual;
        case '/': return SlashEqual;
        case '%': return PercentEqual;
        case '&': return AmperEqual;
        case '|': return VBarEqual;
        case '^': return CircumflexEqual;
        case '@': return AtEqual;
        case ':': return ColonEqual;
        default: return None;
      }
    }
    if (a == '*' && b == '*') return DoubleStar;
    if (a == '/' && b == '/') return DoubleSlash;
    if (a == '<' && b == '<') return LeftShift;
    if (a == '>' && b == '>') return RightShift;
    if (a == '-' && b == '>') return RArrow;
    if (a == '<' && b == '>') return LessGreater;
    return None;
  }
  // Any byte with no one-character operator maps to None, e.g. `$`.
  return SINGLE_OP_CODES[static_cast<unsigned char>(a)];
}

}  // namespace tw::parser
