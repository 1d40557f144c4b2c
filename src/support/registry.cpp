#include "support/registry.h"

#include <charconv>
#include <map>
#include <unordered_map>

#include "support/data.h"
#include "support/fault.h"

namespace tw {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

[[noreturn]] void malformed(std::size_t line, const std::string& why) {
  fault("rule registry, line " + std::to_string(line) + ": " + why);
}

// A double-quoted text at the start of `s` (escapes \" and \\); `s` is advanced past it.
std::string quoted_text(std::string_view& s, std::size_t line) {
  if (s.empty() || s.front() != '"') malformed(line, "a text in double quotes expected");
  std::string out;
  std::size_t i = 1;
  for (; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '"' && s[i + 1] != '\\')) malformed(line, "unknown escape");
      ++i;
    }
    out += s[i];
  }
  if (i >= s.size()) malformed(line, "unterminated text");
  s.remove_prefix(i + 1);
  return out;
}

std::vector<std::string> text_list(std::string_view s, std::size_t line) {
  if (s.empty() || s.front() != '[' || s.back() != ']') malformed(line, "a list [\"...\"] expected");
  s = trim(s.substr(1, s.size() - 2));
  std::vector<std::string> out;
  while (!s.empty()) {
    out.push_back(quoted_text(s, line));
    s = trim(s);
    if (!s.empty()) {
      if (s.front() != ',') malformed(line, "',' expected between list items");
      s = trim(s.substr(1));
    }
  }
  return out;
}

bool flag(std::string_view value, std::size_t line) {
  if (value == "true") return true;
  if (value == "false") return false;
  malformed(line, "true or false expected");
}

std::size_t number(std::string_view value, std::size_t line) {
  std::size_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size()) malformed(line, "a whole number expected");
  return n;
}

std::string single_text(std::string_view value, std::size_t line) {
  std::string text = quoted_text(value, line);
  if (!trim(value).empty()) malformed(line, "text after the closing quote");
  return text;
}

void set_default(RuleDefaults& d, std::string_view key, std::size_t value, std::size_t line) {
  if (key == "line-length") d.line_length = value;
  else if (key == "function-preferred-lines") d.function_preferred_lines = value;
  else if (key == "function-max-lines") d.function_max_lines = value;
  else if (key == "main-max-lines") d.main_max_lines = value;
  else malformed(line, "unknown default '" + std::string(key) + "'");
}

void set_field(RuleInfo& r, std::string_view key, std::string_view value, std::size_t line) {
  if (key == "name") r.name = single_text(value, line);
  else if (key == "family") r.family = single_text(value, line);
  else if (key == "severity") r.severity = single_text(value, line);
  else if (key == "profiles") r.profiles = text_list(value, line);
  else if (key == "always") r.always = flag(value, line);
  else if (key == "tokens") r.tokens = flag(value, line);
  else if (key == "message") r.message = single_text(value, line);
  else if (key == "variants") r.variants = text_list(value, line);
  else if (key == "summary") r.summary = single_text(value, line);
  else if (key == "peer") r.peer = single_text(value, line);
  else if (key == "never") r.never = single_text(value, line);
  else if (key == "fix") {
    r.fix = single_text(value, line);
    if (r.fix != "safe" && r.fix != "unsafe" && r.fix != "none") malformed(line, "fix is safe, unsafe or none");
  }
  else malformed(line, "unknown key '" + std::string(key) + "'");
}

void finish(RuleInfo& r, std::size_t line) {
  if (r.name.empty() || r.family.empty() || r.summary.empty() || r.profiles.empty())
    malformed(line, r.code + " lacks a name, family, summary or profiles");
  if (r.severity != "error" && r.severity != "warning") malformed(line, r.code + ": severity is error or warning");
  if (r.message.empty() && r.never.empty()) malformed(line, r.code + " lacks a message");
  bool in_default = false;
  for (const std::string& p : r.profiles) {
    if (p != "default" && p != "strict") malformed(line, r.code + ": unknown profile '" + p + "'");
    in_default = in_default || p == "default";
  }
  r.strict_only = !in_default;
}

