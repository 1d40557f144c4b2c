#include "tree/node.h"

#include <bit>

namespace tw::tree {

Constant Constant::integer(Arena& arena, std::string_view digits) {
  check(!digits.empty(), "integer without digits");
  // 2**64 - 1 has 20 digits: anything shorter fits, 20 digits fit when not above it.
  static constexpr std::string_view MAX = "18446744073709551615";
  if (digits.size() < MAX.size() || (digits.size() == MAX.size() && digits <= MAX)) {
    std::uint64_t v = 0;
    for (char c : digits) v = v * 10 + static_cast<std::uint64_t>(c - '0');
    return integer(v);
  }
  Constant c(ConstantKind::Int);
  std::string_view copy = arena.text(digits);
  c.len_ = length(copy.size());
  c.u_.digits = copy.data();
  return c;
}

void Constant::append_int_digits(std::string& out) const {
  expect(ConstantKind::Int);
  if (len_) {
    out.append(u_.digits, len_);
    return;
  }
  char buf[24];
  char* p = buf + sizeof buf;
  std::uint64_t v = u_.small;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  out.append(p, buf + sizeof buf);
}

bool operator==(const Constant& a, const Constant& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case ConstantKind::None:
    case ConstantKind::True:
    case ConstantKind::False:
    case ConstantKind::Ellipsis:
      return true;
    case ConstantKind::Str:
      return a.as_str() == b.as_str();
    case ConstantKind::Bytes:
      return a.as_bytes() == b.as_bytes();
    case ConstantKind::Int:
      if (a.len_ != b.len_) return false;
      return a.len_ ? std::string_view(a.u_.digits, a.len_) == std::string_view(b.u_.digits, b.len_)
                    : a.u_.small == b.u_.small;
    case ConstantKind::Float:
    case ConstantKind::Complex:
      return std::bit_cast<std::uint64_t>(a.u_.number) == std::bit_cast<std::uint64_t>(b.u_.number);
  }
  return false;
}

const char* constant_kind_name(ConstantKind kind) {
  static const char* const NAMES[] = {"None", "True", "False", "Ellipsis", "Str",
                                      "Bytes", "Int", "Float", "Complex"};
  return NAMES[static_cast<int>(kind)];
}

}  // namespace tw::tree
