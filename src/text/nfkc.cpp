/*
 * Normalizes UTF-8 text to NFKC using character tables read from data files for each grammar. nfkc
 * decomposes every code point, handling Hangul syllables arithmetically and the rest through the
 * sorted decomposition table. It then stably sorts each run of non-starters by combining class,
 * recomposes each starter with the following characters that are not blocked, and re-encodes the
 * result. The tables for grammar index k merge the lines of FILES[0] through FILES[k], are built
 * once on first use and are only read afterwards.
 */
#include "text/nfkc.h"

#include <algorithm>
#include <mutex>
#include <tuple>
#include <vector>

#include "support/data.h"
#include "support/fault.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace tw::text {

namespace {

struct Decomposition {
  char32_t code;
  std::uint32_t start, length;  // the full decomposition is pool[start, start + length)
};
// Maps the pair (first, second) to its composite; sorted by the pair so compose_pair can
// binary-search it.
struct Composition {
  char32_t first, second, composite;
};

// The character data of one Unicode version, each list sorted for binary search.
struct Tables {
  // Pairs of (code point, combining class); a code point absent here has class 0.
  std::vector<std::pair<char32_t, std::uint8_t>> combining;
  std::vector<Decomposition> decompositions;
  std::vector<char32_t> pool;
  std::vector<Composition> compositions;
};

// Grammar index k reads the first k + 1 files, so each later file only adds lines to the earlier
// ones.
const char* const FILES[] = {"unicode/3.12/nfkc.txt", "unicode/3.13/nfkc.txt", "unicode/3.14/nfkc.txt"};

// Digits 0-9 and upper-case A-F; any other character counts as digit 0, e.g. "1F" in base 16 gives
// 1 * 16 + 15 = 31.
std::uint32_t parse_number(std::string_view s, std::uint32_t base) {
  std::uint32_t v = 0;
  for (char c : s) {
    std::uint32_t d = c >= '0' && c <= '9' ? static_cast<std::uint32_t>(c - '0')
                      : c >= 'A' && c <= 'F' ? static_cast<std::uint32_t>(c - 'A' + 10) : 0;
    v = v * base + d;
  }
  return v;
}

// Adds the lines of one file: "c HEX CLASS" (class in decimal), "d HEX HEX...",
// "p FIRST SECOND HEX".
void load_into(Tables& t, std::string_view data) {
  std::vector<std::string_view> fields;
  while (!data.empty()) {
    std::size_t eol = data.find('\n');
    std::string_view line = data.substr(0, eol);
    data = eol == std::string_view::npos ? std::string_view() : data.substr(eol + 1);
    if (line.empty() || line[0] == '#') continue;
    fields.clear();
    // Requiring end > i keeps a run of spaces from producing empty fields; find returns npos on
    // the last field, which min turns into the line's end.
    for (std::size_t i = 0; i < line.size();) {
      std::size_t end = std::min(line.find(' ', i), line.size());
      if (end > i) fields.push_back(line.substr(i, end - i));
      i = end + 1;
    }
    const std::string_view type = fields[0];
    if (type == "c" && fields.size() == 3) {
      t.combining.emplace_back(parse_number(fields[1], 16), static_cast<std::uint8_t>(parse_number(fields[2], 10)));
    } else if (type == "d" && fields.size() >= 3) {
      // start is the pool size before this line's code points are appended; "d X A B C" records
      // length 3.
      t.decompositions.push_back({parse_number(fields[1], 16), static_cast<std::uint32_t>(t.pool.size()),
                                  static_cast<std::uint32_t>(fields.size() - 2)});
      for (std::size_t k = 2; k < fields.size(); ++k) t.pool.push_back(parse_number(fields[k], 16));
    } else if (type == "p" && fields.size() == 4) {
      t.compositions.push_back({parse_number(fields[1], 16), parse_number(fields[2], 16), parse_number(fields[3], 16)});
    }
  }
}

Tables load(int index) {
  Tables t;
  for (int k = 0; k <= index; ++k) load_into(t, data::file(FILES[k]));
  // Sorted once after every file is read, since later files add entries anywhere in code order.
  std::sort(t.combining.begin(), t.combining.end());
  std::sort(t.decompositions.begin(), t.decompositions.end(),
            [](const Decomposition& a, const Decomposition& b) { return a.code < b.code; });
  std::sort(t.compositions.begin(), t.compositions.end(), [](const Composition& a, const Composition& b) {
    return std::tie(a.first, a.second) < std::tie(b.first, b.second);
  });
  return t;
}

// Built on first use per grammar and shared read-only afterwards.
const Tables& tables(Grammar grammar) {
  static std::once_flag once[3];
  static Tables all[3];
  const int index = grammar_index(grammar);
  // Concurrent first callers wait in call_once until the table is built.
  std::call_once(once[index], [index] { all[index] = load(index); });
  return all[index];
}

constexpr char32_t S_BASE = 0xAC00, L_BASE = 0x1100, V_BASE = 0x1161, T_BASE = 0x11A7;
constexpr char32_t L_COUNT = 19, V_COUNT = 21, T_COUNT = 28, N_COUNT = V_COUNT * T_COUNT, S_COUNT = L_COUNT * N_COUNT;

std::uint8_t class_of(const Tables& t, char32_t c) {
  if (c <= 0x2FF) return 0;
  auto it = std::lower_bound(t.combining.begin(), t.combining.end(), c,
                             [](const auto& entry, char32_t key) { return entry.first < key; });
  return it != t.combining.end() && it->first == c ? it->second : 0;
}

void decompose(const Tables& t, char32_t c, std::u32string& out) {
  // Hangul syllable: U+AC01 gives s = 1, so L = U+1100, V = U+1161 and, as s % 28 = 1, T = U+11A7
  // + 1 = U+11A8; a trailing index of 0 adds no T.
  if (c >= S_BASE && c < S_BASE + S_COUNT) {
    const char32_t s = c - S_BASE;
    out += L_BASE + s / N_COUNT;
    out += V_BASE + (s % N_COUNT) / T_COUNT;
    if (s % T_COUNT) out += T_BASE + s % T_COUNT;
    return;
  }
  auto it = std::lower_bound(t.decompositions.begin(), t.decompositions.end(), c,
                             [](const Decomposition& d, char32_t key) { return d.code < key; });
  if (it != t.decompositions.end() && it->code == c)
    out.append(t.pool.data() + it->start, it->length);
  else
    out += c;
}

// The primary composite of the pair, or 0.
char32_t compose_pair(const Tables& t, char32_t a, char32_t b) {
  // Leading plus vowel jamo: U+1100 and U+1161 give 0xAC00 + (0 * 21 + 0) * 28 = U+AC00.
  if (a >= L_BASE && a < L_BASE + L_COUNT && b >= V_BASE && b < V_BASE + V_COUNT)
    return S_BASE + ((a - L_BASE) * V_COUNT + (b - V_BASE)) * T_COUNT;
  // Only a syllable without a trailing jamo takes one; b must be above T_BASE because index 0
  // stands for none.
  if (a >= S_BASE && a < S_BASE + S_COUNT && (a - S_BASE) % T_COUNT == 0 && b > T_BASE && b < T_BASE + T_COUNT)
    return a + (b - T_BASE);
  auto it = std::lower_bound(t.compositions.begin(), t.compositions.end(), std::pair{a, b},
                             [](const Composition& c, std::pair<char32_t, char32_t> key) {
                               return std::tie(c.first, c.second) < std::tie(key.first, key.second);
                             });
  return it != t.compositions.end() && it->first == a && it->second == b ? it->composite : 0;
}

}  // namespace

