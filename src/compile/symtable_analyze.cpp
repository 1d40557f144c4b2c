// Scope analysis: resolves every symbol of every block to CPython's scopes (local,
// explicit or implicit global, free, cell) and reports the errors about `global` and
// `nonlocal` declarations. Blocks are analysed depth-first from the module: a block's
// own names first, in recording order, then its children in opening order.
#include <algorithm>
#include <bit>
#include <iterator>
#include <string>

#include "compile/symtable.h"
#include "tree/name_hash.h"

namespace tw::compile {

namespace {

using tree::name_hash;

// The names of one file's tables, each hashed once, numbered in order of first sight:
// the analysis works on these numbers. Open addressing with linear probing in one flat
// array, each slot the name's hash in the high half and its id + 1 in the low half (0 is
// an empty slot), kept at most half full.
class Names {
 public:
  // Room for `expected` names without growing.
  explicit Names(std::size_t expected) {
    text_.reserve(expected);
    slots_.assign(std::bit_ceil(std::max<std::size_t>(2 * expected + 2, 64)), 0);
  }
  std::uint32_t intern(std::string_view name);
  const SmallStr& text(std::uint32_t id) const { return text_[id]; }

 private:
  std::vector<SmallStr> text_;
  std::vector<std::uint64_t> slots_;
};

std::uint32_t Names::intern(std::string_view name) {
  if (text_.size() * 2 >= slots_.size()) {
    // Grow and re-place every name.
    std::size_t size = slots_.size() * 2;
    slots_.assign(size, 0);
    for (std::uint32_t id = 0; id < text_.size(); ++id) {
      const std::uint64_t high = name_hash(text_[id]) >> 32;
      std::size_t i = high & (size - 1);
      while (slots_[i] != 0) i = (i + 1) & (size - 1);
      slots_[i] = (high << 32) | (std::uint64_t{id} + 1);
    }
  }
  const std::uint64_t high = name_hash(name) >> 32;
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = high & mask;
  for (;; i = (i + 1) & mask) {
    std::uint64_t slot = slots_[i];
    if (slot == 0) break;
    auto id = static_cast<std::uint32_t>(slot) - 1;
    if ((slot >> 32) == high && text_[id] == name) return id;
  }
  auto id = static_cast<std::uint32_t>(text_.size());
  text_.push_back(SmallStr(name));
  slots_[i] = (high << 32) | (std::uint64_t{id} + 1);
  return id;
}

// A set of name ids: sorted and unique, except where a block gathers ids into it and
// `settle` sorts them once. The sets hold what CPython's analysis keeps in its sets:
// most are empty or small, and every operation costs in proportion to their sizes.
using Ids = std::vector<std::uint32_t>;

void settle(Ids& s) {
  std::sort(s.begin(), s.end());
  s.erase(std::unique(s.begin(), s.end()), s.end());
}
bool has(const Ids& s, std::uint32_t id) { return std::binary_search(s.begin(), s.end(), id); }
void add(Ids& s, std::uint32_t id) {
  auto at = std::lower_bound(s.begin(), s.end(), id);
  if (at == s.end() || *at != id) s.insert(at, id);
}
void drop(Ids& s, std::uint32_t id) {
  auto at = std::lower_bound(s.begin(), s.end(), id);
  if (at != s.end() && *at == id) s.erase(at);
}
// Removes the ids of `gone` (gathered unsorted) from `s` in one pass: many single drops
// from a large set would cost its size each.
void drop_all(Ids& s, Ids& gone) {
  if (gone.empty()) return;
  settle(gone);
  Ids kept;
  kept.reserve(s.size());
  std::set_difference(s.begin(), s.end(), gone.begin(), gone.end(), std::back_inserter(kept));
  s.swap(kept);
}

std::size_t symbol_count(const SymbolTables& tables) {
  std::size_t n = 0;
  for (const Table& t : tables.tables) n += t.symbols.size();
  return n;
}

class Analyzer {
 public:
  explicit Analyzer(SymbolTables& tables) : st_(tables), g_(tables.grammar), names_(symbol_count(tables) + 3) {
    for (Table& t : tables.tables)
      for (Symbol& s : t.symbols) s.id = names_.intern(s.name);
    class_ = names_.intern("__class__");
    classdict_ = names_.intern("__classdict__");
    conditional_ = names_.intern("__conditional_annotations__");
  }

