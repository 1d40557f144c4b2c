#pragma once
// Fixed word lists embedded as plain text (one entry per line, '#' comment lines),
// parsed once on first use.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tw::text {

struct WordHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using WordSet = std::unordered_set<std::string, WordHash, std::equal_to<>>;

// The entries of an embedded word list: one per line, trimmed; blank lines and lines
// whose first character is '#' are skipped.
WordSet load_words(std::string_view text);

// A process-wide word set parsed from data/<file> on first use (thread-safe).
class WordList {
 public:
  constexpr explicit WordList(const char* file) : file_(file) {}
  WordList(const WordList&) = delete;
  WordList& operator=(const WordList&) = delete;

  const WordSet& words() const;
  bool contains(std::string_view word) const { return words().find(word) != words().end(); }

 private:
  const char* file_;
  mutable std::once_flag once_;
  mutable std::optional<WordSet> words_;
};

}  // namespace tw::text
