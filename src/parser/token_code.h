#pragma once
// Token identities: every operator and keyword gets its own one-byte code, so the
// parser tests identities with a byte comparison instead of comparing texts.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tw::parser {

enum class Code : std::uint8_t {
  None = 0,  // no identity: numbers, strings, plain names, stray punctuation
  // Operators and delimiters.
  LPar, RPar, LSqb, RSqb, LBrace, RBrace, Colon, Comma, Semi, Plus, Minus, Star, Slash,
  VBar, Amper, Less, Greater, Equal, Dot, Percent, EqEqual, NotEqual, LessEqual,
  GreaterEqual, Tilde, Circumflex, LeftShift, RightShift, DoubleStar, PlusEqual,
  MinEqual, StarEqual, SlashEqual, PercentEqual, AmperEqual, VBarEqual, CircumflexEqual,
  LeftShiftEqual, RightShiftEqual, DoubleStarEqual, DoubleSlash, DoubleSlashEqual, At,
  AtEqual, RArrow, Ellipsis, ColonEqual, Exclamation, LessGreater,
  // Hard keywords (never identifiers), from KwFalse to KwYield.
  KwFalse, KwNone, KwTrue, KwAnd, KwAs, KwAssert, KwAsync, KwAwait, KwBreak, KwClass,
  KwContinue, KwDef, KwDel, KwElif, KwElse, KwExcept, KwFinally, KwFor, KwFrom, KwGlobal,
  KwIf, KwImport, KwIn, KwIs, KwLambda, KwNonlocal, KwNot, KwOr, KwPass, KwRaise,
  KwReturn, KwTry, KwWhile, KwWith, KwYield,
  // Soft keywords (still identifiers).
  SoftMatch, SoftCase, SoftType, SoftUnderscore,
};

constexpr bool is_hard_keyword(Code c) { return c >= Code::KwFalse && c <= Code::KwYield; }
constexpr bool is_soft_keyword(Code c) { return c >= Code::SoftMatch; }

namespace token_code_detail {

inline constexpr std::size_t CODE_COUNT = static_cast<std::size_t>(Code::SoftUnderscore) + 1;

// Texts in the order of Code.
inline constexpr std::array<std::string_view, CODE_COUNT> TEXTS = {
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

inline constexpr std::size_t FIRST_KEYWORD = static_cast<std::size_t>(Code::KwFalse);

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

inline constexpr KeywordsBySize KEYWORDS_BY_SIZE;

constexpr std::array<Code, 256> single_op_codes() {
  std::array<Code, 256> t{};
  for (std::size_t i = 1; i < FIRST_KEYWORD; ++i)
    if (TEXTS[i].size() == 1) t[static_cast<unsigned char>(TEXTS[i][0])] = static_cast<Code>(i);
  return t;
}

}  // namespace token_code_detail

// The identity of each one-byte operator, Code::None for every other byte.
inline constexpr std::array<Code, 256> SINGLE_OP_CODES = token_code_detail::single_op_codes();

// The identity of a Name token's text (a keyword) or Code::None. Inline: the token
// preparation asks it once per name.
inline Code name_code(std::string_view text) {
  using namespace token_code_detail;
  const std::size_t n = text.size();
  if (n == 0 || n > 8) return Code::None;
  const std::uint64_t w = pack_runtime(text.data(), n);
  const auto& packed = KEYWORDS_BY_SIZE.packed[n];
  for (std::uint8_t i = 0; i < KEYWORDS_BY_SIZE.count[n]; ++i)
    if (packed[i] == w) return KEYWORDS_BY_SIZE.codes[n][i];
  return Code::None;
}
// The identity of an Op token's text, or Code::None for `$`, `?` and the backquote.
Code op_code(std::string_view text);
// The text of an identity ("(" for LPar, "if" for KwIf); empty for None.
std::string_view code_text(Code code);

}  // namespace tw::parser
