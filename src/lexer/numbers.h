#pragma once
// Number literal syntax: where a number ends, and the tokenizer's errors for a
// malformed one. Pure byte scanning; the scanner turns offsets into positions.
#include <cstddef>
#include <string>

namespace tw::lexer {

struct NumberScan {
  std::size_t end = 0;        // one past the number (valid when message is empty)
  std::string message;        // empty when the number is well formed
  std::size_t error_at = 0;   // offset the error is reported at (on the number's line)
  bool byte_column = false;   // the error's column counts bytes, not characters
};

// Scans the number starting at `start` (a digit, or '.' followed by a digit). `strict`
// adds the leading-zero check and the check that no letter, digit or '_' is glued to
// the number (except the keywords that may follow one: and, else, for, if, in, is,
// not, or).
NumberScan scan_number(const unsigned char* bytes, std::size_t size, std::size_t start, bool strict);

}  // namespace tw::lexer
