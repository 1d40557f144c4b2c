// The word characters and the fixed name sets of the lexical analysis.
#include <array>
#include <vector>

#include "lint/lexical.h"
#include "text/utf8.h"
#include "text/word_list.h"

namespace tw::lint {

namespace {

constinit const text::WordList BUILTINS{"words/builtins.txt"};

constexpr std::array<std::string_view, 10> IMPLICIT_MODULE_NAMES = {
    "__name__",   "__file__",    "__spec__",     "__path__",     "__doc__",
    "__loader__", "__cached__", "__package__", "__builtins__", "__annotations__",
};

}  // namespace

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