std::uint8_t combining_class(char32_t c, Grammar grammar) { return class_of(tables(grammar), c); }

NfkcTableSizes nfkc_table_sizes(Grammar grammar) {
  const Tables& t = tables(grammar);
  return {t.combining.size(), t.decompositions.size(), t.pool.size(), t.compositions.size()};
}

std::optional<std::string> nfkc(std::string_view text, Grammar grammar) {
  // Pure ASCII is left unchanged, so the tables are never loaded for it.
  if (is_ascii(text.data(), text.size())) return std::nullopt;
  const Tables& t = tables(grammar);

  // Decompose.
  std::u32string d;
  d.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = text::decode_utf8(p + i, text.size() - i);
    decompose(t, c.cp, d);
    i += c.len;
  }

  // Reorder: sort each run of non-starters by combining class, stably.
  for (std::size_t i = 0; i < d.size();) {
    if (class_of(t, d[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < d.size() && class_of(t, d[j]) != 0) ++j;
    // stable_sort keeps marks of equal class in their original order.
    std::stable_sort(d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(j),
                     [&](char32_t a, char32_t b) { return class_of(t, a) < class_of(t, b); });
    i = j;
  }

  // Compose.
  std::u32string r;
  r.reserve(d.size());
  std::size_t starter = 0;
  bool have_starter = false;
  int last_class = -1;  // class of the last code point kept after the starter; -1: none
  for (char32_t c : d) {
    const int cls = class_of(t, c);
    // c is tried when it directly follows the starter, or when the last kept character has a lower
    // non-zero class; an equal class blocks it.
    if (have_starter && (last_class == -1 || (last_class != 0 && last_class < cls))) {
      if (char32_t composite = compose_pair(t, r[starter], c)) {
        // The composite replaces the starter and c is dropped; last_class stays, so the next
        // character is still checked for blocking against the last one kept.
        r[starter] = composite;
        continue;
      }
    }
    if (cls == 0) {
      // A starter that did not compose becomes the new starter, so two starters compose only when
      // adjacent.
      starter = r.size();
      have_starter = true;
      last_class = -1;
    } else {
      last_class = cls;
    }
    r += c;
  }

  std::string out;
  out.reserve(text.size());
  for (char32_t c : r) append_utf8(out, c);
  // A value is returned only when normalization changed the bytes.
  if (out == text) return std::nullopt;
  return out;
}

}  // namespace tw::text
