#pragma once
// Python's repr of a float: the shortest digit string that reads back as the same double.
#include <string>

namespace tw::tree {

// The shortest decimal digits d1..dn (no trailing zeros) and exponent E with
// |value| = d1.d2...dn x 10^E that read back as exactly `value`; among equally short
// strings, the one nearest the exact value. `value` must be finite and non-zero.
struct ShortestDigits {
  char digits[18];  // at most 17 significant digits
  int count;
  int exponent;
};
ShortestDigits shortest_digits(double value);

// repr(value): "inf", "-inf", "nan", fixed notation for exponents -4..15, otherwise
// scientific ("1e+16", "1.5e-05"). `add_dot_zero` appends ".0" to integral values in
// fixed notation (repr of a float); it is off for the imaginary part of a complex.
std::string float_repr(double value, bool add_dot_zero);
void append_float_repr(std::string& out, double value, bool add_dot_zero);

// Reads a decimal floating-point text in the C locale (whatever locale the host process
// has set), correctly rounded; overflow gives infinity. `end` receives the end of the
// number.
double read_double(const char* text, char** end = nullptr);

}  // namespace tw::tree
