#include "tree/float_repr.h"

#include <locale.h>
#include <stdlib.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/fault.h"

namespace tw::tree {

namespace {

// The value correctly rounded to `precision` significant digits (glibc's printf is
// exact): digits without the point, and the decimal exponent of the first digit.
void round_to(double value, int precision, char* digits, int& exponent) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
  int n = 0;
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits[n++] = *p;
  exponent = std::atoi(p + 1);
}

// The double that the digit string d1.d2...dn x 10^exponent reads back as.
double read_back(const char* digits, int count, int exponent) {
  char buf[48];
  int n = 0;
  buf[n++] = digits[0];
  buf[n++] = '.';
  for (int i = 1; i < count; ++i) buf[n++] = digits[i];
  std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "e%d", exponent);
  return read_double(buf);
}

// Adds (step +1) or subtracts (step -1) one unit in the last of `count` digits, keeping
// `count` significant digits (the first digit is never 0).
void step_last_digit(char* digits, int count, int& exponent, int step) {
  int i = count - 1;
  if (step > 0) {
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {  // 99..9 + 1 = 10..0 one decade higher, same length
      digits[0] = '1';
      ++exponent;
      return;
    }
    ++digits[i];
    return;
  }
  while (i > 0 && digits[i] == '0') digits[i--] = '9';
  if (i == 0 && digits[0] == '1') {
    // 10..0 - 1 = 9..9 one decade lower, same length.
    digits[0] = '9';
    --exponent;
    return;
  }
  --digits[i];
}

}  // namespace

double read_double(const char* text, char** end) {
  static const locale_t C_LOCALE = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  check(C_LOCALE != static_cast<locale_t>(nullptr), "the C locale is unavailable");
  return strtod_l(text, end, C_LOCALE);
}

namespace {

// The digit string of `precision` digits nearest to v if it reads back as v; failing
// that, the one on the other side of v (where the gaps between doubles differ on the
// two sides of v, at powers of two, it can read back while being farther away).
bool try_precision(double v, int precision, char* digits, int& exponent) {
  round_to(v, precision, digits, exponent);
  const double back = read_back(digits, precision, exponent);
  if (back == v) return true;
  if (precision == 17) return false;
  char other[20];
  std::memcpy(other, digits, static_cast<std::size_t>(precision));
  int other_exponent = exponent;
  step_last_digit(other, precision, other_exponent, back < v ? +1 : -1);
  if (read_back(other, precision, other_exponent) != v) return false;
  std::memcpy(digits, other, static_cast<std::size_t>(precision));
  exponent = other_exponent;
  return true;
}

ShortestDigits finish(const char* digits, int precision, int exponent) {
  ShortestDigits r{};
  int count = precision;
  while (count > 1 && digits[count - 1] == '0') --count;
  std::memcpy(r.digits, digits, static_cast<std::size_t>(count));
  r.count = count;
  r.exponent = exponent;
  return r;
}

}  // namespace

ShortestDigits shortest_digits(double value) {
  check(std::isfinite(value) && value != 0.0, "shortest_digits of a non-finite or zero value");
  const double v = std::fabs(value);
  char digits[20];
  int exponent;
  if (v >= DBL_MIN) {
    // A normal double: every decimal of at most 15 significant digits survives the trip
    // to binary and back (10^15 < 2^52), so if any such decimal reads back as v, it is
    // the 15-digit rounding of v with its trailing zeros removed, and it is the only one.
    // Otherwise the answer has 16 or 17 digits.
    for (int precision : {15, 16}) {
      if (try_precision(v, precision, digits, exponent)) return finish(digits, precision, exponent);
    }
    round_to(v, 17, digits, exponent);  // 17 digits always read back
    return finish(digits, 17, exponent);
  }
  // Subnormals carry fewer bits: try every length.
  for (int precision = 1; precision < 17; ++precision)
    if (try_precision(v, precision, digits, exponent)) return finish(digits, precision, exponent);
  round_to(v, 17, digits, exponent);
  return finish(digits, 17, exponent);
}

void append_float_repr(std::string& out, double value, bool add_dot_zero) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  if (std::signbit(value)) out += '-';
  if (value == 0.0) {
    out += add_dot_zero ? "0.0" : "0";
    return;
  }
  const ShortestDigits d = shortest_digits(value);
  const int n = d.count, e = d.exponent;
  if (e >= -4 && e <= 15) {
    if (e < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out.append(d.digits, static_cast<std::size_t>(n));
    } else if (n > e + 1) {
      out.append(d.digits, static_cast<std::size_t>(e + 1));
      out += '.';
      out.append(d.digits + e + 1, static_cast<std::size_t>(n - e - 1));
    } else {
      out.append(d.digits, static_cast<std::size_t>(n));
      out.append(static_cast<std::size_t>(e + 1 - n), '0');
      if (add_dot_zero) out += ".0";
    }
    return;
  }
  out += d.digits[0];
  if (n > 1) {
    out += '.';
    out.append(d.digits + 1, static_cast<std::size_t>(n - 1));
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "e%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
  out += buf;
}

std::string float_repr(double value, bool add_dot_zero) {
  std::string out;
  append_float_repr(out, value, add_dot_zero);
  return out;
}

}  // namespace tw::tree
