#pragma once
// The name shapes the naming rules test, as plain scans (every rule asks them of every
// binding, so they must cost next to nothing). Each function matches exactly its
// pattern, written beside it; the classes are ASCII and `$` is the end of the name.
#include <string_view>

namespace tw::rules {

// "^_?[A-Z][A-Z0-9_]*$": module constants and other upper-case names.
bool is_upper_case(std::string_view name);
// "^_?[A-Z][A-Za-z0-9]*$": class names, and names that look like type aliases.
bool is_pascal_case(std::string_view name);
// "^_{0,2}[a-z][a-z0-9_]*_{0,2}$": functions, parameters and variables.
bool is_snake_case(std::string_view name);

}  // namespace tw::rules
