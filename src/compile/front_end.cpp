#include "compile/front_end.h"

#include <utility>

#include "compile/compile.h"

namespace tw::compile {

namespace {

Refusal parse_refusal(std::string_view text, const parser::ParseError& e) {
  SyntaxErrorTuple t = syntax_error_tuple(text, e.message, e.line, e.column, e.offset);
  // An error at a token CPython gives no column (a dedent before the end of the text,
  // the end marker): at the tokenizer's column without the usual +1, or at 0.
  if (e.no_column == parser::ParseError::NoColumn::Zero) t.offset = 0;
  if (e.no_column == parser::ParseError::NoColumn::Column && t.offset > 0) t.offset -= 1;
  return Refusal{t.line, t.offset, std::move(t.message), e.too_deep};
}

Refusal compile_refusal(const CompileError& e) {
  SyntaxErrorTuple t = syntax_error_tuple(e);
  return Refusal{t.line, t.offset, std::move(t.message), e.too_deep};
}

// From 3.14 on, parsing alone (ast.parse) already refuses an unknown feature in the
// future imports at the start of a module, standing at the unknown name ("braces" for
// "not a chance"); a misplaced future import is left to the compiler.
std::optional<Refusal> parse_future_error(std::string_view text, const tree::Module& module, Grammar grammar) {
  if (grammar < Grammar::Py314) return std::nullopt;
  auto future = check_future(module.body, grammar);
  if (future || future.error().message == "from __future__ imports must occur at the beginning of the file")
    return std::nullopt;
  const CompileError& e = future.error();
  std::string_view feature = "braces";
  if (e.message.starts_with("future feature ")) {
    feature = e.message;
    feature = feature.substr(15, feature.size() - 15 - std::string_view(" is not defined").size());
  }
  Refusal refusal{e.line, e.column, e.message, e.too_deep};
  for (const tree::Stmt* s : module.body) {
    if (s->loc.line != e.line || s->loc.col + 1 != e.column || s->kind != tree::StmtKind::ImportFrom) continue;
    for (const tree::Alias* a : s->as<tree::ImportFrom>().names) {
      if (a->name.as_str() == feature) {
        SyntaxErrorTuple t = syntax_error_tuple(text, e.message, a->loc.line, a->loc.col, 0);
        refusal.line = t.line;
        refusal.offset = t.offset;
        break;
      }
    }
    break;
  }
  return refusal;
}

// symtable.symtable(): the future imports, then the symbol table and its analysis.
// Before 3.14 it lets a future import on the line that ended the prologue pass
// (compile() refuses it later).
std::expected<SymbolTables, CompileError> symtable_tables(const tree::Array<tree::Stmt*>& body, Grammar grammar) {
  auto future_line = check_future(body, grammar);
  bool late = !future_line && future_line.error().message.starts_with("from __future__ imports");
  if (!future_line && !(late && grammar < Grammar::Py314)) return std::unexpected(future_line.error());
  auto tables = visit_module(body, future_annotations(body, grammar), future_line.value_or(0), grammar);
  if (!tables) return tables;
  if (auto e = analyze_tables(*tables)) return std::unexpected(std::move(*e));
  return tables;
}

}  // namespace

std::expected<FrontEnd, Refusal> front_end(std::string_view text, Grammar grammar, Stage stage, Keep keep) {
  if (text.find('\0') != std::string_view::npos) {
    Refusal nul{0, 0, std::string(NUL_MESSAGE)};
    nul.nul = true;
    return std::unexpected(std::move(nul));
  }
  FrontEnd out;
  if (keep.tokens) {
    auto parsed = parser::parse_with_tokens(text, grammar);
    if (!parsed) return std::unexpected(parse_refusal(text, parsed.error()));
    out.module = std::move(parsed->module);
    out.comments = std::move(parsed->comments);
    out.tokens = std::move(parsed->tokens);
  } else if (keep.comments) {
    auto parsed = parser::parse_with_comments(text, grammar);
    if (!parsed) return std::unexpected(parse_refusal(text, parsed.error()));
    out.module = std::move(parsed->module);
    out.comments = std::move(parsed->comments);
  } else {
    auto parsed = parser::parse(text, grammar);
    if (!parsed) return std::unexpected(parse_refusal(text, parsed.error()));
    out.module = std::move(*parsed);
  }
  const auto& body = out.module->body;
  switch (stage) {
    case Stage::Parse:
      if (auto future = parse_future_error(text, *out.module, grammar)) return std::unexpected(std::move(*future));
      break;
    case Stage::Compile:
      if (keep.symbol_tables) {
        auto tables = check_keeping_tables(body, grammar);
        if (!tables) return std::unexpected(compile_refusal(tables.error()));
        out.tables = std::move(*tables);
      } else if (auto error = check(body, grammar)) {
        return std::unexpected(compile_refusal(*error));
      }
      break;
    case Stage::Symtable: {
      auto tables = symtable_tables(body, grammar);
      if (!tables) return std::unexpected(compile_refusal(tables.error()));
      if (keep.symbol_tables) out.tables = std::move(*tables);
      break;
    }
  }
  return out;
}

}  // namespace tw::compile
