// Scope analysis: resolves every symbol of every block to CPython's scopes (local,
// explicit or implicit global, free, cell) and reports the errors about `global` and
// `nonlocal` declarations. Blocks are analysed depth-first from the module: a block's
// own names first, in recording order, then its children in opening order.
#include <string>

#include "compile/symtable.h"

namespace tw::compile {

namespace {

using NameSet = FastSet<SmallStr>;

class Analyzer {
 public:
  explicit Analyzer(SymbolTables& tables) : st_(tables), g_(tables.grammar) {}

  // `bound`: names bound in enclosing function scopes (null for the module);
  // `free`: receives the block's free names; `class_entry`: the class whose scope the
  // block can see, or -1.
  bool block(std::uint32_t index, NameSet* bound, NameSet& free, NameSet type_params, std::int32_t class_entry);

  std::optional<CompileError> error;

 private:
  bool name(Table& t, std::size_t i, std::vector<Scope>& scopes, NameSet* bound, NameSet& local, NameSet& free,
            NameSet& type_params, std::int32_t class_entry);
  bool directive_error(const Table& t, std::string_view pattern, const SmallStr& name);
  void inline_comprehension(Table& t, std::vector<Scope>& scopes, Table& comp, NameSet& comp_free,
                            NameSet& inlined_cells);
  bool free_in_any_child(const Table& t, const SmallStr& name) const;

