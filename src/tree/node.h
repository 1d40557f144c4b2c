#pragma once
// Constant: the value of a literal in the tree. A 16-byte plain value (kind, length and
// one payload word) whose texts live in the tree's arena, so copying it is free and it
// never owns memory. Variant order is the numbering every dispatch uses:
//   None, True, False, Ellipsis, Str (code points, lone surrogates kept), Bytes,
//   Int (any size), Float, Complex (the imaginary part; the real part is always 0).
// Integers below 2**64 are held as a machine word; larger ones as their decimal digits
// (no leading zeros). The two forms never overlap, so equal values compare equal.
// Final.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "tree/arena.h"

namespace tw::tree {

enum class ConstantKind : std::uint8_t { None, True, False, Ellipsis, Str, Bytes, Int, Float, Complex };

class Constant {
 public:
  constexpr Constant() = default;  // None

  static constexpr Constant none() { return Constant(ConstantKind::None); }
  static constexpr Constant boolean(bool value) { return Constant(value ? ConstantKind::True : ConstantKind::False); }
  static constexpr Constant ellipsis() { return Constant(ConstantKind::Ellipsis); }
  // Code points that live at least as long as the constant (arena memory).
  static Constant str(std::u32string_view code_points) {
    Constant c(ConstantKind::Str);
    c.len_ = length(code_points.size());
    c.u_.str = code_points.data();
    return c;
  }
  static Constant str(Arena& arena, std::u32string_view code_points) {
    Array<char32_t> copy = arena.list(std::span<const char32_t>(code_points.data(), code_points.size()));
    return str(std::u32string_view(copy.data(), copy.size()));
  }
  static Constant bytes(std::string_view data) {
    Constant c(ConstantKind::Bytes);
    c.len_ = length(data.size());
    c.u_.bytes = data.data();
    return c;
  }
  static Constant bytes(Arena& arena, std::string_view data) { return bytes(arena.text(data)); }
  static constexpr Constant integer(std::uint64_t value) {
    Constant c(ConstantKind::Int);
    c.u_.small = value;
    return c;
  }
  // An integer from its decimal digits (no leading zeros, not empty); values below 2**64
  // become a machine word, larger ones keep an arena copy of the digits.
  static Constant integer(Arena& arena, std::string_view digits);
  static constexpr Constant floating(double value) {
    Constant c(ConstantKind::Float);
    c.u_.number = value;
    return c;
  }
  static constexpr Constant imaginary(double value) {
    Constant c(ConstantKind::Complex);
    c.u_.number = value;
    return c;
  }

  constexpr ConstantKind kind() const { return kind_; }
  constexpr bool is(ConstantKind k) const { return kind_ == k; }

  // Payload accessors; asking a constant of another kind is an internal fault.
  std::u32string_view as_str() const {
    expect(ConstantKind::Str);
    return {u_.str, len_};
  }
  std::string_view as_bytes() const {
    expect(ConstantKind::Bytes);
    return {u_.bytes, len_};
  }
  // True when the integer is held as a machine word (below 2**64).
  bool int_is_small() const {
    expect(ConstantKind::Int);
    return len_ == 0;
  }
  std::uint64_t int_small() const {
    check(int_is_small(), "integer constant is not small");
    return u_.small;
  }
  // The integer's decimal digits appended to `out`.
  void append_int_digits(std::string& out) const;
  std::string int_digits() const {
    std::string s;
    append_int_digits(s);
    return s;
  }
  double as_float() const {
    expect(ConstantKind::Float);
    return u_.number;
  }
  double as_imaginary() const {
    expect(ConstantKind::Complex);
    return u_.number;
  }

  // Same variant and same payload (floats by bit pattern, so 0.0 and -0.0 differ).
  friend bool operator==(const Constant& a, const Constant& b);

 private:
  constexpr explicit Constant(ConstantKind kind) : kind_(kind) {}
  void expect(ConstantKind k) const { check(kind_ == k, "constant of another kind"); }
  static std::uint32_t length(std::size_t n) {
    check(n <= UINT32_MAX, "literal too long");
    return static_cast<std::uint32_t>(n);
  }

  ConstantKind kind_ = ConstantKind::None;
  std::uint32_t len_ = 0;  // code points, bytes, or big-integer digits (0: small integer)
  union Payload {
    std::uint64_t small;
    double number;
    const char32_t* str;
    const char* bytes;
    const char* digits;
  } u_{.small = 0};
};

static_assert(sizeof(Constant) == 16);
static_assert(std::is_trivially_copyable_v<Constant>);

// The variant name ("None", "Str", "Int", ...).
const char* constant_kind_name(ConstantKind kind);

}  // namespace tw::tree
