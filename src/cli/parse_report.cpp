#include "cli/parse_report.h"

#include "cli/locations.h"
#include "compile/compile.h"
#include "tree/dump.h"
#include "parser/parse.h"
#include "support/stack.h"

namespace tw::cli {

namespace {

ParseFailure parse_failure(std::string_view text, const parser::ParseError& e) {
  auto tuple = compile::syntax_error_tuple(text, e.message, e.line, e.column, e.offset);
  if (e.no_column == parser::ParseError::NoColumn::Zero) tuple.offset = 0;
  if (e.no_column == parser::ParseError::NoColumn::Column && tuple.offset > 0) tuple.offset -= 1;
  return ParseFailure{tuple.line, tuple.offset, e.message, e.too_deep};
}

// From 3.14 on, parsing alone (ast.parse) already refuses an unknown feature in the
// future imports at the start of a module; a misplaced future import is left to the
// compiler.
std::optional<ParseFailure> future_feature_error(std::string_view text, const tree::Module& module,
                                                 Grammar grammar) {
  if (grammar < Grammar::Py314) return std::nullopt;
  auto future = compile::check_future(module.body, grammar);
  if (future || future.error().message == "from __future__ imports must occur at the beginning of the file")
    return std::nullopt;
  // The error stands at the unknown name ("braces" for "not a chance").
  const compile::CompileError& e = future.error();
  std::string_view feature = "braces";
  if (e.message.starts_with("future feature ")) {
    feature = e.message;
    feature = feature.substr(15, feature.size() - 15 - std::string_view(" is not defined").size());
  }
  std::uint32_t line = e.line;
  std::uint32_t column = e.column;
  for (const tree::Stmt* s : module.body) {
    if (s->loc.line != e.line || s->loc.col + 1 != e.column || s->kind != tree::StmtKind::ImportFrom) continue;
    for (const tree::Alias* a : s->as<tree::ImportFrom>().names) {
      if (a->name.as_str() == feature) {
        auto tuple = compile::syntax_error_tuple(text, e.message, a->loc.line, a->loc.col, 0);
        line = tuple.line;
        column = tuple.offset;
        break;
      }
    }
    break;
  }
  return ParseFailure{line, column, e.message, e.too_deep};
}

}  // namespace

std::expected<std::string, ParseFailure> parse_text(std::string_view text, Grammar grammar,
                                                    bool locations) {
  std::expected<std::string, ParseFailure> result = std::unexpected(ParseFailure{});
  on_big_stack([&] {
    auto module = parser::parse(text, grammar);
    if (!module) {
      result = std::unexpected(parse_failure(text, module.error()));
    } else if (auto future = future_feature_error(text, **module, grammar)) {
      result = std::unexpected(std::move(*future));
    } else {
      result = locations ? node_locations(**module) : tree::dump_module(**module, grammar);
    }
  });
  return result;
}

std::optional<ParseFailure> compile_text(std::string_view text, Grammar grammar) {
  std::optional<ParseFailure> result;
  on_big_stack([&] {
    auto module = parser::parse(text, grammar);
    if (!module) {
      result = parse_failure(text, module.error());
    } else if (auto error = compile::check((*module)->body, grammar)) {
      auto tuple = compile::syntax_error_tuple(*error);
      result = ParseFailure{tuple.line, tuple.offset, error->message, error->too_deep};
    }
  });
  return result;
}

}  // namespace tw::cli
