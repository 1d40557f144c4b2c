#pragma once
// The fixed word lists of the naming rules.
#include <string_view>

#include "text/word_list.h"

namespace tw::rules {

using text::WordList;
using text::WordSet;

extern const WordList GENERIC_NAMES;   // TW205
extern const WordList PROTOCOL_HOOKS;  // exemptions of TW202 and TW204
extern const WordList VERBS;           // TW202

// Is `name` a framework hook: an exact entry of PROTOCOL_HOOKS, or one that ends in
// '*' and whose text before the '*' begins the name?
bool is_protocol_hook(std::string_view name);

}  // namespace tw::rules
