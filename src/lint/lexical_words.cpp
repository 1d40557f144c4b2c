// The word characters and the fixed name sets of the lexical analysis.
#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "lint/lexical.h"
#include "support/data.h"
#include "text/utf8.h"
#include "text/word_list.h"

namespace tw::lint {

namespace {

struct CodeRange {
  char32_t low;
  char32_t high;
};

// data/unicode/word_ranges.txt: "low high" in hexadecimal, ascending, one per line.
const std::vector<CodeRange>& word_ranges() {
  static const std::vector<CodeRange> ranges = [] {
    std::vector<CodeRange> out;
    std::string_view text = data::file("unicode/word_ranges.txt");
    while (!text.empty()) {
      std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
      if (line.empty() || line[0] == '#') continue;
      std::size_t space = line.find(' ');
      auto hex = [](std::string_view s) {
        char32_t v = 0;
        for (char c : s) v = v * 16 + static_cast<char32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        return v;
      };
      out.push_back({hex(line.substr(0, space)), hex(line.substr(space + 1))});
    }
    return out;
  }();
  return ranges;
}

constinit const text::WordList BUILTINS{"words/builtins.txt"};

constexpr std::array<std::string_view, 10> IMPLICIT_MODULE_NAMES = {
    "__name__",   "__file__",    "__spec__",     "__path__",     "__doc__",
    "__loader__", "__cached__", "__package__", "__builtins__", "__annotations__",
};

}  // namespace

bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  const auto& ranges = word_ranges();
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                             [](char32_t v, const CodeRange& r) { return v < r.low; });
  return it != ranges.begin() && c <= std::prev(it)->high;
}

void split_words(std::string_view text, std::vector<std::string_view>& out) {
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < text.size()) {
    std::size_t at = i;
    char32_t c = text::next_char(text, i);
    bool word = is_word_char(c);
    if (word && !in_word) start = at;
    if (!word && in_word) out.push_back(text.substr(start, at - start));
    in_word = word;
  }
  if (in_word) out.push_back(text.substr(start));
}

bool is_builtin_name(std::string_view name) { return BUILTINS.contains(name); }

bool is_implicit_module_name(std::string_view name) {
  return std::find(IMPLICIT_MODULE_NAMES.begin(), IMPLICIT_MODULE_NAMES.end(), name) != IMPLICIT_MODULE_NAMES.end();
}

}  // namespace tw::lint
