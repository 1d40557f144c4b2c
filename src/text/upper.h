#pragma once
// Full Unicode upper-casing, as Python's str.upper() does it.
#include <string>
#include <string_view>

namespace tw::text {

// One character may become several ('ß' -> "SS").
std::string to_upper(std::string_view text);

}  // namespace tw::text
