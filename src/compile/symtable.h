#pragma once
// The symbol table: one block per scope (module, class, function, lambda, comprehension,
// and the annotation and type-parameter scopes of the 3.12-3.14 grammars), the use of
// every name in every block, the errors CPython's symbol table raises while building it,
// and the scope analysis (`analyze_tables`) that resolves every name to CPython's scopes
// and reports the errors about `global` and `nonlocal`.
//
// The compile check builds the tables, analyses them only when a directive exists, and
// drops them; the lint path keeps the analysed tables for its binding checks.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "compile/compile_error.h"
#include "compile/names.h"
#include "support/grammar.h"
#include "tree/ast.h"
#include "tree/fast_hash.h"
#include "tree/small_str.h"

namespace tw::compile {

enum class BlockKind : std::uint8_t {
  Function = 0,  // also lambdas and comprehensions
  Class = 1,
  Module = 2,
  Annotation = 3,
  TypeVariable = 4,    // one type parameter's bound, constraints or default
  TypeAlias = 5,
  TypeParameters = 6,  // the scope holding a generic's type parameters
};

enum class ComprehensionKind : std::uint8_t { None, List, Set, Dict, Generator };

// Per name per block: how the name is used (low bits) and, after `analyze_tables`, its
// scope (bits 12-15).
using SymbolFlags = std::uint32_t;
namespace sym {
inline constexpr SymbolFlags GLOBAL = 1;
inline constexpr SymbolFlags LOCAL = 2;
inline constexpr SymbolFlags PARAM = 4;
inline constexpr SymbolFlags NONLOCAL = 8;
inline constexpr SymbolFlags USE = 16;
// A class-level binding that a method also uses as a free variable.
inline constexpr SymbolFlags FREE_CLASS = 64;
inline constexpr SymbolFlags IMPORT = 128;
inline constexpr SymbolFlags ANNOTATED = 256;
inline constexpr SymbolFlags COMP_ITER = 512;
inline constexpr SymbolFlags TYPE_PARAM = 1024;
// A cell inside an inlined comprehension, carried by the enclosing block's entry.
inline constexpr SymbolFlags COMP_CELL = 2048;
inline constexpr SymbolFlags BOUND = LOCAL | PARAM | IMPORT;
inline constexpr unsigned SCOPE_SHIFT = 12;
inline constexpr SymbolFlags SCOPE_MASK = 0xF;
}  // namespace sym

enum class Scope : std::uint8_t {
  None = 0,  // not analysed
  Local = 1,
  GlobalExplicit = 2,
  GlobalImplicit = 3,
  Free = 4,
  Cell = 5,
};

constexpr Scope scope_of(SymbolFlags flags) {
  return static_cast<Scope>((flags >> sym::SCOPE_SHIFT) & sym::SCOPE_MASK);
}
constexpr SymbolFlags with_scope(SymbolFlags flags, Scope scope) {
  return (flags & ~(sym::SCOPE_MASK << sym::SCOPE_SHIFT)) | (SymbolFlags(scope) << sym::SCOPE_SHIFT);
}

struct Symbol {
  SmallStr name;  // mangled
  SymbolFlags flags;
  std::uint32_t id = 0;  // the name's number during `analyze_tables`
};

// A `global`/`nonlocal` name or a walrus target bound outside its comprehension; the
// analysis places its errors here. `column` is the byte column plus 1.
struct Directive {
  SmallStr name;  // mangled
  std::uint32_t line;
  std::uint32_t column;
};

struct Table {
  BlockKind kind = BlockKind::Module;
  SmallStr name;
  std::uint32_t line = 0;
  // The node that opened the block (a statement, an expression, the annotation or the
  // type-parameter list), for passes that map tree nodes to their blocks.
  const void* node = nullptr;

  std::vector<Symbol> symbols;      // in order of first recording
  std::vector<std::uint32_t> children;  // indexes of the blocks opened directly inside
  std::vector<Directive> directives;

  // State of the builder.
  ComprehensionKind comprehension = ComprehensionKind::None;
  bool comp_target = false;           // a comprehension target is being visited
  std::uint32_t comp_iter_depth = 0;  // inside a comprehension's iterable expression
  bool can_see_class_scope = false;
  bool is_async = false;              // async def, or a comprehension that awaits
  bool in_conditional_block = false;
  bool has_conditional_annotations = false;
  bool in_unevaluated_annotation = false;
  std::string_view scope_info;        // TypeVariable blocks: "a TypeVar bound", ...
  std::int32_t annotation_block = -1; // the block's shared annotation block (3.14)

  bool function_like(Grammar g) const {
    return kind == BlockKind::Function || kind == BlockKind::TypeVariable || kind == BlockKind::TypeAlias ||
           kind == BlockKind::TypeParameters || (kind == BlockKind::Annotation && g >= Grammar::Py314);
  }
  // List, set and dictionary comprehensions run inside the code of their parent.
  bool inlined_comprehension() const {
    return comprehension != ComprehensionKind::None && comprehension != ComprehensionKind::Generator;
  }

  // The flags of a (mangled) name, 0 when absent.
  SymbolFlags lookup(std::string_view name) const;
  // The position of a name in `symbols`, or -1.
  std::int32_t find(std::string_view name) const;
  // Appends a new name (which must be absent) and returns its position.
  std::uint32_t append(SmallStr name, SymbolFlags flags);

 private:
  // Lookup is a scan over the first names; the 9th name builds a hash index: open
  // addressing with linear probing in one flat array (no allocation per name), each
  // slot the name's hash in the high half and its position + 1 in the low half (0 is
  // an empty slot). The array is kept at most half full.
  static constexpr std::size_t INDEX_FROM = 9;
  std::vector<std::uint64_t> index_;
  void rebuild_index(std::size_t slots);
  void index_insert(std::uint64_t hash, std::uint32_t position);
};

struct SymbolTables {
  std::vector<Table> tables;  // index 0 is the module
  Grammar grammar = Grammar::Py312;

  const Table& module() const { return tables.front(); }
  bool has_directives() const;
};

// `__x` in class `_Foo` is `_Foo__x`; unchanged outside classes, for dunder names, dotted
// names and class names made only of underscores.
SmallStr mangle(const std::optional<SmallStr>& private_name, const SmallStr& name);
// Whether `mangle` changes the name, for a name in class `private_name` that starts
// with two underscores.
bool is_mangled_private(const SmallStr& private_name, std::string_view name);
// Whether `mangle` changes the name (most names are outside classes or start otherwise).
inline bool is_mangled(const std::optional<SmallStr>& private_name, std::string_view name) {
  return private_name && name.starts_with("__") && is_mangled_private(*private_name, name);
}

// Builds the tables of a module (first error wins). `future_line` is the line of the
// last `from __future__` import of the module's prologue (0 when there is none).
std::expected<SymbolTables, CompileError> visit_module(const Array<Stmt*>& body, bool future_annotations,
                                                       std::uint32_t future_line, Grammar grammar);

// Resolves every symbol's scope; reports the errors about global and nonlocal names.
std::optional<CompileError> analyze_tables(SymbolTables& tables);

}  // namespace tw::compile
