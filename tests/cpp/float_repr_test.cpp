// float_repr against Python's repr, and its digits against an independent shortest
// round-trip formatter (std::to_chars) over many bit patterns.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "tree/float_repr.h"

using tw::tree::float_repr;
using tw::tree::shortest_digits;

namespace {

struct Case {
  std::uint64_t bits;
  const char* repr;
};
const Case PYTHON_REPRS[] = {
#include "float_repr_cases.inc"
};

// Digits and exponent of std::to_chars' shortest scientific form, trailing zeros removed.
std::string reference_digits(double v, int& exponent) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string text(buf, res.ptr);
  auto e = text.find('e');
  exponent = std::stoi(text.substr(e + 1));
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

}  // namespace

TEST(FloatRepr, MatchesPython) {
  for (const Case& c : PYTHON_REPRS) {
    double v = std::bit_cast<double>(c.bits);
    EXPECT_EQ(float_repr(v, true), c.repr) << std::hex << c.bits;
  }
}

TEST(FloatRepr, SpecialValuesAndComplexForm) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double value;
    const char* with_dot;
    const char* without_dot;
  };
  const Row rows[] = {
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
      {std::nan(""), "nan", "nan"},
      {0.0, "0.0", "0"},
      {-0.0, "-0.0", "-0"},
      {1.0, "1.0", "1"},
      {2.5, "2.5", "2.5"},
      {1e16, "1e+16", "1e+16"},
      {1e15, "1000000000000000.0", "1000000000000000"},
      {-1e-5, "-1e-05", "-1e-05"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(float_repr(r.value, true), r.with_dot);
    EXPECT_EQ(float_repr(r.value, false), r.without_dot);
  }
}

TEST(FloatRepr, ShortestDigitsAgreeWithAnIndependentFormatter) {
  std::mt19937_64 rng(20240601);
  auto check = [](double v) {
    if (!std::isfinite(v) || v == 0.0) return;
    int ref_exponent;
    std::string ref = reference_digits(v, ref_exponent);
    auto d = shortest_digits(v);
    ASSERT_EQ(std::string(d.digits, static_cast<std::size_t>(d.count)), ref) << std::hexfloat << v;
    ASSERT_EQ(d.exponent, ref_exponent) << std::hexfloat << v;
  };
  for (int i = 0; i < 30000; ++i) check(std::bit_cast<double>(rng()));
  // Every power of two and its neighbours: the doubles with unequal gaps on both sides.
  for (int e = -1074; e < 1024; ++e) {
    double p = std::ldexp(1.0, e);
    check(p);
    check(std::nextafter(p, 0.0));
    check(std::nextafter(p, 2 * p));
  }
  // Short decimals, the common case in source code.
  std::uniform_int_distribution<int> digits(0, 999999), exps(-30, 30);
  for (int i = 0; i < 20000; ++i) check(digits(rng) * std::pow(10.0, exps(rng)));
}
