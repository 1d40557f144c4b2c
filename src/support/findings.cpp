#include "support/findings.h"

#include <algorithm>

#include "support/registry.h"

namespace tw {

bool finding_less(const Finding& a, const Finding& b) {
  if (a.line != b.line) return a.line < b.line;
  if (a.column != b.column) return a.column < b.column;
  if (int c = a.code.compare(b.code); c != 0) return c < 0;
  return a.message < b.message;
}

void sort_findings(std::vector<Finding>& findings) { std::sort(findings.begin(), findings.end(), finding_less); }

std::string_view severity(std::string_view code) {
  const RuleInfo* rule = find_rule(code);
  return rule ? std::string_view(rule->severity) : std::string_view("warning");
}

Row row(std::string_view path, std::size_t line, std::size_t column, std::string_view code, std::string message) {
  return Row{std::string(path), line, column, std::string(code), std::string(severity(code)), std::move(message)};
}

}  // namespace tw
