#pragma once
// The compile check: everything CPython's compiler refuses in a module that parses, in
// CPython's order (future imports, the symbol table and its analysis, then the
// code-generator walk), and `syntax_error_tuple`, CPython's (line, offset, message)
// view of a parser or compile error.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "compile/compile_error.h"
#include "compile/symtable.h"
#include "support/grammar.h"
#include "tree/ast.h"

namespace tw::compile {

// Checks a parsed module; the first error found, or nothing.
std::optional<CompileError> check(const Array<Stmt*>& body, Grammar grammar);

// The same check for a caller that needs the symbol tables afterwards: the tables are
// always analysed (also without directives) and returned.
std::expected<SymbolTables, CompileError> check_keeping_tables(const Array<Stmt*>& body, Grammar grammar);

// The leading `from __future__` imports: the line of the last accepted one (0 when
// there is none), or the error of a misplaced import or an unknown feature.
std::expected<std::uint32_t, CompileError> check_future(const Array<Stmt*>& body, Grammar grammar);

// True when a `from __future__ import` at the start of the module names `annotations`.
bool future_annotations(const Array<Stmt*>& body, Grammar grammar);

// The code-generator walk alone (after the symbol table has accepted the module).
std::optional<CompileError> check_codegen(const Array<Stmt*>& body, std::uint32_t future_line,
                                          bool future_annotations, Grammar grammar);

// CPython's SyntaxError fields: line, offset (1-based, in characters for parser errors)
// and message.
struct SyntaxErrorTuple {
  std::uint32_t line;
  std::uint32_t offset;
  std::string message;

  friend bool operator==(const SyntaxErrorTuple&, const SyntaxErrorTuple&) = default;
};

// A parser error at byte `column` of `line`, or with an `offset` already counted in
// characters by the tokenizer (non-zero), as CPython would report it for `text`.
SyntaxErrorTuple syntax_error_tuple(std::string_view text, std::string_view message, std::uint32_t line,
                                    std::uint32_t column, std::uint32_t offset);

// A compile error keeps its byte column: CPython's compiler reports the same.
SyntaxErrorTuple syntax_error_tuple(const CompileError& error);

}  // namespace tw::compile
