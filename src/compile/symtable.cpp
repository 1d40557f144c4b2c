// Building the symbol tables: one walk over the tree that opens a block per scope and
// records every name with how it is used. The first error stops the walk: every visit
// returns false once `error` is set, and nothing is recorded after it.
#include "compile/symtable.h"

#include <utility>

#include "compile/symtable_builder.h"

namespace tw::compile {

// Replaces each "{}" in turn with the next argument, so fill("name '{}' is {}", {"x", "global"})
// gives "name 'x' is global". Once the arguments run out, any further "{}" is copied as it stands.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  auto arg = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// ---------------------------------------------------------------------------- tables

namespace {

// find and index_insert use only the hash's high 32 bits, both to pick the first probe slot and as
// the tag stored in the slot.
std::uint64_t name_hash(std::string_view name) { return FastHash{}(name); }

}  // namespace

std::int32_t Table::find(std::string_view name) const {
  // Small tables have no index and are searched linearly, until append builds the index.
  if (index_.empty()) {
    for (std::size_t i = 0; i < symbols.size(); ++i)
      if (symbols[i].name == name) return static_cast<std::int32_t>(i);
    return -1;
  }
  // The index is open addressing with linear probing, over a power-of-two size so the mask wraps.
  // Each slot holds the hash tag in its high half and position+1 in its low half, so 0 marks an
  // empty slot.
  const std::uint64_t high = name_hash(name) >> 32;
  const std::size_t mask = index_.size() - 1;
  for (std::size_t i = high & mask;; i = (i + 1) & mask) {
    std::uint64_t slot = index_[i];
    // An empty slot ends the probe run, meaning the name is absent. append keeps the index at most
    // half full once it exists, so an empty slot is always reached.
    if (slot == 0) return -1;
    auto position = static_cast<std::uint32_t>(slot) - 1;
    // A tag match alone is not enough: the name itself is compared to rule out a collision.
    if ((slot >> 32) == high && symbols[position].name == name) return static_cast<std::int32_t>(position);
  }
}

SymbolFlags Table::lookup(std::string_view name) const {
  std::int32_t i = find(name);
  // An absent name reads as no flags, so callers can test bits without checking for presence.
  return i < 0 ? 0 : symbols[static_cast<std::size_t>(i)].flags;
}

void Table::index_insert(std::uint64_t hash, std::uint32_t position) {
  const std::uint64_t high = hash >> 32;
  const std::size_t mask = index_.size() - 1;
  std::size_t i = high & mask;
  while (index_[i] != 0) i = (i + 1) & mask;
  // The +1 keeps position 0 distinct from the empty marker.
  index_[i] = (high << 32) | (std::uint64_t{position} + 1);
}

// Every symbol is reinserted, because the slot positions depend on the index size.
void Table::rebuild_index(std::size_t slots) {
  index_.assign(slots, 0);
  for (std::uint32_t i = 0; i < symbols.size(); ++i) index_insert(name_hash(symbols[i].name), i);
}

std::uint32_t Table::append(SmallStr name, SymbolFlags flags) {
  auto position = static_cast<std::uint32_t>(symbols.size());
  symbols.push_back(Symbol{std::move(name), flags});
  if (!index_.empty()) {
    // Doubling when more than half full keeps the size a power of two and keeps empty slots for
    // find to stop on.
    if (symbols.size() * 2 > index_.size())
      rebuild_index(index_.size() * 2);
    else
      index_insert(name_hash(symbols.back().name), position);
  } else if (symbols.size() == INDEX_FROM) {
    // The first index has 32 slots, built once the table has grown to INDEX_FROM names.
    rebuild_index(32);
  }
  return position;
}

bool SymbolTables::has_directives() const {
  for (const Table& t : tables)
    if (!t.directives.empty()) return true;
  return false;
}

bool is_mangled_private(const SmallStr& private_name, std::string_view name) {
  // Names ending in "__" and dotted names are left as they are. A class name made only of
  // underscores mangles nothing.
  if (name.ends_with("__") || name.find('.') != std::string_view::npos) return false;
  return private_name.as_str().find_first_not_of('_') != std::string_view::npos;
}

SmallStr mangle(const std::optional<SmallStr>& private_name, const SmallStr& name) {
  if (!is_mangled(private_name, name)) return name;
  std::string_view cls = private_name->as_str();
  // Leading underscores of the class name are dropped, so class __Spam and name __x give _Spam__x.
  cls.remove_prefix(cls.find_first_not_of('_'));
  std::string out;
  out.reserve(1 + cls.size() + name.size());
  out += '_';
  out += cls;
  out += name.as_str();
  return SmallStr(out);
}

// ---------------------------------------------------------------------------- builder

Builder::Builder(bool future_annotations, std::uint32_t future_line, Grammar grammar)
    : future_annotations_(future_annotations), future_line_(future_line), g_(grammar) {
  out.grammar = grammar;
}

// Only the first error is kept, and later calls just return false. The column is stored 1-based.
bool Builder::fail(std::string message, const Loc& loc) {
  if (!error) error = CompileError{std::move(message), loc.line, loc.col + 1};
  return false;
}

// The builder is the first walk over the whole tree: its limit keeps every later walk
// within its stack too.
bool Builder::too_deep(const Loc& loc) {
  if (!error) error = CompileError{std::string(TOO_DEEP_MESSAGE), loc.line, loc.col + 1, true};
  return false;
}

bool Builder::debug_check(std::string_view name, const Loc& loc, bool del) {
  // Before 3.14 the __debug__ name is not checked here at all.
  if (g_ < Grammar::Py314 || name != "__debug__") return true;
  return fail(del ? "cannot delete __debug__" : "cannot assign to __debug__", loc);
}

bool Builder::add_def_in(std::uint32_t block, const SmallStr& name, SymbolFlags flag, const Loc& loc) {
  // Only binding flags trigger the __debug__ check. USE, GLOBAL and NONLOCAL do not.
  constexpr SymbolFlags BINDING = sym::LOCAL | sym::PARAM | sym::IMPORT | sym::TYPE_PARAM | sym::ANNOTATED;
  if ((flag & BINDING) && !debug_check(name, loc)) return false;
  // Most names are not mangled: look them up as they are, without a copy.
  std::optional<SmallStr> mangled_copy;
  // The mangled name is what is stored and looked up. Messages still show the name as written.
  if (is_mangled(private_, name)) mangled_copy = mangle(private_, name);
  const SmallStr& mangled = mangled_copy ? *mangled_copy : name;
  Table& t = out.tables[block];
  std::int32_t at = t.find(mangled);
  SymbolFlags value = flag;
  if (at >= 0) {
    SymbolFlags old = t.symbols[static_cast<std::size_t>(at)].flags;
    // The same name bound twice as a parameter, as in def f(a, a), fails. A parameter that is also
    // used or assigned just merges its flags.
    if ((flag & sym::PARAM) && (old & sym::PARAM))
      return fail(fill("duplicate argument '{}' in function definition", {name.as_str()}), loc);
    if ((flag & sym::TYPE_PARAM) && (old & sym::TYPE_PARAM))
      return fail(fill("duplicate type parameter '{}'", {name.as_str()}), loc);
    value |= old;
  }
  // In a block marked comp_target, a name that is also global or nonlocal fails. Any other name
  // there gains COMP_ITER.
  if (t.comp_target) {
    if (value & (sym::GLOBAL | sym::NONLOCAL))
      return fail(fill("comprehension inner loop cannot rebind assignment expression target '{}'", {name.as_str()}),
                  loc);
    value |= sym::COMP_ITER;
  }
  if (at >= 0)
    t.symbols[static_cast<std::size_t>(at)].flags = value;
  else
    t.append(mangled, value);
  // A global declaration is also recorded on the module table, the first one, merging into an
  // existing entry.
  if ((flag & sym::GLOBAL) && !(flag & sym::PARAM)) {
    Table& m = out.tables.front();
    std::int32_t g = m.find(mangled);
    if (g >= 0)
      m.symbols[static_cast<std::size_t>(g)].flags |= flag;
    else
      m.append(mangled, flag);
  }
  return true;
}

bool Builder::add_def(std::string_view name, SymbolFlags flag, const Loc& loc) {
  return add_def_in(current(), SmallStr(name), flag, loc);
}

std::uint32_t Builder::enter_block(BlockKind kind, SmallStr name, std::uint32_t line, const void* node,
                                   const Loc& loc) {
  auto index = static_cast<std::uint32_t>(out.tables.size());
  // The new block inherits the enclosing block's comp_iter_depth. The module block starts at 0.
  std::uint32_t depth = stack_.empty() ? 0 : cur().comp_iter_depth;
  // Before 3.14, and under the future import, annotation blocks are kept in tables but not listed
  // as children of the enclosing block.
  bool linked = !stack_.empty() &&
                !(kind == BlockKind::Annotation && (g_ < Grammar::Py314 || future_annotations_));
  if (linked) cur().children.push_back(index);
  Table& t = out.tables.emplace_back();
  // Room for a small block's names at once: growing the array moves every name.
  t.symbols.reserve(8);
  t.kind = kind;
  t.name = std::move(name);
  t.line = line;
  t.node = node;
  t.comp_iter_depth = depth;
  stack_.push_back(index);
  // From 3.14, annotation, type-variable and type-alias blocks take a hidden .format parameter
  // that they also use.
  if (g_ >= Grammar::Py314 &&
      (kind == BlockKind::Annotation || kind == BlockKind::TypeVariable || kind == BlockKind::TypeAlias)) {
    // Cannot fail: the block is new.
    (void)add_def(".format", sym::PARAM, loc);
    (void)add_def(".format", sym::USE, loc);
  }
  return index;
}

void Builder::enter_existing(std::uint32_t index) { stack_.push_back(index); }

void Builder::exit_block() { stack_.pop_back(); }

// The module block is table 0, which add_def_in relies on when it records globals. On failure the
// stack is left as it is, because the walk ends.
bool Builder::visit_module(const Array<Stmt*>& body) {
  enter_block(BlockKind::Module, SmallStr("top"), 0, nullptr, Loc{});
  if (!stmts(body)) return false;
  exit_block();
  return true;
}

// Marks the current block as conditional (3.14) while `fn` runs.
template <class F>
bool Builder::conditional(F&& fn) {
  // Before 3.14 the flag is never touched. Restoring the saved value rather than clearing it keeps
  // an outer conditional marked after a nested one ends.
  if (g_ < Grammar::Py314) return fn();
  std::uint32_t block = current();
  bool saved = out.tables[block].in_conditional_block;
  out.tables[block].in_conditional_block = true;
  bool ok = fn();
  out.tables[block].in_conditional_block = saved;
  return ok;
}

bool Builder::stmts(const Array<Stmt*>& body) {
  for (const Stmt* s : body)
    if (!stmt(*s)) return false;
  return true;
}

bool Builder::exprs(const Array<Expr*>& list) {
  for (const Expr* e : list)
    if (e && !expr(*e)) return false;
  return true;
}

bool Builder::stmt(const Stmt& s) {
  NestingLevel level(depth_);
  // Statements and patterns share depth_, so the limit counts their combined nesting.
  if (depth_ > MAX_NESTING) return too_deep(s.loc);
  switch (s.kind) {
    case StmtKind::FunctionDef:
    case StmtKind::AsyncFunctionDef:
      return function_def(s.as<FunctionDef>());
    case StmtKind::ClassDef:
      return class_def(s.as<ClassDef>());
    case StmtKind::Return:
      return opt(s.as<Return>().value);
    case StmtKind::Delete:
      return exprs(s.as<Delete>().targets);
    case StmtKind::Assign: {
      const auto& n = s.as<Assign>();
      return exprs(n.targets) && expr(*n.value);
    }
    case StmtKind::TypeAlias:
      return type_alias(s.as<TypeAlias>());
    case StmtKind::AugAssign: {
      const auto& n = s.as<AugAssign>();
      return expr(*n.target) && expr(*n.value);
    }
    case StmtKind::AnnAssign:
      return ann_assign(s.as<AnnAssign>());
    case StmtKind::For:
    case StmtKind::AsyncFor: {
      const auto& n = s.as<For>();
      // From 3.14 the symbol table itself refuses async for and async with outside an async
      // function.
      if (g_ >= Grammar::Py314 && s.kind == StmtKind::AsyncFor && !in_async_function())
        return fail("'async for' outside async function", s.loc);
      if (!expr(*n.target) || !expr(*n.iter)) return false;
      // The target and iterable are visited outside the conditional part. Only the body and else
      // block count as conditional.
      return conditional([&] { return stmts(n.body) && stmts(n.orelse); });
    }
    case StmtKind::While: {
      const auto& n = s.as<While>();
      if (!expr(*n.test)) return false;
      return conditional([&] { return stmts(n.body) && stmts(n.orelse); });
    }
    case StmtKind::If: {
      const auto& n = s.as<If>();
      if (!expr(*n.test)) return false;
      return conditional([&] { return stmts(n.body) && stmts(n.orelse); });
    }
    case StmtKind::With:
    case StmtKind::AsyncWith: {
      const auto& n = s.as<With>();
      if (g_ >= Grammar::Py314 && s.kind == StmtKind::AsyncWith && !in_async_function())
        return fail("'async with' outside async function", s.loc);
      return conditional([&] {
        for (const WithItem* w : n.items)
          if (!expr(*w->context_expr) || !opt(w->optional_vars)) return false;
        return stmts(n.body);
      });
    }
    case StmtKind::Match: {
      const auto& n = s.as<Match>();
      if (!expr(*n.subject)) return false;
      return conditional([&] {
        for (const MatchCase* c : n.cases)
          if (!pattern(*c->pattern) || !opt(c->guard) || !stmts(c->body)) return false;
        return true;
      });
    }
    case StmtKind::Raise: {
      const auto& n = s.as<Raise>();
      return opt(n.exc) && opt(n.cause);
    }
    case StmtKind::Try:
    case StmtKind::TryStar:
      return conditional([&] { return try_stmt(s.as<Try>()); });
    case StmtKind::Assert: {
      const auto& n = s.as<Assert>();
      return expr(*n.test) && opt(n.msg);
    }
    case StmtKind::Import:
      return import(s, s.as<Import>().names);
    case StmtKind::ImportFrom: {
      const auto& n = s.as<ImportFrom>();
      // Only an absolute import from __future__ is checked. Any such import after future_line_
      // fails from 3.14.
      if (g_ >= Grammar::Py314 && n.module && *n.module == "__future__" && n.level == 0 && s.loc.line > future_line_)
        return fail("from __future__ imports must occur at the beginning of the file", s.loc);
      return import(s, n.names);
    }
    case StmtKind::Global:
      return declare(s, s.as<Global>().names, sym::GLOBAL);
    case StmtKind::Nonlocal:
      return declare(s, s.as<Nonlocal>().names, sym::NONLOCAL);
    case StmtKind::Expr:
      return expr(*s.as<ExprStmt>().value);
    case StmtKind::Pass:
    case StmtKind::Break:
    case StmtKind::Continue:
      return true;
  }
  return true;
}

bool Builder::try_stmt(const Try& n) {
  if (!stmts(n.body)) return false;
  // The 3.12 symbol table visits the else block before the handlers.
  if (g_ == Grammar::Py312 && !stmts(n.orelse)) return false;
  for (const ExceptHandler* h : n.handlers) {
    if (!opt(h->type)) return false;
    // The handler's "as" name is bound in the enclosing block, after its exception type is
    // visited.
    if (h->name && !add_def_in(current(), *h->name, sym::LOCAL, h->loc)) return false;
    if (!stmts(h->body)) return false;
  }
  if (g_ != Grammar::Py312 && !stmts(n.orelse)) return false;
  return stmts(n.finalbody);
}

bool Builder::function_def(const FunctionDef& n) {
  // The function's name is bound in the enclosing block before anything else. Defaults and
  // decorators are also visited there, outside any type-parameter block.
  if (!add_def_in(current(), n.name, sym::LOCAL, n.loc)) return false;
  const Arguments& a = *n.args;
  if (!exprs(a.defaults) || !exprs(a.kw_defaults)) return false;
  if (!exprs(n.decorator_list)) return false;
  bool generic = !n.type_params.empty();
  if (generic) {
    bool kw_defaults = false;
    for (const Expr* d : a.kw_defaults) kw_defaults |= d != nullptr;
    // A generic function gets a type-parameter block holding .defaults, plus .kwdefaults when any
    // keyword-only default is present.
    if (!enter_type_params(n.name, &n, n.loc, Generic::Function, kw_defaults)) return false;
    for (const TypeParam* tp : n.type_params)
      if (!type_param(*tp)) return false;
  }
  // Annotations are visited before the function block opens, so they land in the type-parameter
  // block or an annotation block, never in the function itself.
  if (!def_annotations(n)) return false;
  std::uint32_t block = enter_block(BlockKind::Function, n.name, n.loc.line, &n, n.loc);
  out.tables[block].is_async = n.kind == StmtKind::AsyncFunctionDef;
  if (!parameters(a) || !stmts(n.body)) return false;
  exit_block();
  // Blocks close innermost first: the function block, then the type-parameter block.
  if (generic) exit_block();
  return true;
}

bool Builder::parameters(const Arguments& a) {
  // Parameters are recorded in signature order: positional-only, ordinary, keyword-only, then
  // *args and **kwargs. A missing vararg or kwarg is skipped.
  auto record = [&](const Arg* p) { return !p || add_def_in(current(), p->arg, sym::PARAM, p->loc); };
  for (const Arg* p : a.posonlyargs)
    if (!record(p)) return false;
  for (const Arg* p : a.args)
    if (!record(p)) return false;
  for (const Arg* p : a.kwonlyargs)
    if (!record(p)) return false;
  return record(a.vararg) && record(a.kwarg);
}

bool Builder::def_annotations(const FunctionDef& n) {
  const Arguments& a = *n.args;
  auto each = [&] {
    // The annotation walk visits *args and **kwargs before the keyword-only parameters, unlike the
    // order parameters uses.
    for (const Arg* p : a.posonlyargs)
      if (!opt(p->annotation)) return false;
    for (const Arg* p : a.args)
      if (!opt(p->annotation)) return false;
    if (a.vararg && !opt(a.vararg->annotation)) return false;
    if (a.kwarg && !opt(a.kwarg->annotation)) return false;
    for (const Arg* p : a.kwonlyargs)
      if (!opt(p->annotation)) return false;
    return true;
  };
  if (g_ < Grammar::Py314) {
    // Before 3.14, with the future import, the parameter annotations share one _annotation block.
    // Without the import they are visited in the current block.
    if (future_annotations_) {
      enter_block(BlockKind::Annotation, SmallStr("_annotation"), n.loc.line, n.args, n.loc);
      if (!each()) return false;
      exit_block();
    } else if (!each()) {
      return false;
    }
    // The return annotation goes through annotation, which gives it its own _annotation block
    // under the future import.
    return !n.returns || annotation(*n.returns);
  }
  // From 3.14 one __annotate__ block holds every parameter and return annotation. It sees the
  // class scope when the function is defined in a class, or in a block that can already see one.
  bool sees_class = cur().kind == BlockKind::Class || cur().can_see_class_scope;
  std::uint32_t block = enter_block(BlockKind::Annotation, SmallStr("__annotate__"), n.loc.line, n.args, n.loc);
  if (sees_class) {
    out.tables[block].can_see_class_scope = true;
    if (!add_def("__classdict__", sym::USE, n.loc)) return false;
  }
  if (!each() || !opt(n.returns)) return false;
  exit_block();
  return true;
}

bool Builder::annotation(const Expr& e) {
  if (g_ < Grammar::Py314) {
    if (!future_annotations_) return expr(e);
    enter_block(BlockKind::Annotation, SmallStr("_annotation"), e.loc.line, &e, e.loc);
    if (!expr(e)) return false;
    exit_block();
    return true;
  }
  std::uint32_t parent = current();
  Table& p = out.tables[parent];
  // From 3.14 the module, or a class while inside a conditional statement, uses
  // __conditional_annotations__, added at most once per block.
  if ((p.kind == BlockKind::Module || (p.kind == BlockKind::Class && p.in_conditional_block)) &&
      !p.has_conditional_annotations) {
    p.has_conditional_annotations = true;
    if (!add_def("__conditional_annotations__", sym::USE, e.loc)) return false;
  }
  // Tables are read again by index rather than through p, because enter_block adds a table.
  bool unevaluated = out.tables[parent].kind == BlockKind::Function;
  // Each block's annotations from 3.14 share one __annotate__ block. The first annotation creates
  // it and records its index, and later ones re-enter it.
  if (out.tables[parent].annotation_block < 0) {
    BlockKind parent_kind = out.tables[parent].kind;
    std::uint32_t block = enter_block(BlockKind::Annotation, SmallStr("__annotate__"), e.loc.line, &e, e.loc);
    out.tables[parent].annotation_block = static_cast<std::int32_t>(block);
    // A class's annotation block sees the class scope only without the future import.
    if (parent_kind == BlockKind::Class && !future_annotations_) {
      out.tables[block].can_see_class_scope = true;
      if (!add_def("__classdict__", sym::USE, e.loc)) return false;
    }
  } else {
    enter_existing(static_cast<std::uint32_t>(out.tables[parent].annotation_block));
  }
  // The flag marks a function's annotations while they are visited, and is cleared afterwards so
  // later visits to the shared block are unmarked.
  if (unevaluated) cur().in_unevaluated_annotation = true;
  bool ok = expr(e);
  if (unevaluated) cur().in_unevaluated_annotation = false;
  if (!ok) return false;
  exit_block();
  return true;
}

bool Builder::class_def(const ClassDef& n) {
  if (!add_def_in(current(), n.name, sym::LOCAL, n.loc)) return false;
  if (!exprs(n.decorator_list)) return false;
  // private_ is saved because enter_type_params and the class body both change it. It is restored
  // once the class is done.
  std::optional<SmallStr> saved = private_;
  bool generic = !n.type_params.empty();
  if (generic) {
    if (!enter_type_params(n.name, &n, n.loc, Generic::Class, false)) return false;
    for (const TypeParam* tp : n.type_params)
      if (!type_param(*tp)) return false;
  }
  // The bases and keywords are visited inside the type-parameter block when the class is generic,
  // or otherwise in the enclosing block.
  if (!exprs(n.bases) || !keywords(n.keywords)) return false;
  enter_block(BlockKind::Class, n.name, n.loc.line, &n, n.loc);
  // Names in the class body are mangled with the class name.
  private_ = n.name;
  if (generic) {
    // A generic class body binds __type_params__ and reads the hidden .type_params of its
    // type-parameter block.
    if (!add_def("__type_params__", sym::LOCAL, n.loc) || !add_def(".type_params", sym::USE, n.loc)) return false;
  }
  if (!stmts(n.body)) return false;
  exit_block();
  if (generic) exit_block();
  private_ = std::move(saved);
  return true;
}

bool Builder::type_alias(const TypeAlias& n) {
  if (!expr(*n.name)) return false;
  // Whether the alias sits in a class is read before any block is entered.
  bool in_class = cur().kind == BlockKind::Class;
  // A target that is not a Name gives the blocks an empty name.
  SmallStr name = n.name->is<Name>() ? n.name->as<Name>().id : SmallStr();
  bool generic = !n.type_params.empty();
  if (generic) {
    if (!enter_type_params(name, &n, n.loc, Generic::Alias, false)) return false;
    for (const TypeParam* tp : n.type_params)
      if (!type_param(*tp)) return false;
  }
  std::uint32_t block = enter_block(BlockKind::TypeAlias, name, n.loc.line, &n, n.loc);
  if (in_class) {
    out.tables[block].can_see_class_scope = true;
    if (!add_def("__classdict__", sym::USE, n.value->loc)) return false;
  }
  if (!expr(*n.value)) return false;
  exit_block();
  if (generic) exit_block();
  return true;
}

bool Builder::enter_type_params(const SmallStr& name, const void* node, const Loc& loc, Generic generic,
                                bool kw_defaults) {
  // Whether a class encloses the definition is read before the new block becomes current.
  bool in_class = cur().kind == BlockKind::Class;
  std::uint32_t block = enter_block(BlockKind::TypeParameters, name, loc.line, node, loc);
  if (in_class) {
    out.tables[block].can_see_class_scope = true;
    if (!add_def("__classdict__", sym::USE, loc)) return false;
  }
  if (generic == Generic::Class) {
    if (!add_def(".type_params", sym::LOCAL, loc) || !add_def(".type_params", sym::USE, loc)) return false;
    // A generic class's type parameters and bases are already mangled with the class name.
    private_ = name;
    if (!add_def(".generic_base", sym::LOCAL, loc) || !add_def(".generic_base", sym::USE, loc)) return false;
  } else if (generic == Generic::Function) {
    if (!add_def(".defaults", sym::PARAM, loc)) return false;
    if (kw_defaults && !add_def(".kwdefaults", sym::PARAM, loc)) return false;
  }
  return true;
}

bool Builder::type_param(const TypeParam& tp) {
  // From 3.14 a type parameter named __classdict__ is refused.
  if (g_ >= Grammar::Py314 && tp.name == "__classdict__")
    return fail("reserved name '__classdict__' cannot be used for type parameter", tp.loc);
  // The parameter is bound in the type-parameter block, where a second parameter of the same name
  // fails as a duplicate.
  if (!add_def_in(current(), tp.name, sym::TYPE_PARAM | sym::LOCAL, tp.loc)) return false;
  auto scoped = [&](const Expr& value, std::string_view info) {
    bool sees_class = cur().can_see_class_scope;
    std::uint32_t block = enter_block(BlockKind::TypeVariable, tp.name, tp.loc.line, &value, tp.loc);
    out.tables[block].scope_info = info;
    if (sees_class) {
      out.tables[block].can_see_class_scope = true;
      if (!add_def("__classdict__", sym::USE, value.loc)) return false;
    }
    if (!expr(value)) return false;
    exit_block();
    return true;
  };
  // Each bound or default is visited in its own TypeVariable block tagged with what it is. A tuple
  // bound is described as a constraint, and only a TypeVar can have one.
  if (tp.kind == TypeParamKind::TypeVar && tp.bound &&
      !scoped(*tp.bound, tp.bound->is<Tuple>() ? "a TypeVar constraint" : "a TypeVar bound"))
    return false;
  if (tp.default_value) {
    std::string_view info = tp.kind == TypeParamKind::TypeVar     ? "a TypeVar default"
                            : tp.kind == TypeParamKind::ParamSpec ? "a ParamSpec default"
                                                                  : "a TypeVarTuple default";
    if (!scoped(*tp.default_value, info)) return false;
  }
  return true;
}

bool Builder::ann_assign(const AnnAssign& n) {
  if (const Name* target = n.target->dyn<Name>()) {
    SymbolFlags current_flags = cur().lookup(mangle(private_, target->id));
    // An annotated simple name already declared global or nonlocal fails outside the module, as in
    // global x followed by x: int.
    if ((current_flags & (sym::GLOBAL | sym::NONLOCAL)) && n.simple && cur().kind != BlockKind::Module)
      return fail(fill("annotated name '{}' can't be {}",
                       {target->id.as_str(), (current_flags & sym::GLOBAL) ? "global" : "nonlocal"}),
                  n.loc);
    if (n.simple) {
      // A simple name is both annotated and local. A parenthesised name, as in (x): int, is bound
      // only when it has a value, and an attribute or subscript target is visited as an
      // expression.
      if (!add_def_in(current(), target->id, sym::ANNOTATED | sym::LOCAL, target->loc)) return false;
    } else if (n.value && !add_def_in(current(), target->id, sym::LOCAL, target->loc)) {
      return false;
    }
  } else if (!expr(*n.target)) {
    return false;
  }
  if (!annotation(*n.annotation)) return false;
  return opt(n.value);
}

bool Builder::declare(const Stmt& s, const Array<SmallStr>& names, SymbolFlags kind) {
  std::string_view word = kind == sym::GLOBAL ? "global" : "nonlocal";
  for (const SmallStr& name : names) {
    SmallStr mangled = mangle(private_, name);
    SymbolFlags flags = cur().lookup(mangled);
    // Earlier use is checked in the order parameter, use, annotation, then assignment. For
    // example, x = 1 followed by global x in a function gives "name 'x' is assigned to before
    // global declaration".
    if (flags & (sym::PARAM | sym::LOCAL | sym::USE | sym::ANNOTATED)) {
      std::string_view pattern = (flags & sym::PARAM)       ? "name '{}' is parameter and {}"
                                 : (flags & sym::USE)       ? "name '{}' is used prior to {} declaration"
                                 : (flags & sym::ANNOTATED) ? "annotated name '{}' can't be {}"
                                                            : "name '{}' is assigned to before {} declaration";
      return fail(fill(pattern, {name.as_str(), word}), s.loc);
    }
    if (!add_def_in(current(), name, kind, s.loc)) return false;
    // Each declared name leaves a directive with its mangled name, line and 1-based column.
    cur().directives.push_back(Directive{std::move(mangled), s.loc.line, s.loc.col + 1});
  }
  return true;
}

bool Builder::import(const Stmt& s, const Array<Alias*>& names) {
  (void)s;
  for (const Alias* a : names) {
    // A star import binds nothing, and fails in any block but the module.
    if (a->name == "*") {
      if (cur().kind != BlockKind::Module) return fail("import * only allowed at module level", a->loc);
      continue;
    }
    SmallStr bound;
    if (a->asname) {
      bound = *a->asname;
    } else {
      std::string_view n = a->name.as_str();
      std::size_t dot = n.find('.');
      // Without "as", only the first dotted part is bound, so import a.b.c binds a.
      bound = dot == std::string_view::npos ? a->name : SmallStr(n.substr(0, dot));
    }
    if (!add_def_in(current(), bound, sym::IMPORT, a->loc)) return false;
  }
  return true;
}

bool Builder::pattern(const Pattern& p) {
  NestingLevel level(depth_);
  if (depth_ > MAX_NESTING) return too_deep(p.loc);
  switch (p.kind) {
    case PatternKind::MatchValue:
      return expr(*p.as<MatchValue>().value);
    case PatternKind::MatchSingleton:
      return true;
    case PatternKind::MatchSequence:
      for (const Pattern* x : p.as<MatchSequence>().patterns)
        if (!pattern(*x)) return false;
      return true;
    case PatternKind::MatchMapping: {
      const auto& n = p.as<MatchMapping>();
      if (!exprs(n.keys)) return false;
      for (const Pattern* x : n.patterns)
        if (!pattern(*x)) return false;
      return !n.rest || add_def_in(current(), *n.rest, sym::LOCAL, p.loc);
    }
    case PatternKind::MatchClass: {
      const auto& n = p.as<MatchClass>();
      // kwd_attrs and kwd_patterns run in parallel: each keyword name is checked for __debug__ at
      // its pattern's position, before the class expression is visited.
      for (std::uint32_t i = 0; i < n.kwd_attrs.size(); ++i)
        if (!debug_check(n.kwd_attrs[i], n.kwd_patterns[i]->loc)) return false;
      if (!expr(*n.cls)) return false;
      for (const Pattern* x : n.patterns)
        if (!pattern(*x)) return false;
      for (const Pattern* x : n.kwd_patterns)
        if (!pattern(*x)) return false;
      return true;
    }
    case PatternKind::MatchStar: {
      const auto& n = p.as<MatchStar>();
      return !n.name || add_def_in(current(), *n.name, sym::LOCAL, p.loc);
    }
    case PatternKind::MatchAs: {
      const auto& n = p.as<MatchAs>();
      if (n.pattern && !pattern(*n.pattern)) return false;
      return !n.name || add_def_in(current(), *n.name, sym::LOCAL, p.loc);
    }
    case PatternKind::MatchOr:
      for (const Pattern* x : p.as<MatchOr>().patterns)
        if (!pattern(*x)) return false;
      return true;
  }
  return true;
}

std::expected<SymbolTables, CompileError> visit_module(const Array<Stmt*>& body, bool future_annotations,
                                                       std::uint32_t future_line, Grammar grammar) {
  Builder b(future_annotations, future_line, grammar);
  // On failure the first recorded error is returned and the partial tables are dropped.
  if (!b.visit_module(body)) return std::unexpected(std::move(*b.error));
  return std::move(b.out);
}

}  // namespace tw::compile
