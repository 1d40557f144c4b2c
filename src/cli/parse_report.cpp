#include "cli/parse_report.h"

#include "cli/locations.h"
#include "parser/compile.h"
#include "parser/dump.h"
#include "parser/parse.h"
#include "support/stack.h"

namespace tw::cli {

std::expected<std::string, ParseFailure> parse_text(std::string_view text, Grammar grammar,
                                                    bool locations) {
  std::expected<std::string, ParseFailure> result = std::unexpected(ParseFailure{});
  run_with_stack([&] {
    auto module = parser::parse(text, grammar);
    if (module) {
      result = locations ? node_locations(**module) : parser::dump_module(**module, grammar);
    } else {
      const parser::ParseError& e = module.error();
      auto tuple = parser::syntax_error_tuple(text, e.message, e.line, e.column, e.offset);
      result = std::unexpected(ParseFailure{tuple.line, tuple.offset, e.message, e.too_deep});
    }
  });
  return result;
}

std::optional<ParseFailure> compile_text(std::string_view text, Grammar grammar) {
  std::optional<ParseFailure> result;
  run_with_stack([&] {
    auto module = parser::parse(text, grammar);
    if (!module) {
      const parser::ParseError& e = module.error();
      auto tuple = parser::syntax_error_tuple(text, e.message, e.line, e.column, e.offset);
      result = ParseFailure{tuple.line, tuple.offset, e.message, e.too_deep};
    } else if (auto error = parser::check((*module)->body, grammar)) {
      auto tuple = parser::syntax_error_tuple(*error);
      result = ParseFailure{tuple.line, tuple.offset, error->message, error->too_deep};
    }
  });
  return result;
}

}  // namespace tw::cli
