/*
 * Tells whether a code point is a word character. ASCII letters, digits and '_' are tested
 * directly; any other code point is looked up by binary search in a sorted list of inclusive
 * ranges parsed from an embedded text table. Parsing checks each line's format and that the ranges
 * strictly ascend, which the search relies on.
 */
#include "text/word_chars.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/data.h"
#include "support/fault.h"

namespace tw::text {
namespace {

struct Range {
  char32_t lo, hi;
};

// "low high" lines of lower-case hexadecimal code points, '#' comment lines.
std::vector<Range> parse_word_ranges() {
  std::string_view text = data::file("unicode/word_ranges.txt");
  std::vector<Range> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // With no newline left, the rest is the last line and text becomes empty, which ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    check(blank != std::string_view::npos, "malformed word range table");
    auto hex = [](std::string_view s) {
      std::uint32_t v = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
      // The whole field must be consumed, so a trailing blank or a second space between fields
      // fails the check.
      check(ec == std::errc() && p == s.data() + s.size(), "malformed word range table");
      return char32_t(v);
    };
    out.push_back({hex(line.substr(0, blank)), hex(line.substr(blank + 1))});
    // Each range must start after the previous one ends, keeping the list sorted and disjoint for
    // the upper_bound search.
    check(out.size() == 1 || out[out.size() - 2].hi < out.back().lo, "word range table out of order");
  }
  return out;
}

}  // namespace

bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  // Built on the first non-ASCII query, so a malformed table only faults then.
  static const std::vector<Range> WORD_RANGES = parse_word_ranges();
  // Finds the first range starting above c; only the range before it can hold c. With ranges
  // {aa,aa} and {b5,b5}, c = b0 lands before {b5,b5}, and b0 > aa gives false.
  auto it = std::upper_bound(WORD_RANGES.begin(), WORD_RANGES.end(), c,
                             [](char32_t x, const Range& r) { return x < r.lo; });
  return it != WORD_RANGES.begin() && c <= std::prev(it)->hi;
}

}  // namespace tw::text
