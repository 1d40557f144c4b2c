#include "text/unicode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "support/data.h"
#include "support/fault.h"

namespace tw::text {

namespace {

// One name table: the names concatenated in one buffer, entries sorted by name.
struct NameTable {
  struct Entry {
    std::uint32_t offset;
    std::uint32_t length;
    char32_t code;
  };
  std::string text;
  std::vector<Entry> entries;

  std::string_view name(const Entry& e) const { return {text.data() + e.offset, e.length}; }

  std::optional<char32_t> find(std::string_view upper) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), upper,
                               [&](const Entry& e, std::string_view key) { return name(e) < key; });
    if (it != entries.end() && name(*it) == upper) return it->code;
    return std::nullopt;
  }
};

const char* const FOLDERS[] = {"unicode/3.12/", "unicode/3.13/", "unicode/3.14/"};

std::uint32_t parse_hex(std::string_view s, bool& ok) {
  std::uint32_t v = 0;
  ok = !s.empty() && s.size() <= 8;
  for (char c : s) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) ok = false;
    v = v * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
  }
  return v;
}

// Lines "<shared> <rest>;<HEX>": the name is the first <shared> characters of the previous
// name followed by <rest>. Lines that do not parse are skipped.
NameTable load_names(int index) {
  NameTable t;
  std::string_view data = data::file(std::string(FOLDERS[index]) + "names.txt");
  std::string previous;
  while (!data.empty()) {
    std::size_t eol = data.find('\n');
    std::string_view line = data.substr(0, eol);
    data = eol == std::string_view::npos ? std::string_view() : data.substr(eol + 1);
    if (line.empty() || line[0] == '#') continue;
    std::size_t space = line.find(' '), semi = line.rfind(';');
    if (space == std::string_view::npos || semi == std::string_view::npos || semi < space) continue;
    std::size_t shared = 0;
    for (char c : line.substr(0, space)) shared = shared * 10 + static_cast<std::size_t>(c - '0');
    bool ok;
    std::uint32_t code = parse_hex(line.substr(semi + 1), ok);
    if (!ok || shared > previous.size()) continue;
    previous.resize(shared);
    previous += line.substr(space + 1, semi - space - 1);
    t.entries.push_back({static_cast<std::uint32_t>(t.text.size()), static_cast<std::uint32_t>(previous.size()), code});
    t.text += previous;
  }
  check(std::is_sorted(t.entries.begin(), t.entries.end(),
                       [&](const NameTable::Entry& a, const NameTable::Entry& b) { return t.name(a) < t.name(b); }),
        "character name table not sorted");
  return t;
}

// Map k holds the names that Unicode version k adds; built on the first lookup that
// reaches it and then shared read-only by every thread.
const NameTable& name_table(int index) {
  static std::once_flag once[3];
  static NameTable tables[3];
  std::call_once(once[index], [index] { tables[index] = load_names(index); });
  return tables[index];
}

// Ranges named CJK UNIFIED IDEOGRAPH-XXXX in the grammar's Unicode version.
const std::vector<std::pair<char32_t, char32_t>>& cjk_ranges(int index) {
  static std::once_flag once[3];
  static std::vector<std::pair<char32_t, char32_t>> ranges[3];
  std::call_once(once[index], [index] {
    std::string_view data = data::file(std::string(FOLDERS[index]) + "cjk.txt");
    while (!data.empty()) {
      std::size_t eol = data.find('\n');
      std::string_view line = data.substr(0, eol);
      data = eol == std::string_view::npos ? std::string_view() : data.substr(eol + 1);
      std::size_t dots = line.find("..");
      if (line.empty() || line[0] == '#' || dots == std::string_view::npos) continue;
      bool ok_lo, ok_hi;
      char32_t lo = parse_hex(line.substr(0, dots), ok_lo), hi = parse_hex(line.substr(dots + 2), ok_hi);
      if (ok_lo && ok_hi) ranges[index].emplace_back(lo, hi);
    }
  });
  return ranges[index];
}

// The Jamo short names of the Unicode Standard, in table order.
constexpr std::array<std::string_view, 19> LEADING = {"G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S",
                                                      "SS", "", "J", "JJ", "C", "K", "T", "P", "H"};
constexpr std::array<std::string_view, 21> VOWELS = {"A", "AE", "YA", "YAE", "EO", "E", "YEO", "YE", "O", "WA", "WAE",
                                                     "OE", "YO", "U", "WEO", "WE", "WI", "YU", "EU", "YI", "I"};
constexpr std::array<std::string_view, 28> TRAILING = {"", "G", "GG", "GS", "N", "NJ", "NH", "D", "L", "LG",
                                                       "LM", "LB", "LS", "LT", "LP", "LH", "M", "B", "BS", "S",
                                                       "SS", "NG", "J", "C", "K", "T", "P", "H"};

// Index of the longest entry that prefixes `rest` (the first one on equal length),
// consuming it; the empty entries always match.
template <std::size_t N>
int take_jamo(std::string_view& rest, const std::array<std::string_view, N>& table) {
  int best = -1;
  for (std::size_t i = 0; i < N; ++i)
    if (rest.starts_with(table[i]) && (best < 0 || table[i].size() > table[static_cast<std::size_t>(best)].size()))
      best = static_cast<int>(i);
  if (best >= 0) rest.remove_prefix(table[static_cast<std::size_t>(best)].size());
  return best;
}

std::optional<char32_t> hangul_syllable(std::string_view rest) {
  int l = take_jamo(rest, LEADING);
  int v = take_jamo(rest, VOWELS);
  int t = take_jamo(rest, TRAILING);
  if (l < 0 || v < 0 || t < 0 || !rest.empty()) return std::nullopt;
  return static_cast<char32_t>(0xAC00 + l * 588 + v * 28 + t);
}

// Four or five upper-case hexadecimal digits inside one of the grammar's CJK ranges.
std::optional<char32_t> cjk_ideograph(std::string_view hex, int index) {
  if (hex.size() != 4 && hex.size() != 5) return std::nullopt;
  char32_t c = 0;
  for (char ch : hex) {
    if (ch >= '0' && ch <= '9')
      c = c * 16 + static_cast<char32_t>(ch - '0');
    else if (ch >= 'A' && ch <= 'F')
      c = c * 16 + static_cast<char32_t>(ch - 'A' + 10);
    else
      return std::nullopt;
  }
  for (auto [lo, hi] : cjk_ranges(index))
    if (c >= lo && c <= hi) return c;
  return std::nullopt;
}

}  // namespace

std::optional<char32_t> lookup_name(std::string_view name, Grammar grammar) {
  const int index = grammar_index(grammar);
  // The algorithmic names are matched as written (upper case only), like CPython does;
  // a lower-case spelling of them falls through to the tables, which do not hold them.
  constexpr std::string_view CJK = "CJK UNIFIED IDEOGRAPH-", HANGUL = "HANGUL SYLLABLE ";
  if (name.starts_with(CJK)) return cjk_ideograph(name.substr(CJK.size()), index);
  if (name.starts_with(HANGUL)) return hangul_syllable(name.substr(HANGUL.size()));
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (int k = 0; k <= index; ++k)
    if (auto c = name_table(k).find(upper)) return c;
  return std::nullopt;
}

bool is_ascii(const char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ULL) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) & 0x80) return false;
  return true;
}

}  // namespace tw::text
