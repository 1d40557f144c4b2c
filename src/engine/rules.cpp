#include "engine/rules.h"

#include <utility>

namespace tw::engine {

void Context::report(std::string_view code, std::size_t line, std::size_t column, std::string message) {
  if (!is_enabled(settings, code)) return;
  if (is_suppressed(source.suppressions, line, code)) return;
  findings.push_back(Finding{std::move(message), code, line, column});
}

std::span<const Rule> rules() {
  // The naming, layout, size, docstring and annotation rules join this table as they
  // are built.
  return {};
}

}  // namespace tw::engine
