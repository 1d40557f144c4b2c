#pragma once
// A call's configuration and rule selection.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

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

// Is `code` reported under these settings? The registry's always-reported codes are;
// its strict-only codes only in the "strict" profile; otherwise some `select` entry
// must be a prefix of the code and no `ignore` entry may be.
bool is_enabled(const Settings& settings, std::string_view code);

struct RuleInfo;
// The same for a code whose registry entry the caller holds (no look-up).
bool is_enabled(const Settings& settings, const RuleInfo& rule);

// True when some entry of `prefixes` is a byte prefix of `code`.
bool has_prefix_in(const std::vector<std::string>& prefixes, std::string_view code);

}  // namespace tw
