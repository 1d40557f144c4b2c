// Literal dictionary keys as comparable values.
#include <bit>
#include <cmath>
#include <cstring>

#include "lint/correctness.h"
#include "parser/literals.h"

namespace tw::lint {

using namespace tw::tree;

namespace {

// Exact decimal digits of a non-negative integral double: its 53 significant bits
// followed by as many zero bits as its exponent asks.
std::string integral_digits(double value) {
  if (value < 9.0e18) return std::to_string(static_cast<std::uint64_t>(value));
  int exponent = 0;
  double mantissa = std::frexp(value, &exponent);  // value = mantissa * 2**exponent, 0.5 <= m < 1
  auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  std::string binary;
  for (int k = 52; k >= 0; --k) binary += (bits >> k) & 1 ? '1' : '0';
  binary.append(static_cast<std::size_t>(exponent - 53), '0');
  return parser::based_to_decimal(binary, 2);
}

std::string negate(std::string text) {
  if (text == "0") return text;
  if (!text.empty() && text[0] == '-') return text.substr(1);
  text.insert(text.begin(), '-');  // not `"-" + text`: g++ 12 warns wrongly about that
  return text;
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
      key.text.assign(1, c.is(ConstantKind::True) ? '1' : '0');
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
  std::string key;
  if (std::isnan(value)) return key.append("nan").append(std::to_string(bits));
  if (std::trunc(value) == value) {
    std::string digits = integral_digits(std::fabs(value));
    if (value < 0) digits.insert(digits.begin(), '-');
    return digits;
  }
  return key.append("f").append(std::to_string(bits));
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
