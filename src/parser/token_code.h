#pragma once
// Token identities: every operator and keyword gets its own one-byte code, so the
// parser tests identities with a byte comparison instead of comparing texts.
#include <cstdint>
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

// The identity of a Name token's text (a keyword) or Code::None.
Code name_code(std::string_view text);
// The identity of an Op token's text, or Code::None for `$`, `?` and the backquote.
Code op_code(std::string_view text);
// The text of an identity ("(" for LPar, "if" for KwIf); empty for None.
std::string_view code_text(Code code);

}  // namespace tw::parser
