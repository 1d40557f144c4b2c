#pragma once
// The rule registry: every code the tool can report with its facts (name, family,
// severity, profiles, message, summary), read once from the embedded
// data/rules/registry.toml. Severities, the strict-only and always-reported codes, the
// lint families and the token-reading checks all come from here.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct RuleInfo {
  std::string code;      // such as "F401"
  std::string name;      // kebab-case, such as "unused-import"
  std::string family;    // the group of checks that reports it
  std::string severity;  // "error" or "warning"
  std::vector<std::string> profiles;
  bool always = false;       // reported whatever the selection says
  bool strict_only = false;  // selectable only in the "strict" profile
  bool tokens = false;       // its check reads the token list
  std::string message;       // template with {placeholders}; empty when never reported
  std::vector<std::string> variants;  // other wordings of the message, in the same template form
  std::string summary;
  std::string peer;   // "pyflakes" or "pycodestyle" for F and E codes
  std::string never;  // why it is never reported; empty when it can be
  std::string fix;    // "safe", "unsafe" or "none": what `lint --fix` may do about it
};

// The limits of the own rules when the caller sets none.
struct RuleDefaults {
  std::size_t line_length = 0;
  std::size_t function_preferred_lines = 0;
  std::size_t function_max_lines = 0;
  std::size_t main_max_lines = 0;
};

// Every code in the registry's order.
const std::vector<RuleInfo>& rule_registry();

// The facts of `code`, or nullptr for a code the registry does not know.
const RuleInfo* find_rule(std::string_view code);

const RuleDefaults& rule_defaults();

// The reportable codes of a family, in registry order (empty for an unknown family).
const std::vector<const RuleInfo*>& family_rules(std::string_view family);

// The reportable codes whose checks read the token list.
const std::vector<std::string_view>& token_codes();

// The message of `code` with its {placeholders} filled: `values` stand for the distinct
// placeholder names in the order of their first appearance (a name used twice takes
// the same value). `variant` 0 is the message, 1 and up its variants. A code, variant
// or count of values that does not fit the registry is an internal fault.
std::string rule_message(std::string_view code, std::initializer_list<std::string_view> values,
                         std::size_t variant = 0);

// `pattern` with its {placeholders} filled as rule_message fills them.
std::string fill_placeholders(std::string_view pattern, std::initializer_list<std::string_view> values);

// Parses a registry text (the format described at the top of registry.toml). A
// malformed text is an internal fault naming the line.
std::vector<RuleInfo> parse_registry(std::string_view text, RuleDefaults* defaults);

}  // namespace tw
