/*
 * Defines three word lists named by embedded data paths; constinit requires constant
 * initialization, so they need no start-up order. Hook names match exactly or by '*' prefix.
 */
#include "rules/words.h"

#include <algorithm>

namespace tw::rules {

constinit const WordList GENERIC_NAMES{"words/generic_names.txt"};
constinit const WordList PROTOCOL_HOOKS{"words/protocol_hooks.txt"};
constinit const WordList VERBS{"words/verbs.txt"};

bool is_protocol_hook(std::string_view name) {
  const WordSet& hooks = PROTOCOL_HOOKS.words();
  if (hooks.find(name) != hooks.end()) return true;
  // An entry "visit_*" matches "visit_Name" through its prefix "visit_".
  return std::any_of(hooks.begin(), hooks.end(), [&](const std::string& entry) {
    return entry.ends_with('*') && name.starts_with(std::string_view(entry).substr(0, entry.size() - 1));
  });
}

}  // namespace tw::rules