struct Index {
  std::vector<RuleInfo> rules;
  RuleDefaults defaults;
  std::unordered_map<std::string_view, const RuleInfo*> by_code;
  std::map<std::string, std::vector<const RuleInfo*>, std::less<>> families;
  std::vector<std::string_view> tokens;
};

const Index& index() {
  static const Index built = [] {
    Index x;
    x.rules = parse_registry(data::file("rules/registry.toml"), &x.defaults);
    for (const RuleInfo& r : x.rules) {
      x.by_code.emplace(r.code, &r);
      if (!r.never.empty()) continue;
      x.families[r.family].push_back(&r);
      if (r.tokens) x.tokens.push_back(r.code);
    }
    return x;
  }();
  return built;
}

}  // namespace

std::vector<RuleInfo> parse_registry(std::string_view text, RuleDefaults* defaults) {
  std::vector<RuleInfo> rules;
  enum { NONE, DEFAULTS, RULE } section = NONE;
  std::size_t line_number = 0;
  std::size_t section_line = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') malformed(line_number, "a table header [NAME] expected");
      if (section == RULE) finish(rules.back(), section_line);
      std::string_view name = line.substr(1, line.size() - 2);
      section_line = line_number;
      if (name == "defaults") {
        section = DEFAULTS;
        continue;
      }
      section = RULE;
      for (const RuleInfo& r : rules)
        if (r.code == name) malformed(line_number, "code " + std::string(name) + " given twice");
      rules.push_back(RuleInfo{});
      rules.back().code = std::string(name);
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) malformed(line_number, "key = value expected");
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    if (section == DEFAULTS) {
      RuleDefaults ignored;
      set_default(defaults ? *defaults : ignored, key, number(value, line_number), line_number);
    } else if (section == RULE) {
      set_field(rules.back(), key, value, line_number);
    } else {
      malformed(line_number, "a key outside any table");
    }
  }
  if (section == RULE) finish(rules.back(), section_line);
  return rules;
}

const std::vector<RuleInfo>& rule_registry() { return index().rules; }

const RuleInfo* find_rule(std::string_view code) {
  const auto& by_code = index().by_code;
  auto it = by_code.find(code);
  return it == by_code.end() ? nullptr : it->second;
}

const RuleDefaults& rule_defaults() { return index().defaults; }

const std::vector<const RuleInfo*>& family_rules(std::string_view family) {
  static const std::vector<const RuleInfo*> none;
  const auto& families = index().families;
  auto it = families.find(family);
  return it == families.end() ? none : it->second;
}

const std::vector<std::string_view>& token_codes() { return index().tokens; }

std::string fill_placeholders(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::vector<std::string_view> names;  // distinct, in order of first appearance
  std::string out;
  out.reserve(pattern.size() + 16 * values.size());
  std::size_t i = 0;
  while (i < pattern.size()) {
    std::size_t open = pattern.find('{', i);
    std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
    if (close == std::string_view::npos) {
      out.append(pattern.substr(i));
      break;
    }
    out.append(pattern.substr(i, open - i));
    std::string_view name = pattern.substr(open + 1, close - open - 1);
    std::size_t slot = 0;
    while (slot < names.size() && names[slot] != name) ++slot;
    if (slot == names.size()) names.push_back(name);
    if (slot >= values.size()) fault("message pattern has more placeholders than values: " + std::string(pattern));
    out.append(values.begin()[slot]);
    i = close + 1;
  }
  if (names.size() != values.size()) fault("message pattern has fewer placeholders than values: " + std::string(pattern));
  return out;
}

std::string rule_message(std::string_view code, std::initializer_list<std::string_view> values, std::size_t variant) {
  const RuleInfo* rule = find_rule(code);
  if (!rule || variant > rule->variants.size()) fault("no such rule message: " + std::string(code));
  return fill_placeholders(variant == 0 ? rule->message : rule->variants[variant - 1], values);
}

}  // namespace tw
