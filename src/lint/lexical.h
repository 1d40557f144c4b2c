#pragma once
// Lexical binding analysis: for every name a module reads, the binding it resolves to
// under Python's scoping rules, and for every import whether anything reads it. Works
// from the tree and the analysed symbol tables only; it never runs code. The lint
// road files TC201 (a read with no binding) and TC202 (an import nothing reads) from
// the report; the E721 check asks it whether a name read at a position is a builtin.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <optional>
#include <unordered_map>
#include <vector>

#include "compile/symtable.h"
#include "text/source.h"
#include "text/word_chars.h"
#include "tree/ast.h"

namespace tw::lint {

inline constexpr std::string_view LEXICAL_NOTE =
    "Lexical bindings do not prove initialization, branch reachability, exception cleanup, deletion effects or "
    "call-time availability.";

enum class ReadStatus : std::uint8_t {
  Comprehension,      // bound by a `for` target of an enclosing comprehension
  Local,              // bound in the block of the read
  Closure,            // a free variable bound in an enclosing function block
  ImplicitClass,      // `__class__` without an explicit binding (the method's class cell)
  Module,             // bound at module level
  BuiltinOrImplicit,  // a builtin name or a name every module has
  Unresolved,
};

// "comprehension", "local", "closure", "implicit_class", "module",
// "builtin_or_implicit", "unresolved".
std::string_view status_text(ReadStatus status);

struct Read {
  tree::SmallStr name;  // as written (resolution uses the mangled form)
  ReadStatus status = ReadStatus::Unresolved;
  std::size_t line = 0;    // reported position of the Name: 1-based line
  std::size_t column = 0;  // and 1-based character column
  std::uint32_t scope = 0;  // index into LexicalReport::scopes
  bool in_annotation = false;
};

struct ImportRecord {
  tree::SmallStr name;  // the bound name
  std::size_t line = 0;
  std::size_t column = 0;
  bool read = false;  // some read resolves to it, or its block uses the name
  bool kept = false;  // an explicit re-export, a mentioned word, or bound otherwise too
};

struct ScopeRecord {
  tree::SmallStr name;
  std::vector<tree::SmallStr> symbols;  // sorted by byte order
  std::string_view kind;             // "function", "class", "module", "annotation", ...
  std::uint32_t parent = 0;          // index into LexicalReport::scopes (the module: itself)
  std::uint32_t line = 0;
};

struct LexicalReport {
  std::vector<std::string> notes;  // LEXICAL_NOTE, the limits (sorted), a walk failure
  std::vector<Read> reads;         // in walk order
  std::vector<ImportRecord> imports;
  std::vector<ScopeRecord> scopes;  // in entering order
  bool complete = false;            // no limit found and the walk succeeded
};

// The report of a module. With `keep_going` off (the lint road) a module with any
// limit (a type-parameter scope, a wildcard import, a read of exec, eval, vars, locals
// or globals) gets an empty report; with it on the walk runs anyway. With
// `findings_only` (what the lint road's findings read: the reads and the imports) the
// report has no scope records and no limit messages.
LexicalReport analyze_with(const tree::Array<tree::Stmt*>& body, const text::SourceFile& source,
                           std::span<const text::CommentRange> comments, const compile::SymbolTables& tables,
                           bool keep_going, bool findings_only = false);

// The status of the read of the Name that starts at this reported position (1-based
// line and character column), for checks that look at one name (E721); nullopt when
// the report has no read there.
using ReadIndex = std::unordered_map<std::uint64_t, ReadStatus>;
ReadIndex index_reads(const LexicalReport& report);
std::optional<ReadStatus> status_at(const ReadIndex& index, std::size_t line, std::size_t column);

// A symbol of `block` with LOCAL, PARAM or IMPORT, or a child block (a def or class)
// of that name.
bool symbol_is_bound(const compile::SymbolTables& tables, std::uint32_t block, std::string_view name);

// The words of a text: maximal runs of word characters (ASCII letters, digits, "_",
// and the non-ASCII characters for which Python 3.12's str.isalnum() holds).
void split_words(std::string_view text, std::vector<std::string_view>& out);
using text::is_word_char;

// The names of Python 3.12's builtins module, and the names every module has.
bool is_builtin_name(std::string_view name);
bool is_implicit_module_name(std::string_view name);

}  // namespace tw::lint
