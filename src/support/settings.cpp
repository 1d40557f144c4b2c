#include "support/settings.h"

#include <algorithm>

namespace tw {

bool has_prefix_in(const std::vector<std::string>& prefixes, std::string_view code) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return code.starts_with(p); });
}

bool is_enabled(const Settings& settings, std::string_view code) {
  if (code == "TW000" || code == "TW001" || code == "TW002") return true;
  if ((code == "TW203" || code == "TW205" || code == "TW206" || code == "TW207") && settings.profile != "strict")
    return false;
  return has_prefix_in(settings.select, code) && !has_prefix_in(settings.ignore, code);
}

}  // namespace tw
