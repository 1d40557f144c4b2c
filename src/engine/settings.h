#pragma once
// A call's configuration, rule selection, and the fixed word lists of the naming rules.
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tw::engine {

// Everything comes from the caller unchanged: the core has no defaults and no range
// checks. Owned by one call, read by all its rules and workers.
struct Settings {
  std::string profile;  // only the exact value "strict" has an effect
  std::vector<std::string> select;
  std::vector<std::string> ignore;
  std::size_t line_length = 0;
  std::size_t function_preferred_lines = 0;
  std::size_t function_max_lines = 0;
  std::size_t main_max_lines = 0;
};

// Is `code` reported under these settings? TW000-TW002 always are; TW203, TW205,
// TW206 and TW207 only in the "strict" profile; otherwise some `select` entry must be
// a prefix of the code and no `ignore` entry may be.
bool is_enabled(const Settings& settings, std::string_view code);

// True when some entry of `prefixes` is a byte prefix of `code`.
bool has_prefix_in(const std::vector<std::string>& prefixes, std::string_view code);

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

extern const WordList GENERIC_NAMES;   // TW205
extern const WordList PROTOCOL_HOOKS;  // exemptions of TW202 and TW204
extern const WordList VERBS;           // TW202

// Is `name` a framework hook: an exact entry of PROTOCOL_HOOKS, or one that ends in
// '*' and whose text before the '*' begins the name?
bool is_protocol_hook(std::string_view name);

}  // namespace tw::engine
