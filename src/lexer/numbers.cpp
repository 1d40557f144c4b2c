#include "lexer/numbers.h"

#include <string_view>

// Error offsets follow where the reference tokenizer stands when it gives up: on the
// offending digit for "invalid digit", and on the last good character when the next
// character cannot continue the literal.

namespace tw::lexer {
namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
bool is_word_byte(unsigned char c) {
  return is_digit(c) || c == '_' || (lower(c) >= 'a' && lower(c) <= 'z');
}

struct Cursor {
  const unsigned char* b;
  std::size_t size;
  std::size_t p;
  unsigned char at(std::size_t i) const { return i < size ? b[i] : 0; }
  unsigned char cur() const { return at(p); }
};

bool valid_digit(unsigned char c, int base) {
  switch (base) {
    case 2: return c == '0' || c == '1';
    case 8: return c >= '0' && c <= '7';
    default: return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f');
  }
}

const char* base_name(int base) {
  return base == 16 ? "hexadecimal" : base == 8 ? "octal" : "binary";
}

NumberScan error(std::string message, std::size_t at) {
  NumberScan s;
  s.message = std::move(message);
  s.error_at = at;
  return s;
}

std::string invalid_digit(unsigned char digit, int base) {
  return std::string("invalid digit '") + char(digit) + "' in " + base_name(base) + " literal";
}

// Digits with single underscores between them, the cursor on a digit. False when an
// underscore is not followed by a digit (error_at is then the underscore).
bool decimal_tail(Cursor& c) {
  while (true) {
    while (is_digit(c.cur())) ++c.p;
    if (c.cur() != '_') return true;
    if (!is_digit(c.at(c.p + 1))) return false;
    ++c.p;
  }
}

// A letter, digit or '_' right after a number is allowed only when a keyword that may
// follow a number starts there: "if", "in" and "is" by their two letters alone; "and",
// "else", "for", "not" and "or" only when no name character follows them (CPython's
// own asymmetry: "1ifx" passes here and fails in the parser, "1orx" fails here).
bool glued_keyword(const Cursor& c) {
  std::string_view rest(reinterpret_cast<const char*>(c.b) + c.p, c.size - c.p);
  for (std::string_view k : {"if", "in", "is"})
    if (rest.starts_with(k)) return true;
  for (std::string_view k : {"and", "else", "for", "not", "or"}) {
    if (rest.starts_with(k))
      return rest.size() == k.size() || !(is_word_byte(rest[k.size()]) || static_cast<unsigned char>(rest[k.size()]) >= 0x80);
  }
  return false;
}

NumberScan finish(const Cursor& c, std::size_t start, bool strict) {
  if (strict && is_word_byte(c.cur()) && !glued_keyword(c)) {
    std::string_view text(reinterpret_cast<const char*>(c.b) + start, c.p - start);
    const char* kind = "decimal";
    if (text.size() >= 2 && text[0] == '0' && lower(text[1]) == 'x') kind = "hexadecimal";
    else if (text.size() >= 2 && text[0] == '0' && lower(text[1]) == 'o') kind = "octal";
    else if (text.size() >= 2 && text[0] == '0' && lower(text[1]) == 'b') kind = "binary";
    else if (lower(text.back()) == 'j') kind = "imaginary";
    return error(std::string("invalid ") + kind + " literal", c.p - 1);
  }
  NumberScan s;
  s.end = c.p;
  return s;
}

NumberScan prefixed(Cursor& c, std::size_t start, int base, bool strict) {
  c.p = start + 2;
  do {
    if (c.cur() == '_') ++c.p;
    if (!valid_digit(c.cur(), base)) {
      if (base != 16 && is_digit(c.cur())) return error(invalid_digit(c.cur(), base), c.p);
      return error(std::string("invalid ") + base_name(base) + " literal", c.p - 1);
    }
    while (valid_digit(c.cur(), base)) ++c.p;
  } while (c.cur() == '_');
  if (base != 16 && is_digit(c.cur())) return error(invalid_digit(c.cur(), base), c.p);
  return finish(c, start, strict);
}

}  // namespace

NumberScan scan_number(const unsigned char* bytes, std::size_t size, std::size_t start, bool strict) {
  Cursor c{bytes, size, start};
  bool leading_zero_octal = false;  // "0" followed by more digits, some non-zero
  if (c.cur() == '0') {
    unsigned char k = lower(c.at(start + 1));
    if (k == 'x') return prefixed(c, start, 16, strict);
    if (k == 'o') return prefixed(c, start, 8, strict);
    if (k == 'b') return prefixed(c, start, 2, strict);
    if (!decimal_tail(c)) return error("invalid decimal literal", c.p);
    for (std::size_t i = start; i < c.p; ++i)
      if (bytes[i] >= '1' && bytes[i] <= '9') leading_zero_octal = true;
  } else if (is_digit(c.cur())) {
    if (!decimal_tail(c)) return error("invalid decimal literal", c.p);
  }
  bool imaginary_allowed = true;
  if (c.cur() == '.') {
    ++c.p;
    if (is_digit(c.cur()) && !decimal_tail(c)) return error("invalid decimal literal", c.p);
    leading_zero_octal = false;
  }
  if (lower(c.cur()) == 'e') {
    unsigned char n = c.at(c.p + 1);
    if (n == '+' || n == '-') {
      if (!is_digit(c.at(c.p + 2))) return error("invalid decimal literal", c.p + 1);
      c.p += 2;
    } else if (is_digit(n)) {
      c.p += 1;
    } else {
      // The 'e' is not part of the number; it must not be glued to it either.
      imaginary_allowed = false;
      leading_zero_octal = false;
    }
    if (imaginary_allowed && !decimal_tail(c)) return error("invalid decimal literal", c.p);
    if (imaginary_allowed) leading_zero_octal = false;
  }
  if (imaginary_allowed && lower(c.cur()) == 'j') {
    ++c.p;
    leading_zero_octal = false;
  }
  if (strict && leading_zero_octal) {
    NumberScan e = error("leading zeros in decimal integer literals are not permitted; "
                         "use an 0o prefix for octal integers",
                         start);
    e.byte_column = true;  // CPython places this one by its byte column
    return e;
  }
  return finish(c, start, strict);
}

}  // namespace tw::lexer
