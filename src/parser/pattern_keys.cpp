/*
 * Turns constant expressions (literals, negated numbers, and a real number plus or minus an
 * imaginary one) into PatternConstant values, compares those values the way Python compares them,
 * and renders each as Python's repr. fold_pattern_constant walks the expression tree and returns
 * nothing for any other shape. Integers and booleans keep exact decimal digits in `digits`, while
 * floats and complex numbers keep doubles in `real` and `imag`. operator== compares any two
 * numeric kinds with each other, and repr formats values through float_repr and append_quoted.
 */
#include "parser/pattern_keys.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>


namespace tw::parser {

namespace {

using Kind = PatternConstant::Kind;

// repr of a float: the shortest digits that read back as the value, in fixed notation
// for decimal exponents -4..15 and scientific notation otherwise. `dot_zero` appends
// ".0" to integral values in fixed notation (off for the parts of a complex).
std::string float_repr(double value, bool dot_zero) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Zero is handled here so that -0.0 keeps its sign: a float prints as "-0.0", and a part of a
  // complex prints as "-0".
  if (value == 0) return std::string(std::signbit(value) ? "-0" : "0") + (dot_zero ? ".0" : "");
  char buffer[64];
  // Tries 1 to 17 significant digits and stops at the first that reads back exactly; 17 is always
  // enough for a double. For 0.1, precision 1 gives "1e-01", which already round-trips.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  // buffer: [-]d[.ddd]e[+-]XX
  std::string text(buffer);
  bool negative = text[0] == '-';
  // With the sign stripped, text[0] is the leading digit and the sign is added back through `out`.
  if (negative) text.erase(0, 1);
  std::size_t e = text.find('e');
  int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // Python switches to scientific notation below 1e-4 and from 1e16 up, with at least two exponent
  // digits: 1e16 gives "1e+16" and 1.5e-5 gives "1.5e-05".
  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    return out + exp;
  }
  if (exponent < 0) {
    out += "0.";
    // For 0.00123 the exponent is -3, so two zeros follow "0." and give "0.00123".
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    return out + digits;
  }
  // point is the count of integer digits. For 1234.5, digits "12345" and point 4 give "1234.5";
  // for 1500.0, digits "15" are padded to "1500" and then get ".0".
  auto point = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= point) return out + digits + std::string(point - digits.size(), '0') + (dot_zero ? ".0" : "");
  out.append(digits, 0, point);
  out += '.';
  out.append(digits, point);
  return out;
}

// The exact decimal value of an integral double ("0" for either zero).
std::string integral_digits(double value) {
  char buffer[400];
  // "%.0f" prints the exact decimal expansion of an integral double, and the largest double has
  // 309 digits, so 400 bytes suffice.
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  std::string out(buffer);
  return out == "-0" ? "0" : out;
}

// Bool and Int hold exact digits, and Float and Complex hold a double in `real`. Same-side pairs
// compare directly, and mixed pairs go through integral_digits.
bool real_parts_equal(const PatternConstant& a, const PatternConstant& b) {
  bool a_exact = a.kind == Kind::Bool || a.kind == Kind::Int;
  bool b_exact = b.kind == Kind::Bool || b.kind == Kind::Int;
  if (a_exact && b_exact) return a.digits == b.digits;
  if (!a_exact && !b_exact) return a.real == b.real;
  const PatternConstant& exact = a_exact ? a : b;
  double f = a_exact ? b.real : a.real;
  // A float equals an integer only when it is finite and integral, and its exact expansion must
  // then match: 2.0 equals "2", 1e16 equals "10000000000000000", and 2.5 equals nothing. Since
  // Bool digits are "1" and "0", True also equals 1.0.
  if (!std::isfinite(f) || f != std::floor(f)) return false;
  return integral_digits(f) == exact.digits;
}

