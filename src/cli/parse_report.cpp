#include "cli/parse_report.h"

#include <algorithm>

#include "cli/locations.h"
#include "engine/source.h"
#include "parser/dump.h"
#include "parser/parse.h"
#include "support/stack.h"

namespace tw::cli {

namespace {

// CPython's 1-based character offset of a parser error.
std::uint32_t char_offset(std::string_view text, const parser::ParseError& error) {
  if (error.offset != 0) return error.offset;
  std::size_t start = 0;
  for (std::uint32_t line = 1; line < error.line && start < text.size(); ++start) {
    char c = text[start];
    if (c == '\n' || (c == '\r' && (start + 1 == text.size() || text[start + 1] != '\n'))) ++line;
  }
  std::size_t end = std::min(text.size(), start + error.column);
  return static_cast<std::uint32_t>(engine::char_count(text.substr(start, end - start))) + 1;
}

}  // namespace

std::expected<std::string, ParseFailure> parse_text(std::string_view text, Grammar grammar,
                                                    bool locations) {
  std::expected<std::string, ParseFailure> result = std::unexpected(ParseFailure{});
  run_with_stack([&] {
    auto module = parser::parse(text, grammar);
    if (module) {
      result = locations ? node_locations(**module) : parser::dump_module(**module);
    } else {
      const parser::ParseError& e = module.error();
      result = std::unexpected(ParseFailure{e.line, char_offset(text, e), e.message, e.too_deep});
    }
  });
  return result;
}

}  // namespace tw::cli
