#pragma once
// The little JSON twc needs to talk to test harnesses: one object per line in, one per
// line out. Values are kept as raw slices of the input (so an "id" is echoed exactly as
// it came), and strings are decoded to the UTF-8 text the front end reads.
//
// Text mapping, both ways:
// - Reading: escapes become UTF-8; a \uD8xx\uDCxx pair becomes the one code point it
//   encodes. A lone surrogate escape (\ud800 with no partner) cannot be UTF-8, so it
//   becomes its three-byte generalized encoding (ED A0 80 for \ud800): the front end
//   then sees the invalid bytes a file holding them would show. Raw bytes of the input
//   (inside a string, outside escapes) are copied unchanged.
// - Writing: the output is pure ASCII. Code points above U+007E are written as \uXXXX
//   (a surrogate pair above U+FFFF). A three-byte surrogate encoding is written back as
//   its \udxxx escape, so lone surrogates survive a round trip; any other byte that is
//   not valid UTF-8 is written as \udc80 + byte (Python's surrogateescape convention).
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tw::cli::json {

struct Field {
  std::string key;       // decoded
  std::string_view raw;  // the value's exact text in the input
};

// One JSON object (surrounding white space allowed, nothing else) into its members, in
// input order; an error message when the text is not one well-formed object.
std::expected<std::vector<Field>, std::string> parse_object(std::string_view text);

// Whether a raw value (as found in a Field) is a string literal.
inline bool is_string(std::string_view raw) { return !raw.empty() && raw.front() == '"'; }

// A raw string literal (quotes included) into UTF-8 text, as described above.
std::expected<std::string, std::string> decode_string(std::string_view raw);

// Appends `text` (UTF-8, possibly invalid) as a quoted, ASCII-only JSON string.
void write_string(std::string& out, std::string_view text);

}  // namespace tw::cli::json
