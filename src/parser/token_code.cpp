#include "parser/token_code.h"

#include <array>
#include <cstring>

namespace tw::parser {

namespace {

constexpr std::size_t CODE_COUNT = static_cast<std::size_t>(Code::SoftUnderscore) + 1;

// Texts in the order of Code.
constexpr std::array<std::string_view, CODE_COUNT> TEXTS = {
    "",     "(",     ")",      "[",        "]",     "{",      "}",      ":",     ",",
    ";",    "+",     "-",      "*",        "/",     "|",      "&",      "<",     ">",
    "=",    ".",     "%",      "==",       "!=",    "<=",     ">=",     "~",     "^",
    "<<",   ">>",    "**",     "+=",       "-=",    "*=",     "/=",     "%=",    "&=",
    "|=",   "^=",    "<<=",    ">>=",      "**=",   "//",     "//=",    "@",     "@=",
    "->",   "...",   ":=",     "!",        "<>",
    "False", "None", "True",   "and",      "as",    "assert", "async",  "await", "break",
    "class", "continue", "def", "del",     "elif",  "else",   "except", "finally", "for",
    "from", "global", "if",    "import",   "in",    "is",     "lambda", "nonlocal", "not",
    "or",   "pass",  "raise",  "return",   "try",   "while",  "with",   "yield",
    "match", "case", "type",   "_",
};

constexpr std::size_t FIRST_KEYWORD = static_cast<std::size_t>(Code::KwFalse);

}  // namespace

std::string_view code_text(Code code) { return TEXTS[static_cast<std::size_t>(code)]; }

namespace {

// Keyword identities grouped by text length (1 to 8), so that a name is compared with
// the few keywords of its own length only.
struct KeywordsBySize {
  std::array<std::array<Code, 12>, 9> codes{};
  std::array<std::uint8_t, 9> count{};
  constexpr KeywordsBySize() {
    for (std::size_t i = FIRST_KEYWORD; i < CODE_COUNT; ++i) {
      std::size_t n = TEXTS[i].size();
      codes[n][count[n]++] = static_cast<Code>(i);
    }
  }
};

constexpr KeywordsBySize KEYWORDS_BY_SIZE;

}  // namespace

Code name_code(std::string_view text) {
  std::size_t n = text.size();
  if (n == 0 || n > 8) return Code::None;
  const auto& bucket = KEYWORDS_BY_SIZE.codes[n];
  for (std::uint8_t i = 0; i < KEYWORDS_BY_SIZE.count[n]; ++i) {
    std::string_view k = TEXTS[static_cast<std::size_t>(bucket[i])];
    if (k[0] == text[0] && std::memcmp(k.data(), text.data(), n) == 0) return bucket[i];
  }
  return Code::None;
}

Code op_code(std::string_view text) {
  using enum Code;
  // Operators are 1 to 3 characters; the scanner has already taken the longest match.
  std::size_t n = text.size();
  if (n == 0 || n > 3) return None;
  char a = text[0];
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
  switch (a) {
    case '(': return LPar;
    case ')': return RPar;
    case '[': return LSqb;
    case ']': return RSqb;
    case '{': return LBrace;
    case '}': return RBrace;
    case ':': return Colon;
    case ',': return Comma;
    case ';': return Semi;
    case '+': return Plus;
    case '-': return Minus;
    case '*': return Star;
    case '/': return Slash;
    case '|': return VBar;
    case '&': return Amper;
    case '<': return Less;
    case '>': return Greater;
    case '=': return Equal;
    case '.': return Dot;
    case '%': return Percent;
    case '~': return Tilde;
    case '^': return Circumflex;
    case '@': return At;
    case '!': return Exclamation;
    default: return None;
  }
}

}  // namespace tw::parser
