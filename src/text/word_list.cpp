/*
 * Turns an embedded one-entry-per-line text into a set of words, and caches that set in each
 * WordList behind a once-flag so a list is parsed on its first lookup.
 */
#include "text/word_list.h"

#include "support/data.h"
#include "text/source.h"

namespace tw::text {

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
    // Drops the '\r' of a CRLF ending before the comment test and trimming.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Only a '#' in the very first byte marks a comment; "  #x" is kept as the entry "#x".
    if (line.starts_with('#')) continue;
    std::string_view entry = trim(line);
    // A repeated entry is stored once.
    if (!entry.empty()) words.emplace(entry);
  }
  return words;
}

const WordSet& WordList::words() const {
  // Concurrent first callers wait for one load; if loading throws, the flag stays unset and a
  // later call tries again.
  std::call_once(once_, [this] { words_.emplace(load_words(data::file(file_))); });
  return *words_;
}

}  // namespace tw::text