  // `bound`: names bound in enclosing function scopes (null for the module);
  // `free`: receives the block's free names; `class_entry`: the class whose scope the
  // block can see, or -1.
  bool block(std::uint32_t index, Ids* bound, Ids& free, Ids type_params, std::int32_t class_entry);

  std::optional<CompileError> error;

 private:
  bool name(Table& t, std::size_t i, std::vector<Scope>& scopes, Ids* bound, Ids& unbound, Ids& local, Ids& free,
            Ids& type_params, std::int32_t class_entry);
  bool directive_error(const Table& t, std::string_view pattern, const SmallStr& name);
  void inline_comprehension(Table& t, std::vector<Scope>& scopes, Table& comp, Ids& comp_free, Ids& inlined_cells);
  bool free_in_any_child(const Table& t, std::string_view name) const;
  // Appends a name that the analysis found to a block.
  void append(Table& t, std::uint32_t id, SymbolFlags flags) { t.symbols[t.append(names_.text(id), flags)].id = id; }

  SymbolTables& st_;
  Grammar g_;
  Names names_;
  // The names a class provides implicitly.
  std::uint32_t class_, classdict_, conditional_;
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

// `unbound` gathers the names that a `global` takes out of `bound` (each name is one
// symbol of the block, so no later name of the block looks for one of them).
bool Analyzer::name(Table& t, std::size_t i, std::vector<Scope>& scopes, Ids* bound, Ids& unbound, Ids& local,
                    Ids& free, Ids& type_params, std::int32_t class_entry) {
  const SmallStr& n = t.symbols[i].name;
  const std::uint32_t id = t.symbols[i].id;
  SymbolFlags flags = t.symbols[i].flags;
  if (flags & sym::GLOBAL) {
    if (flags & sym::NONLOCAL) return directive_error(t, "name '{}' is nonlocal and global", n);
    scopes[i] = Scope::GlobalExplicit;
    if (bound) unbound.push_back(id);
    return true;
  }
  if (flags & sym::NONLOCAL) {
    if (!bound) return directive_error(t, "nonlocal declaration not allowed at module level", n);
    if (!has(*bound, id)) return directive_error(t, "no binding for nonlocal '{}' found", n);
    if (has(type_params, id)) return directive_error(t, "nonlocal binding not allowed for type parameter '{}'", n);
    scopes[i] = Scope::Free;
    free.push_back(id);
    return true;
  }
  if (flags & sym::BOUND) {
    scopes[i] = Scope::Local;
    local.push_back(id);
    if (flags & sym::TYPE_PARAM)
      add(type_params, id);
    else
      drop(type_params, id);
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
  if (bound && has(*bound, id)) {
    scopes[i] = Scope::Free;
    free.push_back(id);
    return true;
  }
  scopes[i] = Scope::GlobalImplicit;
  return true;
}

// The children of an inlined comprehension take its place among its parent's children,
// so the children searched here are those of `t` with inlined comprehensions replaced by
// their own children.
bool Analyzer::free_in_any_child(const Table& t, std::string_view name) const {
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
// `inlined_cells` gathers ids unsorted. Nothing here reads `comp_free`: the names it
// loses are taken out at the end.
void Analyzer::inline_comprehension(Table& t, std::vector<Scope>& scopes, Table& comp, Ids& comp_free,
                                    Ids& inlined_cells) {
  Ids gone;
  for (Symbol& s : comp.symbols) {
    if (s.flags & sym::PARAM) continue;  // the hidden iterator `.0`
    Scope scope = scope_of(s.flags);
    SymbolFlags only = s.flags & ((SymbolFlags(1) << sym::SCOPE_SHIFT) - 1);
    if (scope == Scope::Cell || (only & sym::COMP_CELL)) inlined_cells.push_back(s.id);
    std::int32_t existing = t.find(s.name);
    // A class never passes `__class__` on as a free name.
    if (scope == Scope::Free && t.kind == BlockKind::Class && s.id == class_) {
      scope = Scope::GlobalImplicit;
      gone.push_back(s.id);
      s.flags = with_scope(s.flags, scope);
    }
    if (existing < 0) {
      append(t, s.id, only);
      scopes.push_back(scope);
    } else if ((t.symbols[static_cast<std::size_t>(existing)].flags & sym::BOUND) &&
               !free_in_any_child(comp, s.name) && t.kind != BlockKind::Class) {
      // Free in the comprehension but local here: simply local now.
      gone.push_back(s.id);
    }
  }
  drop_all(comp_free, gone);
}

bool Analyzer::block(std::uint32_t index, Ids* bound, Ids& free, Ids type_params, std::int32_t class_entry) {
  Table& t = st_.tables[index];
  bool is_class = t.kind == BlockKind::Class;
  bool function_like = t.function_like(g_);
  std::vector<Scope> scopes(t.symbols.size(), Scope::None);
  Ids local, newbound, newfree, inlined_cells, gone;
  if (is_class && bound) newbound = *bound;

  for (std::size_t i = 0, n = t.symbols.size(); i < n; ++i)
    if (!name(t, i, scopes, bound, gone, local, free, type_params, class_entry)) return false;
  if (bound) drop_all(*bound, gone);

  if (function_like) {
    newbound = std::move(local);
    if (bound) newbound.insert(newbound.end(), bound->begin(), bound->end());
    settle(newbound);
  } else if (is_class) {
    add(newbound, class_);
    add(newbound, classdict_);
    if (g_ >= Grammar::Py314) add(newbound, conditional_);
  }

  for (std::size_t k = 0; k < t.children.size(); ++k) {
    std::uint32_t child = t.children[k];
    Table& c = st_.tables[child];
    std::int32_t child_class = -1;
    if (c.can_see_class_scope) child_class = is_class ? static_cast<std::int32_t>(index) : class_entry;
    Ids child_bound = newbound;
    Ids child_free;
    if (!block(child, &child_bound, child_free, type_params, child_class)) return false;
    if (c.inlined_comprehension() && !t.can_see_class_scope)
      inline_comprehension(t, scopes, c, child_free, inlined_cells);
    newfree.insert(newfree.end(), child_free.begin(), child_free.end());
  }
  settle(newfree);
  settle(inlined_cells);

  if (function_like) {
    // A local that a child uses as a free name lives in a cell (each name is one
    // symbol: the cells leave `newfree` together at the end).
    gone.clear();
    for (std::size_t i = 0; i < t.symbols.size(); ++i) {
      if (scopes[i] != Scope::Local) continue;
      std::uint32_t id = t.symbols[i].id;
      if (!has(newfree, id) && !has(inlined_cells, id)) continue;
      scopes[i] = Scope::Cell;
      gone.push_back(id);
    }
    drop_all(newfree, gone);
  } else if (is_class) {
    // The class provides these implicitly.
    drop(newfree, class_);
    drop(newfree, classdict_);
    if (g_ >= Grammar::Py314) drop(newfree, conditional_);
  }

  bool sees_class = is_class || t.can_see_class_scope;
  for (std::size_t i = 0; i < t.symbols.size(); ++i) {
    Symbol& s = t.symbols[i];
    s.flags = with_scope(s.flags, scopes[i]);
    if (!inlined_cells.empty() && has(inlined_cells, s.id)) s.flags |= sym::COMP_CELL;
  }
  // Free names of the children pass through this block to the scope that binds them.
  for (std::uint32_t id : newfree) {
    std::int32_t at = t.find(names_.text(id));
    if (at >= 0) {
      Symbol& s = t.symbols[static_cast<std::size_t>(at)];
      if (sees_class) s.flags |= sym::FREE_CLASS;
      continue;
    }
    if (bound && !has(*bound, id)) continue;
    append(t, id, with_scope(0, Scope::Free));
  }
  free.insert(free.end(), newfree.begin(), newfree.end());
  settle(free);
  return true;
}

}  // namespace

std::optional<CompileError> analyze_tables(SymbolTables& tables) {
  if (tables.tables.empty()) return std::nullopt;
  Analyzer a(tables);
  Ids free;
  if (!a.block(0, nullptr, free, Ids{}, -1)) return std::move(a.error);
  return std::nullopt;
}

}  // namespace tw::compile