  SymbolTables& st_;
  Grammar g_;
};

bool Analyzer::directive_error(const Table& t, std::string_view pattern, const SmallStr& name) {
  std::string message = fill(pattern, {name.as_str()});
  for (const Directive& d : t.directives) {
    if (d.name == name) {
      error = CompileError{std::move(message), d.line, d.column};
      return false;
    }
  }
  // Every declaration records a directive; a name without one cannot reach here.
  error = CompileError{std::move(message), t.line, 1};
  return false;
}

bool Analyzer::name(Table& t, std::size_t i, std::vector<Scope>& scopes, NameSet* bound, NameSet& local,
                    NameSet& free, NameSet& type_params, std::int32_t class_entry) {
  const SmallStr& n = t.symbols[i].name;
  SymbolFlags flags = t.symbols[i].flags;
  if (flags & sym::GLOBAL) {
    if (flags & sym::NONLOCAL) return directive_error(t, "name '{}' is nonlocal and global", n);
    scopes[i] = Scope::GlobalExplicit;
    if (bound) bound->erase(n);
    return true;
  }
  if (flags & sym::NONLOCAL) {
    if (!bound) return directive_error(t, "nonlocal declaration not allowed at module level", n);
    if (!bound->contains(n)) return directive_error(t, "no binding for nonlocal '{}' found", n);
    if (type_params.contains(n)) return directive_error(t, "nonlocal binding not allowed for type parameter '{}'", n);
    scopes[i] = Scope::Free;
    free.insert(n);
    return true;
  }
  if (flags & sym::BOUND) {
    scopes[i] = Scope::Local;
    local.insert(n);
    if (flags & sym::TYPE_PARAM)
      type_params.insert(n);
    else
      type_params.erase(n);
    return true;
  }
  // Annotation and type-parameter scopes inside a class see the class's own names.
  if (class_entry >= 0) {
    SymbolFlags class_flags = st_.tables[static_cast<std::size_t>(class_entry)].lookup(n);
    if (class_flags & sym::GLOBAL) {
      scopes[i] = Scope::GlobalExplicit;
      return true;
    }
    if ((class_flags & sym::BOUND) && !(class_flags & sym::NONLOCAL)) {
      scopes[i] = Scope::GlobalImplicit;
      return true;
    }
  }
  if (bound && bound->contains(n)) {
    scopes[i] = Scope::Free;
    free.insert(n);
    return true;
  }
  scopes[i] = Scope::GlobalImplicit;
  return true;
}

// The children of an inlined comprehension take its place among its parent's children,
// so the children searched here are those of `t` with inlined comprehensions replaced by
// their own children.
bool Analyzer::free_in_any_child(const Table& t, const SmallStr& name) const {
  for (std::uint32_t c : t.children) {
    const Table& child = st_.tables[c];
    if (child.inlined_comprehension() && !t.can_see_class_scope) {
      if (free_in_any_child(child, name)) return true;
    } else if (scope_of(child.lookup(name)) == Scope::Free) {
      return true;
    }
  }
  return false;
}

// A list, set or dictionary comprehension runs in its parent's frame: its names that the
// parent lacks become the parent's, with the scope they have in the comprehension.
void Analyzer::inline_comprehension(Table& t, std::vector<Scope>& scopes, Table& comp, NameSet& comp_free,
                                    NameSet& inlined_cells) {
  for (Symbol& s : comp.symbols) {
    if (s.flags & sym::PARAM) continue;  // the hidden iterator `.0`
    Scope scope = scope_of(s.flags);
    SymbolFlags only = s.flags & ((SymbolFlags(1) << sym::SCOPE_SHIFT) - 1);
    if (scope == Scope::Cell || (only & sym::COMP_CELL)) inlined_cells.insert(s.name);
    std::int32_t existing = t.find(s.name);
    // A class never passes `__class__` on as a free name.
    if (scope == Scope::Free && t.kind == BlockKind::Class && s.name == "__class__") {
      scope = Scope::GlobalImplicit;
      comp_free.erase(s.name);
      s.flags = with_scope(s.flags, scope);
    }
    if (existing < 0) {
      t.append(s.name, only);
      scopes.push_back(scope);
    } else if ((t.symbols[static_cast<std::size_t>(existing)].flags & sym::BOUND) &&
               !free_in_any_child(comp, s.name) && t.kind != BlockKind::Class) {
      // Free in the comprehension but local here: simply local now.
      comp_free.erase(s.name);
    }
  }
}

bool Analyzer::block(std::uint32_t index, NameSet* bound, NameSet& free, NameSet type_params,
                     std::int32_t class_entry) {
  Table& t = st_.tables[index];
  bool is_class = t.kind == BlockKind::Class;
  bool function_like = t.function_like(g_);
  std::vector<Scope> scopes(t.symbols.size(), Scope::None);
  NameSet local, newbound, newfree, inlined_cells;
  if (is_class && bound) newbound = *bound;

  for (std::size_t i = 0, n = t.symbols.size(); i < n; ++i)
    if (!name(t, i, scopes, bound, local, free, type_params, class_entry)) return false;

  if (function_like) {
    newbound.insert(local.begin(), local.end());
    if (bound) newbound.insert(bound->begin(), bound->end());
  } else if (is_class) {
    newbound.emplace("__class__");
    newbound.emplace("__classdict__");
    if (g_ >= Grammar::Py314) newbound.emplace("__conditional_annotations__");
  }

  for (std::size_t k = 0; k < t.children.size(); ++k) {
    std::uint32_t child = t.children[k];
    Table& c = st_.tables[child];
    std::int32_t child_class = -1;
    if (c.can_see_class_scope) child_class = is_class ? static_cast<std::int32_t>(index) : class_entry;
    NameSet child_bound = newbound;
    NameSet child_free;
    if (!block(child, &child_bound, child_free, type_params, child_class)) return false;
    if (c.inlined_comprehension() && !t.can_see_class_scope)
      inline_comprehension(t, scopes, c, child_free, inlined_cells);
    newfree.insert(child_free.begin(), child_free.end());
  }

  if (function_like) {
    // A local that a child uses as a free name lives in a cell.
    for (std::size_t i = 0; i < t.symbols.size(); ++i) {
      if (scopes[i] != Scope::Local) continue;
      const SmallStr& n = t.symbols[i].name;
      if (!newfree.contains(n) && !inlined_cells.contains(n)) continue;
      scopes[i] = Scope::Cell;
      newfree.erase(n);
    }
  } else if (is_class) {
    // The class provides these implicitly.
    newfree.erase(SmallStr("__class__"));
    newfree.erase(SmallStr("__classdict__"));
    if (g_ >= Grammar::Py314) newfree.erase(SmallStr("__conditional_annotations__"));
  }

  bool sees_class = is_class || t.can_see_class_scope;
  for (std::size_t i = 0; i < t.symbols.size(); ++i) {
    Symbol& s = t.symbols[i];
    s.flags = with_scope(s.flags, scopes[i]);
    if (inlined_cells.contains(s.name)) s.flags |= sym::COMP_CELL;
  }
  // Free names of the children pass through this block to the scope that binds them.
  for (const SmallStr& n : newfree) {
    std::int32_t at = t.find(n);
    if (at >= 0) {
      Symbol& s = t.symbols[static_cast<std::size_t>(at)];
      if (sees_class) s.flags |= sym::FREE_CLASS;
      continue;
    }
    if (bound && !bound->contains(n)) continue;
    t.append(n, with_scope(0, Scope::Free));
  }
  free.insert(newfree.begin(), newfree.end());
  return true;
}

}  // namespace

std::optional<CompileError> analyze_tables(SymbolTables& tables) {
  if (tables.tables.empty()) return std::nullopt;
  Analyzer a(tables);
  NameSet free;
  if (!a.block(0, nullptr, free, NameSet{}, -1)) return std::move(a.error);
  return std::nullopt;
}

}  // namespace tw::compile
