/*
 * Folds a match-pattern literal into a PatternConstant and gives the result Python's equality and
 * repr. fold_pattern_constant accepts a plain constant, a unary minus over a number, or a real
 * number added to or subtracted from a complex literal, and gives nothing for anything else. Bool
 * and Int values are kept as exact decimal digit strings, while Float and Complex values are kept
 * as doubles. Equality compares the imaginary parts and then the real parts. It compares an exact
 * value with a double by printing the double in full decimal, using the anonymous helpers.
 */
#include "compile/pattern_keys.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tree/float_repr.h"
#include "tree/repr.h"

namespace tw::compile {

namespace {

using Kind = PatternConstant::Kind;

// The exact decimal value of an integral double ("0" for either zero).
std::string integral_digits(double value) {
  // Any finite double printed with %.0f fits: the largest is about 1.8e308, which is 309 digits
  // plus a sign.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  std::string out(buffer);
  // Negative zero prints as "-0", which would otherwise never equal the Int digits "0".
  return out == "-0" ? "0" : out;
}

bool real_parts_equal(const PatternConstant& a, const PatternConstant& b) {
  bool a_exact = a.kind == Kind::Bool || a.kind == Kind::Int;
  bool b_exact = b.kind == Kind::Bool || b.kind == Kind::Int;
  // Two exact values compare as strings. This works because Int negation never produces "-0".
  if (a_exact && b_exact) return a.digits == b.digits;
  if (!a_exact && !b_exact) return a.real == b.real;
  const PatternConstant& exact = a_exact ? a : b;
  double f = a_exact ? b.real : a.real;
  // A double that is infinite, NaN or has a fraction can equal no integer. For example, 2.5
  // against Int "2" fails here, while 3.0 against "3" goes on and prints as "3", so the two are
  // equal.
  if (!std::isfinite(f) || f != std::floor(f)) return false;
  return integral_digits(f) == exact.digits;
}

// An integer's value as a double, or nothing when it is too large (CPython then leaves
// the expression unfolded).
std::optional<double> to_double(const PatternConstant& c) {
  if (c.kind == Kind::Float) return c.real;
  // A digit string too long for a double overflows strtod to an infinity, which the next line
  // turns into nothing.
  double v = std::strtod(c.digits.c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

bool operator==(const PatternConstant& a, const PatternConstant& b) {
  // Numbers compare across kinds. True against 1.0 has imaginary parts 0 == 0, and the real part
  // "1" equals the printed 1.0. A NaN part never compares equal.
  if (a.is_number() && b.is_number()) return a.imag == b.imag && real_parts_equal(a, b);
  // Non-numbers of different kinds are never equal, so 'a' and b'a' differ.
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::Str:
      return a.str == b.str;
    case Kind::Bytes:
      return a.bytes == b.bytes;
    default:
      return true;  // None, Ellipsis
  }
}

std::string PatternConstant::repr(Grammar grammar) const {
  switch (kind) {
    case Kind::None:
      return "None";
    case Kind::Ellipsis:
      return "Ellipsis";
    case Kind::Bool:
      // fold_pattern_constant only ever sets a Bool's digits to "1" or "0".
      return digits == "1" ? "True" : "False";
    case Kind::Int:
      return digits;
    case Kind::Float:
      return float_repr(real, true);
    case Kind::Complex: {
      // A positive-zero real part prints only the imaginary part, such as 2j. A negative-zero real
      // part keeps the parenthesised form, such as (-0+2j). The sign comes from signbit, so -0.0
      // prints '-' and NaN always prints '+'.
      if (real == 0 && !std::signbit(real)) return float_repr(imag, false) + "j";
      std::string out(1, '(');
      out += float_repr(real, false);
      out += std::signbit(imag) && !std::isnan(imag) ? '-' : '+';
      out += float_repr(std::fabs(imag), false);
      out += "j)";
      return out;
    }
    case Kind::Str: {
      std::string out;
      write_str_repr(out, str, grammar);
      return out;
    }
    case Kind::Bytes: {
      std::string out;
      write_bytes_repr(out, bytes);
      return out;
    }
  }
  return {};
}

std::optional<PatternConstant> fold_pattern_constant(const Expr& e, Grammar grammar) {
  PatternConstant out;
  switch (e.kind) {
    case ExprKind::Constant: {
      const Constant& c = e.as<ConstantExpr>().value;
      switch (c.kind()) {
        case ConstantKind::None:
          out.kind = Kind::None;
          break;
        case ConstantKind::True:
        case ConstantKind::False:
          out.kind = Kind::Bool;
          out.digits.assign(1, c.is(ConstantKind::True) ? '1' : '0');
          break;
        case ConstantKind::Ellipsis:
          out.kind = Kind::Ellipsis;
          break;
        case ConstantKind::Str:
          out.kind = Kind::Str;
          out.str = c.as_str();
          break;
        case ConstantKind::Bytes:
          out.kind = Kind::Bytes;
          out.bytes = c.as_bytes();
          break;
        case ConstantKind::Int:
          out.kind = Kind::Int;
          out.digits = c.int_digits();
          break;
        case ConstantKind::Float:
          out.kind = Kind::Float;
          out.real = c.as_float();
          break;
        case ConstantKind::Complex:
          out.kind = Kind::Complex;
          // An imaginary literal leaves real at its default of 0, so 2j folds to real 0, imag 2.
          out.imag = c.as_imaginary();
          break;
      }
      return out;
    }
    case ExprKind::UnaryOp: {
      const auto& n = e.as<UnaryOp>();
      // Only unary minus folds, so +1 and ~1 give nothing.
      if (n.op != UnaryOperator::USub) return std::nullopt;
      std::optional<PatternConstant> v = fold_pattern_constant(*n.operand, grammar);
      // Only Int, Float and Complex operands are negated here. A Bool operand, as in -True, gives
      // nothing.
      if (!v || !v->is_number() || v->kind == Kind::Bool) return std::nullopt;
      if (v->kind == Kind::Int) {
        // Int negation toggles a leading '-': "5" becomes "-5" and "-5" becomes "5", while "0"
        // stays "0", so -0 equals 0.
        if (v->digits[0] == '-')
          v->digits.erase(0, 1);
        else if (v->digits != "0")
          v->digits.insert(0, 1, '-');
      } else {
        // Both parts flip, so a Float's imaginary part becomes -0.0. This is invisible to
        // equality, since -0.0 == 0.0.
        v->real = -v->real;
        v->imag = -v->imag;
      }
      return v;
    }
    case ExprKind::BinOp: {
      const auto& n = e.as<BinOp>();
      if (n.op != Operator::Add && n.op != Operator::Sub) return std::nullopt;
      std::optional<PatternConstant> left = fold_pattern_constant(*n.left, grammar);
      std::optional<PatternConstant> right = fold_pattern_constant(*n.right, grammar);
      // Only an Int or Float on the left and a Complex on the right fold, as in 1+2j. Both 2j+1
      // and 1+2 give nothing.
      if (!left || !right || (left->kind != Kind::Int && left->kind != Kind::Float) || right->kind != Kind::Complex)
        return std::nullopt;
      std::optional<double> real = to_double(*left);
      if (!real) return std::nullopt;
      bool add = n.op == Operator::Add;
      out.kind = Kind::Complex;
      // A real number joins a complex one as complex(real, 0.0) before 3.14, and
      // keeps the other's imaginary part as it is from 3.14 on.
      out.real = add ? *real + right->real : *real - right->real;
      // The grammars differ only on a signed zero. For 1-0j, before 3.14 the imaginary part is 0.0
      // - 0.0 = 0.0, while from 3.14 on it is -0.0.
      if (grammar >= Grammar::Py314)
        out.imag = add ? right->imag : -right->imag;
      else
        out.imag = add ? 0.0 + right->imag : 0.0 - right->imag;
      return out;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace tw::compile
