#pragma once
// What the rules read about one file, computed once before they run: the definitions,
// every binding of a name with its scope and first position, how often each name is
// bound at module level, the module constants and the module's type aliases.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "text/source.h"
#include "tree/ast.h"

namespace tw::rules {

using text::SourceFile;

struct FunctionFact {
  const tree::FunctionDef* stmt = nullptr;
  bool in_class = false;  // a statement directly in a class body (a method)
};

enum class BindingKind : std::uint8_t { Function, Class, Parameter, Variable, Import, Handler };
enum class ScopeKind : std::uint8_t { Module, Class, Function, Lambda, Comprehension };

// One name bound in one scope, at its first binding in source order.
struct Binding {
  std::string_view name;      // borrowed from the tree
  std::string_view imported;  // an import's last dotted component, else empty
  std::size_t line = 0;       // reported position of the binding site
  std::size_t column = 0;
  // The assigned value: a single plain-name assignment target, an annotated plain name
  // (absent without a value), or an assignment expression; otherwise absent.
  const tree::Expr* value = nullptr;
  BindingKind kind = BindingKind::Variable;
  ScopeKind scope = ScopeKind::Module;
};

using NameCounts = std::unordered_map<std::string_view, std::size_t>;

struct Facts {
  std::vector<FunctionFact> functions;           // source order, outer before inner
  std::vector<const tree::ClassDef*> classes;    // source order, outer before inner
  std::vector<Binding> bindings;                 // by line, column, then name
  NameCounts module_bindings;                    // module-level bindings per name
  // Module-level names assigned once to an immutable literal, with their statement.
  std::unordered_map<std::string_view, const tree::Stmt*> constants;
  std::unordered_set<std::string_view> type_aliases;
};

// The definitions of `statements` and of every body nested in them; `in_class` says
// whether the statements are a class body.
void collect_definitions(const tree::Array<tree::Stmt*>& statements, bool in_class,
                         std::vector<FunctionFact>& functions, std::vector<const tree::ClassDef*>& classes);

// Every binding of every scope, sorted by line, column, then name.
std::vector<Binding> collect_bindings(const SourceFile& source, const tree::Array<tree::Stmt*>& statements);

// Module-level bindings per name: one per definition, assigned name and import, two
// per name of a `global` declaration anywhere.
NameCounts count_module_bindings(const tree::Array<tree::Stmt*>& statements);

// All facts, in the order they depend on one another.
Facts build_facts(const SourceFile& source, const tree::Array<tree::Stmt*>& statements);

}  // namespace tw::rules
