#pragma once
// The one entry to the front end: decoded text and a grammar in, the parsed module
// (with what the caller asked to keep) or CPython's refusal out. Every caller goes
// through here, so that what CPython does between its stages (where it places an
// error, what ast.parse already refuses, the NUL check) is known in one place.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/symtable.h"
#include "lexer/token.h"
#include "parser/parse.h"
#include "support/grammar.h"

namespace tw::compile {

// Which of CPython's entries the answer imitates.
enum class Stage : std::uint8_t {
  Parse,     // ast.parse: the parser, and from 3.14 the future features
  Compile,   // compile(..., "exec"): the parser and every compile check
  Symtable,  // symtable.symtable(): the parser, the future imports, the symbol table
};

struct Keep {
  bool comments = false;       // the byte range of every comment
  bool symbol_tables = false;  // the analysed symbol tables (Compile and Symtable only)
  bool tokens = false;         // every token (comments and line breaks too); implies comments
};

struct FrontEnd {
  parser::ModulePtr module;
  std::vector<parser::Span> comments;  // when kept, in source order
  std::optional<SymbolTables> tables;  // when kept
  std::vector<lexer::TokenSpan> tokens;  // when kept, in source order
};

inline constexpr std::string_view NUL_MESSAGE = "source code string cannot contain null bytes";

// CPython's SyntaxError for a refused text.
struct Refusal {
  std::uint32_t line = 0;    // 0: CPython has no position (it says line -1 / None)
  std::uint32_t offset = 0;  // 1-based, in characters; 0 where CPython says 0
  std::string message;
  // Not CPython's answer but ours: the text nests deeper (or is larger) than the front
  // end follows, and only CPython itself can word its own refusal.
  bool declined = false;
  bool nul = false;  // the text holds a NUL character (no position)
};

// Runs on the caller's thread: give it a large stack (support/stack.h).
std::expected<FrontEnd, Refusal> front_end(std::string_view text, Grammar grammar, Stage stage,
                                           Keep keep = {});

}  // namespace tw::compile
