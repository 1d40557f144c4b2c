#include "lexer/identifiers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "support/data.h"
#include "support/fault.h"
#include "text/utf8.h"

namespace tw::lexer {
using namespace tw::text;
namespace {

struct Range {
  char32_t lo, hi;
};

using Ranges = std::vector<Range>;

// Parses "XXXX" or "XXXX..YYYY" lines (hexadecimal, '#' comments).
Ranges parse_ranges(std::string_view file_name) {
  std::string_view text = data::file(file_name);
  Ranges out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line[0] == '#') continue;
    auto hex = [&](std::string_view s) {
      std::uint32_t v = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
      check(ec == std::errc() && p == s.data() + s.size(), "malformed code point range table");
      return char32_t(v);
    };
    std::size_t dots = line.find("..");
    if (dots == std::string_view::npos) {
      char32_t c = hex(line);
      out.push_back({c, c});
    } else {
      out.push_back({hex(line.substr(0, dots)), hex(line.substr(dots + 2))});
    }
  }
  return out;
}

struct Tables {
  Ranges xid_start, xid_continue, nonprintable;
};

const Tables& tables(Grammar grammar) {
  static const std::array<Tables, 3> ALL = [] {
    std::array<Tables, 3> t;
    for (int i = 0; i < 3; ++i) {
      std::string dir = "unicode/3." + std::to_string(12 + i) + "/";
      t[i] = {parse_ranges(dir + "xid_start.txt"), parse_ranges(dir + "xid_continue.txt"),
              parse_ranges(dir + "nonprintable.txt")};
    }
    return t;
  }();
  return ALL[grammar_index(grammar)];
}

bool contains(const Ranges& ranges, char32_t c) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                             [](char32_t v, const Range& r) { return v < r.lo; });
  return it != ranges.begin() && c <= std::prev(it)->hi;
}

bool ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

}  // namespace

bool is_xid_start(char32_t c, Grammar grammar) {
  if (c < 0x80) return ascii_letter(c) || c == '_';
  return contains(tables(grammar).xid_start, c);
}

bool is_xid_continue(char32_t c, Grammar grammar) {
  if (c < 0x80) return ascii_letter(c) || c == '_' || (c >= '0' && c <= '9');
  return contains(tables(grammar).xid_continue, c);
}

bool is_nonprintable(char32_t c, Grammar grammar) {
  if (c < 0x80) return c < 0x20 || c == 0x7F;
  return contains(tables(grammar).nonprintable, c);
}

std::optional<InvalidChar> first_invalid_identifier_char(std::string_view word, Grammar grammar) {
  auto p = reinterpret_cast<const unsigned char*>(word.data());
  std::size_t n = word.size();
  std::uint32_t index = 0;
  for (std::size_t i = 0; i < n; ++index) {
    Decoded d = decode_utf8(p + i, n - i);
    bool ok = index == 0 ? is_xid_start(d.cp, grammar) : is_xid_continue(d.cp, grammar);
    if (!ok) return InvalidChar{index, d.cp};
    i += d.len;
  }
  return std::nullopt;
}

std::string invalid_character_message(char32_t c, Grammar grammar) {
  char hex[16];
  auto [end, ec] = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c), 16);
  std::string code(hex, end);
  std::transform(code.begin(), code.end(), code.begin(),
                 [](char ch) { return ch >= 'a' && ch <= 'f' ? char(ch - 32) : ch; });
  if (code.size() < 4) code.insert(0, 4 - code.size(), '0');
  if (is_nonprintable(c, grammar)) return "invalid non-printable character U+" + code;
  std::string utf8;
  append_utf8(utf8, c);
  return "invalid character '" + utf8 + "' (U+" + code + ")";
}

}  // namespace tw::lexer
