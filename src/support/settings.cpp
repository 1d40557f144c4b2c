#include "support/settings.h"

#include <algorithm>

#include "support/registry.h"

namespace tw {

bool has_prefix_in(const std::vector<std::string>& prefixes, std::string_view code) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return code.starts_with(p); });
}

bool is_enabled(const Settings& settings, std::string_view code) {
  if (const RuleInfo* rule = find_rule(code)) return is_enabled(settings, *rule);
  return has_prefix_in(settings.select, code) && !has_prefix_in(settings.ignore, code);
}

bool is_enabled(const Settings& settings, const RuleInfo& rule) {
  if (rule.always) return true;
  if (rule.strict_only && settings.profile != "strict") return false;
  return has_prefix_in(settings.select, rule.code) && !has_prefix_in(settings.ignore, rule.code);
}

}  // namespace tw
