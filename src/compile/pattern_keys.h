#pragma once
// The constant values that match patterns compare against: a literal, a negated
// number or a complex literal (`-1`, `1+2j`), folded the way CPython folds them before
// compiling, with Python's equality (1 == 1.0 == True == 1+0j; 'a' != b'a') and repr.
#include <optional>
#include <string>
#include <string_view>

#include "compile/names.h"
#include "support/grammar.h"
#include "tree/ast.h"

namespace tw::compile {

struct PatternConstant {
  enum class Kind : std::uint8_t { None, Bool, Int, Float, Complex, Str, Bytes, Ellipsis };
  Kind kind = Kind::None;
  // Numbers: the real part is exact (decimal digits, "-" for negative) for Bool and
  // Int, a double otherwise; the imaginary part is 0 except for Complex.
  std::string digits;
  double real = 0;
  double imag = 0;
  std::u32string_view str;
  std::string_view bytes;

  bool is_number() const { return kind == Kind::Bool || kind == Kind::Int || kind == Kind::Float || kind == Kind::Complex; }
  // Python's repr of the value (which characters are printable depends on the grammar's
  // Unicode version).
  std::string repr(Grammar grammar) const;
  friend bool operator==(const PatternConstant& a, const PatternConstant& b);
};

// The value of a pattern literal, or nothing when the expression does not fold to a
// constant (an f-string, or a number too large for a complex literal's real part).
std::optional<PatternConstant> fold_pattern_constant(const Expr& e, Grammar grammar);

}  // namespace tw::compile
