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

// A text of 1 to 8 bytes as one integer that, among texts of the same length, only
// that text has: two 4-byte loads that overlap for lengths 4 to 7, the bytes one by
// one for shorter texts.
constexpr std::uint64_t pack(std::string_view t) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(t[i])); };
  auto word = [&](std::size_t i) { return byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24; };
  std::size_t n = t.size();
  if (n >= 4) return word(0) | word(n - 4) << 32;
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < n; ++i) w |= byte(i) << (8 * i);
  return w;
}

inline std::uint64_t pack_runtime(const char* p, std::size_t n) {
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return a | std::uint64_t{b} << 32;
  }
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return w;
}

// Keyword identities grouped by text length (1 to 8), each with its packed text, so
// that a name is compared with the few keywords of its own length only, by integers.
struct KeywordsBySize {
  std::array<std::array<Code, 12>, 9> codes{};
  std::array<std::array<std::uint64_t, 12>, 9> packed{};
  std::array<std::uint8_t, 9> count{};
  constexpr KeywordsBySize() {
    for (std::size_t i = FIRST_KEYWORD; i < CODE_COUNT; ++i) {
      std::size_t n = TEXTS[i].size();
      packed[n][count[n]] = pack(TEXTS[i]);
      codes[n][count[n]++] = static_cast<Code>(i);
    }
  }
};

constexpr KeywordsBySize KEYWORDS_BY_SIZE;

}  // namespace

Code name_code(std::string_view text) {
  std::size_t n = text.size();
  if (n == 0 || n > 8) return Code::None;
  const std::uint64_t w = pack_runtime(text.data(), n);
  const auto& packed = KEYWORDS_BY_SIZE.packed[n];
  for (std::uint8_t i = 0; i < KEYWORDS_BY_SIZE.count[n]; ++i)
    if (packed[i] == w) return KEYWORDS_BY_SIZE.codes[n][i];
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
