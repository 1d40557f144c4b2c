#pragma once
// Regular expressions on PCRE2 (8-bit). A `LazyRegex` is a process-wide pattern that
// is compiled once, on first use, under a thread-safe one-time initialisation, and
// then shared read-only by every thread; match data is allocated per search, so
// concurrent searches never share mutable state. The compiled pattern is never
// freed, so a LazyRegex must be a static (a local one leaks).
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace tw {

// Unicode-aware (UTF + UCP: \w, \d, (?i) follow Unicode) with `$` meaning the end
// of the text. Bytes mode: every byte is one character and \w is ASCII.
enum class RegexMode : std::uint8_t { Unicode, Bytes };

// One capture: byte offsets into the searched text, or absent when the group did
// not take part in the match.
struct Capture {
  std::size_t start = 0;
  std::size_t end = 0;
};

class RegexMatch {
 public:
  // Capture `group` (0 = the whole match); nullopt when it did not participate.
  std::optional<std::string_view> group(std::size_t group) const;
  // The named capture; nullopt when it did not participate.
  std::optional<std::string_view> named(std::string_view name) const;
  std::size_t start() const { return groups_[0]->start; }
  std::size_t end() const { return groups_[0]->end; }

 private:
  friend class LazyRegex;
  std::string_view subject_;
  std::vector<std::optional<Capture>> groups_;
  const void* code_ = nullptr;
};

class LazyRegex {
 public:
  constexpr LazyRegex(const char* pattern, RegexMode mode) : pattern_(pattern), mode_(mode) {}
  LazyRegex(const LazyRegex&) = delete;
  LazyRegex& operator=(const LazyRegex&) = delete;

  // Leftmost-first search in `subject` starting at byte `from`.
  std::optional<RegexMatch> search(std::string_view subject, std::size_t from = 0) const;
  // Search that must start exactly at byte `from`.
  std::optional<RegexMatch> match_at(std::string_view subject, std::size_t from = 0) const;
  // Does the pattern match anywhere in `subject`?
  bool is_match(std::string_view subject) const { return search(subject).has_value(); }
  // The pieces of `subject` between the matches of the pattern (empty pieces kept).
  std::vector<std::string_view> split(std::string_view subject) const;

  std::string_view pattern() const { return pattern_; }

 private:
  const void* code() const;
  std::optional<RegexMatch> run(std::string_view subject, std::size_t from, bool anchored) const;

  const char* pattern_;
  RegexMode mode_;
  mutable std::once_flag once_;
  mutable const void* code_ = nullptr;
};

}  // namespace tw
