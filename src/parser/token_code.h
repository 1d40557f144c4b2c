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

// Keyword identities in a table of 128 slots, one keyword per slot, addressed by a
// multiplicative hash of the packed text and its length: a name is compared with one
// keyword only. The multiplier is the first of a fixed sequence that separates all of
// them, found at compile time.
inline constexpr std::size_t KEYWORD_SLOTS = 128;

constexpr std::size_t keyword_slot(std::uint64_t packed, std::size_t n, std::uint64_t multiplier) {
  return static_cast<std::size_t>(((packed + n) * multiplier) >> 57);
}

constexpr std::uint64_t keyword_multiplier() {
  std::uint64_t m = 0x9E3779B97F4A7C15ull;
  for (int attempt = 0; attempt < 100000; ++attempt, m = m * 6364136223846793005ull + 1442695040888963407ull) {
    std::array<bool, KEYWORD_SLOTS> used{};
    bool clash = false;
    for (std::size_t i = FIRST_KEYWORD; i < CODE_COUNT && !clash; ++i) {
      const std::size_t slot = keyword_slot(pack(TEXTS[i]), TEXTS[i].size(), m | 1);
      clash = used[slot];
      used[slot] = true;
    }
    if (!clash) return m | 1;
  }
  return 0;  // no multiplier found: fails the static_assert below
}

inline constexpr std::uint64_t KEYWORD_MULTIPLIER = keyword_multiplier();
static_assert(KEYWORD_MULTIPLIER != 0, "no keyword hash multiplier separates the keywords");

struct KeywordSlot {
  std::uint64_t packed = 0;
  std::uint8_t size = 0;  // 0: empty
  Code code = Code::None;
};

constexpr std::array<KeywordSlot, KEYWORD_SLOTS> keyword_slots() {
  std::array<KeywordSlot, KEYWORD_SLOTS> t{};
  for (std::size_t i = FIRST_KEYWORD; i < CODE_COUNT; ++i) {
    const std::uint64_t packed = pack(TEXTS[i]);
    t[keyword_slot(packed, TEXTS[i].size(), KEYWORD_MULTIPLIER)] =
        KeywordSlot{packed, static_cast<std::uint8_t>(TEXTS[i].size()), static_cast<Code>(i)};
  }
  return t;
}

inline constexpr std::array<KeywordSlot, KEYWORD_SLOTS> KEYWORD_TABLE = keyword_slots();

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
  const KeywordSlot& slot = KEYWORD_TABLE[keyword_slot(w, n, KEYWORD_MULTIPLIER)];
  if (slot.packed == w && slot.size == n) return slot.code;
  return Code::None;
}
// The identity of an Op token's text, or Code::None for `$`, `?` and the backquote.
Code op_code(std::string_view text);
// The text of an identity ("(" for LPar, "if" for KwIf); empty for None.
std::string_view code_text(Code code);

}  // namespace tw::parser
