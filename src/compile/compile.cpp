// The compile check's driver in CPython's order (future imports, symbol table, scope
// analysis, code generator), the future-import prologue, and syntax-error tuples.
#include "compile/compile.h"

#include <algorithm>
#include <utility>

#include "compile/compile_codegen.h"

namespace tw::compile {

namespace {

constexpr std::string_view KNOWN_FEATURES[] = {
    "nested_scopes",  "generators",       "division",       "absolute_import", "with_statement",
    "print_function", "unicode_literals", "barry_as_FLUFL", "generator_stop",  "annotations",
};

bool is_docstring(const Stmt& s) {
  const ExprStmt* e = s.dyn<ExprStmt>();
  if (!e) return false;
  const ConstantExpr* c = e->value->dyn<ConstantExpr>();
  return c && c->value.is(ConstantKind::Str);
}

bool is_future_import(const Stmt& s, Grammar grammar) {
  const ImportFrom* n = s.dyn<ImportFrom>();
  // 3.12 also takes a relative `from .__future__ import` for one.
  return n && n->module && *n->module == "__future__" && (n->level == 0 || grammar == Grammar::Py312);
}

// Walks the prologue: a docstring, then `from __future__` imports. `visit` sees each
// future import with whether it comes after the prologue ended (on the line where it
// ended); it returns false to stop.
template <class F>
void scan_prologue(const Array<Stmt*>& body, Grammar grammar, F&& visit) {
  bool ended = false;
  std::uint32_t previous_line = 0;
  for (std::uint32_t i = 0; i < body.size(); ++i) {
    const Stmt& s = *body[i];
    if (ended && s.loc.line > previous_line) return;
    previous_line = s.loc.line;
    if (i == 0 && is_docstring(s)) continue;
    if (!is_future_import(s, grammar)) {
      ended = true;
      continue;
    }
    if (!visit(s.as<ImportFrom>(), ended)) return;
  }
}

}  // namespace

std::expected<std::uint32_t, CompileError> check_future(const Array<Stmt*>& body, Grammar grammar) {
  std::uint32_t future_line = 0;
  std::optional<CompileError> error;
  scan_prologue(body, grammar, [&](const ImportFrom& n, bool late) {
    auto at = [&](std::string message) {
      error = CompileError{std::move(message), n.loc.line, n.loc.col + 1};
      return false;
    };
    if (late) return at("from __future__ imports must occur at the beginning of the file");
    for (const Alias* a : n.names) {
      std::string_view name = a->name;
      if (name == "braces") return at("not a chance");
      if (std::find(std::begin(KNOWN_FEATURES), std::end(KNOWN_FEATURES), name) == std::end(KNOWN_FEATURES))
        return at(fill("future feature {} is not defined", {name}));
    }
    future_line = n.loc.line;
    return true;
  });
  if (error) return std::unexpected(std::move(*error));
  return future_line;
}

bool future_annotations(const Array<Stmt*>& body, Grammar grammar) {
  bool found = false;
  scan_prologue(body, grammar, [&](const ImportFrom& n, bool late) {
    if (late) return false;
    for (const Alias* a : n.names) found |= a->name == "annotations";
    return true;
  });
  return found;
}

std::optional<CompileError> check_codegen(const Array<Stmt*>& body, std::uint32_t future_line,
                                          bool future_annotations, Grammar grammar) {
  Codegen codegen(future_line, future_annotations, grammar);
  if (!codegen.statements(body)) return std::move(codegen.error);
  return std::nullopt;
}

namespace {

std::expected<SymbolTables, CompileError> run_check(const Array<Stmt*>& body, Grammar grammar, bool always_analyze) {
  auto future_line = check_future(body, grammar);
  if (!future_line) return std::unexpected(std::move(future_line.error()));
  bool annotations = future_annotations(body, grammar);
  auto tables = visit_module(body, annotations, *future_line, grammar);
  if (!tables) return tables;
  if (always_analyze || tables->has_directives())
    if (auto e = analyze_tables(*tables)) return std::unexpected(std::move(*e));
  if (auto e = check_codegen(body, *future_line, annotations, grammar)) return std::unexpected(std::move(*e));
  return tables;
}

}  // namespace

std::optional<CompileError> check(const Array<Stmt*>& body, Grammar grammar) {
  auto result = run_check(body, grammar, false);
  if (!result) return std::move(result.error());
  return std::nullopt;
}

std::expected<SymbolTables, CompileError> check_keeping_tables(const Array<Stmt*>& body, Grammar grammar) {
  return run_check(body, grammar, true);
}

SyntaxErrorTuple syntax_error_tuple(std::string_view text, std::string_view message, std::uint32_t line,
                                    std::uint32_t column, std::uint32_t offset) {
  SyntaxErrorTuple out{line, 1, std::string(message)};
  if (offset != 0) {
    out.offset = offset;
    return out;
  }
  // Lines end at "\n", "\r\n" or a lone "\r", as CPython's compile() reads them (it
  // translates every line ending into "\n" before tokenizing).
  auto line_end = [&](std::size_t from) { return text.find_first_of("\r\n", from); };
  auto next_line = [&](std::size_t eol) {
    return eol + (text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n' ? 2 : 1);
  };
  std::size_t start = 0;
  for (std::uint32_t l = 1; l < line; ++l) {
    std::size_t eol = line_end(start);
    if (eol == std::string_view::npos) return out;
    start = next_line(eol);
  }
  if (start >= text.size()) return out;
  std::size_t eol = line_end(start);
  std::string_view line_text = text.substr(start, eol == std::string_view::npos ? std::string_view::npos : eol - start + 1);
  std::size_t col = std::min<std::size_t>(column, line_text.size());
  auto characters = [](std::string_view bytes) {
    std::uint32_t n = 0;
    for (unsigned char c : bytes) n += (c & 0xc0) != 0x80;
    return n;
  };
  bool inside_character = col < line_text.size() && (static_cast<unsigned char>(line_text[col]) & 0xc0) == 0x80;
  out.offset = (inside_character ? characters(line_text) : characters(line_text.substr(0, col))) + 1;
  return out;
}

SyntaxErrorTuple syntax_error_tuple(const CompileError& error) { return {error.line, error.column, error.message}; }

}  // namespace tw::compile