// An integer's value as a double, or nothing when it is too large (CPython then leaves
// the expression unfolded).
std::optional<double> to_double(const PatternConstant& c) {
  if (c.kind == Kind::Float) return c.real;
  // strtod gives the nearest double, so integers beyond 2^53 are rounded rather than rejected.
  double v = std::strtod(c.digits.c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Encodes one code point as UTF-8 in 1 to 4 bytes depending on its range; for example, U+00E9
// becomes 0xC3 0xA9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// Python's quoting of a str (or bytes) literal. Non-ASCII code points that Python
// prints as they are stay unescaped; the common non-printable ones are escaped.
void append_quoted(std::string& out, std::u32string_view text, bool bytes) {
  bool has_single = false, has_double = false;
  for (char32_t c : text) {
    has_single |= c == '\'';
    has_double |= c == '"';
  }
  // Single quotes are used unless the text has a single quote and no double quote, so it's is
  // printed as "it's".
  char quote = has_single && !has_double ? '"' : '\'';
  if (bytes) out += 'b';
  out += quote;
  char buffer[16];
  for (char32_t c : text) {
    // Only the chosen quote character is escaped; the other quote appears bare.
    if (c == static_cast<char32_t>(quote) || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f || (bytes && c >= 0x80) || (c >= 0x80 && c <= 0xa0) || c == 0xad) {
      std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(c));
      out += buffer;
    } else if ((c >= 0xd800 && c <= 0xdfff) || c == 0x2028 || c == 0x2029 || (c >= 0xe000 && c <= 0xf8ff) ||
               c == 0xfeff || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e)) {
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
      out += buffer;
    } else {
      append_utf8(out, c);
    }
  }
  out += quote;
}

}  // namespace

bool operator==(const PatternConstant& a, const PatternConstant& b) {
  // Numbers of different kinds can be equal: imaginary parts compare as doubles, then real parts
  // go through real_parts_equal. Because NaN compares unequal, a NaN value never equals itself.
  if (a.is_number() && b.is_number()) return a.imag == b.imag && real_parts_equal(a, b);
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

std::string PatternConstant::repr() const {
  switch (kind) {
    case Kind::None:
      return "None";
    case Kind::Ellipsis:
      return "Ellipsis";
    case Kind::Bool:
      // A Bool keeps its value as the digit "1" or "0".
      return digits == "1" ? "True" : "False";
    case Kind::Int:
      return digits;
    case Kind::Float:
      return float_repr(real, true);
    case Kind::Complex: {
      // A complex with a +0.0 real part prints only its imaginary part, such as "2j"; a -0.0 real
      // part keeps the parenthesised form "(-0+2j)".
      if (real == 0 && !std::signbit(real)) return float_repr(imag, false) + "j";
      std::string out(1, '(');
      out += float_repr(real, false);
      // The sign comes from imag's sign bit, and the magnitude is printed via fabs, so 1-2j prints
      // as "(1-2j)". A NaN imaginary part always gets "+".
      out += std::signbit(imag) && !std::isnan(imag) ? '-' : '+';
      out += float_repr(std::fabs(imag), false);
      out += "j)";
      return out;
    }
    case Kind::Str: {
      std::string out;
      append_quoted(out, str, false);
      return out;
    }
    case Kind::Bytes: {
      std::u32string wide(bytes.begin(), bytes.end());
      // Each element is cut to its low eight bits, so every code passed on lies in 0..255.
      for (char32_t& c : wide) c &= 0xff;
      std::string out;
      append_quoted(out, wide, true);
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
          // A complex literal is purely imaginary, so only imag is set here.
          out.kind = Kind::Complex;
          out.imag = c.as_imaginary();
          break;
      }
      return out;
    }
    case ExprKind::UnaryOp: {
      const auto& n = e.as<UnaryOp>();
      if (n.op != UnaryOperator::USub) return std::nullopt;
      std::optional<PatternConstant> v = fold_pattern_constant(*n.operand, grammar);
      // Only numbers other than Bool can be negated; -True and -"a" fold to nothing.
      if (!v || !v->is_number() || v->kind == Kind::Bool) return std::nullopt;
      if (v->kind == Kind::Int) {
        // Integer negation edits the digits: "5" becomes "-5", "-5" becomes "5", and "0" stays "0"
        // so that it still equals 0 and False.
        if (v->digits[0] == '-')
          v->digits.erase(0, 1);
        else if (v->digits != "0")
          v->digits.insert(0, 1, '-');
      } else {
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
      // Only a real Int or Float on the left and a Complex on the right fold. This is the
      // real-plus-imaginary shape that signed_sum builds.
      if (!left || !right || (left->kind != Kind::Int && left->kind != Kind::Float) || right->kind != Kind::Complex)
        return std::nullopt;
      std::optional<double> real = to_double(*left);
      // An integer too large for a double stops the fold.
      if (!real) return std::nullopt;
      bool add = n.op == Operator::Add;
      out.kind = Kind::Complex;
      // A real number joins a complex one as complex(real, 0.0) before 3.14, and
      // keeps the other's imaginary part as it is from 3.14 on.
      out.real = add ? *real + right->real : *real - right->real;
      // For 1 - 0j the right imaginary part is 0.0: before 3.14, 0.0 - 0.0 gives 0.0; from 3.14
      // on, the result is -0.0.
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

}  // namespace tw::parser
