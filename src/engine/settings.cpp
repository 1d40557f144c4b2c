#include "engine/settings.h"

#include <algorithm>

#include "engine/source.h"
#include "support/data.h"

namespace tw::engine {

bool has_prefix_in(const std::vector<std::string>& prefixes, std::string_view code) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return code.starts_with(p); });
}

bool is_enabled(const Settings& settings, std::string_view code) {
  if (code == "TW000" || code == "TW001" || code == "TW002") return true;
  if ((code == "TW203" || code == "TW205" || code == "TW206" || code == "TW207") && settings.profile != "strict")
    return false;
  return has_prefix_in(settings.select, code) && !has_prefix_in(settings.ignore, code);
}

namespace {

// Trims the Unicode White_Space characters on both ends.
std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t i = begin;
    if (!is_unicode_space(next_char(s, i))) break;
    begin = i;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t i = start;
    if (!is_unicode_space(next_char(s, i))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

WordSet load_words(std::string_view text) {
  WordSet words;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('#')) continue;
    std::string_view entry = trim(line);
    if (!entry.empty()) words.emplace(entry);
  }
  return words;
}

const WordSet& WordList::words() const {
  std::call_once(once_, [this] { words_.emplace(load_words(data::file(file_))); });
  return *words_;
}

constinit const WordList GENERIC_NAMES{"words/generic_names.txt"};
constinit const WordList PROTOCOL_HOOKS{"words/protocol_hooks.txt"};
constinit const WordList VERBS{"words/verbs.txt"};

bool is_protocol_hook(std::string_view name) {
  const WordSet& hooks = PROTOCOL_HOOKS.words();
  if (hooks.find(name) != hooks.end()) return true;
  return std::any_of(hooks.begin(), hooks.end(), [&](const std::string& entry) {
    return entry.ends_with('*') && name.starts_with(std::string_view(entry).substr(0, entry.size() - 1));
  });
}

}  // namespace tw::engine
