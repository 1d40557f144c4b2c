// Literal dictionary keys as comparable values.
#include <bit>
#include <cmath>
#include <cstring>

#include "lint/correctness.h"

namespace tw::lint {

using namespace tw::tree;

namespace {

// Exact decimal digits of a non-negative integral double.
std::string integral_digits(double value) {
  if (value < 9.0e18) return std::to_string(static_cast<std::uint64_t>(value));
  int exponent = 0;
  double mantissa = std::frexp(value, &exponent);  // value = mantissa * 2**exponent, 0.5 <= m < 1
  auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  // Little-endian base-1e9 limbs of bits * 2**(exponent - 53), exponent > 53 here.
  std::vector<std::uint32_t> limbs;
  for (; bits; bits /= 1000000000u) limbs.push_back(static_cast<std::uint32_t>(bits % 1000000000u));
  for (int k = 53; k < exponent; ++k) {
    std::uint32_t carry = 0;
    for (auto& limb : limbs) {
      std::uint64_t v = std::uint64_t{limb} * 2 + carry;
      limb = static_cast<std::uint32_t>(v % 1000000000u);
      carry = static_cast<std::uint32_t>(v / 1000000000u);
    }
    if (carry) limbs.push_back(carry);
  }
  std::string out = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    std::string part = std::to_string(limbs[i]);
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

std::string negate(std::string text) {
  if (text == "0") return text;
  if (!text.empty() && text[0] == '-') return text.substr(1);
  return "-" + text;
}

std::optional<KeyValue> constant_key(const Constant& c, bool negated) {
  KeyValue key;
  switch (c.kind()) {
    case ConstantKind::None:
      key.variant = KeyValue::Variant::None;
      return key;
    case ConstantKind::Ellipsis:
      key.variant = KeyValue::Variant::Ellipsis;
      return key;
    case ConstantKind::True:
    case ConstantKind::False:
      key.variant = KeyValue::Variant::Number;
      key.text = c.is(ConstantKind::True) ? "1" : "0";
      if (negated) key.text = negate(key.text);
      return key;
    case ConstantKind::Str:
      key.variant = KeyValue::Variant::String;
      key.code_points = std::u32string(c.as_str());
      return key;
    case ConstantKind::Bytes:
      key.variant = KeyValue::Variant::Bytes;
      key.text = std::string(c.as_bytes());
      return key;
    case ConstantKind::Int: {
      key.variant = KeyValue::Variant::Number;
      std::string digits = c.int_digits();
      std::size_t nonzero = digits.find_first_not_of('0');
      digits = nonzero == std::string::npos ? "0" : digits.substr(nonzero);
      key.text = negated ? negate(digits) : digits;
      return key;
    }
    case ConstantKind::Float:
      key.variant = KeyValue::Variant::Number;
      key.text = float_key(negated ? -c.as_float() : c.as_float());
      return key;
    case ConstantKind::Complex: {
      double imaginary = negated ? -c.as_imaginary() : c.as_imaginary();
      if (imaginary == 0.0) {
        key.variant = KeyValue::Variant::Number;
        key.text = "0";
      } else {
        key.variant = KeyValue::Variant::Complex;
        key.text = float_key(imaginary);
      }
      return key;
    }
  }
  return std::nullopt;
}

bool is_signed_number(const Expr& e) {
  const auto* u = e.dyn<UnaryOp>();
  if (!u || (u->op != UnaryOperator::UAdd && u->op != UnaryOperator::USub)) return false;
  const auto* c = u->operand->dyn<ConstantExpr>();
  return c && (c->value.is(ConstantKind::Int) || c->value.is(ConstantKind::Float) ||
               c->value.is(ConstantKind::Complex));
}

}  // namespace

std::string float_key(double value) {
  if (value == 0.0) return "0";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  auto bits = std::bit_cast<std::uint64_t>(value);
  if (std::isnan(value)) return "nan" + std::to_string(bits);
  if (std::trunc(value) == value) {
    std::string digits = integral_digits(std::fabs(value));
    return value < 0 ? "-" + digits : digits;
  }
  return "f" + std::to_string(bits);
}

bool is_literal_key(const Expr& e) {
  if (e.is<ConstantExpr>() || is_signed_number(e)) return true;
  if (const auto* t = e.dyn<Tuple>()) {
    for (const Expr* x : t->elts)
      if (!is_literal_key(*x)) return false;
    return true;
  }
  return false;
}

std::optional<KeyValue> key_value(const Expr& e) {
  if (const auto* c = e.dyn<ConstantExpr>()) return constant_key(c->value, false);
  if (is_signed_number(e)) {
    const auto& u = e.as<UnaryOp>();
    return constant_key(u.operand->as<ConstantExpr>().value, u.op == UnaryOperator::USub);
  }
  if (const auto* t = e.dyn<Tuple>()) {
    KeyValue key;
    key.variant = KeyValue::Variant::Tuple;
    for (const Expr* x : t->elts) {
      auto item = key_value(*x);
      if (!item) return std::nullopt;
      key.items.push_back(std::move(*item));
    }
    return key;
  }
  return std::nullopt;
}

}  // namespace tw::lint
