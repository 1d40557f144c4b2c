#include "rules/name_case.h"

#include <algorithm>

namespace tw::rules {

namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional '_', a character that `head` accepts, then characters that `tail` accepts.
template <class Head, class Tail>
bool shaped(std::string_view name, std::size_t max_underscores, Head head, Tail tail) {
  std::size_t i = 0;
  while (i < name.size() && i < max_underscores && name[i] == '_') ++i;
  if (i == name.size() || !head(name[i])) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(i) + 1, name.end(), tail);
}

}  // namespace

bool is_upper_case(std::string_view name) {
  return shaped(name, 1, is_upper, [](char c) { return is_upper(c) || is_digit(c) || c == '_'; });
}

bool is_pascal_case(std::string_view name) {
  return shaped(name, 1, is_upper, [](char c) { return is_upper(c) || is_lower(c) || is_digit(c); });
}

// The trailing "_{0,2}" adds nothing: the class before it already takes underscores.
bool is_snake_case(std::string_view name) {
  return shaped(name, 2, is_lower, [](char c) { return is_lower(c) || is_digit(c) || c == '_'; });
}

}  // namespace tw::rules
