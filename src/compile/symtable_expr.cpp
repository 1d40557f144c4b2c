// The symbol-table builder's expressions: names, walrus targets and the scopes that
// expressions open (lambdas and comprehensions).
#include "compile/symtable_builder.h"
#include "tree/visitor.h"

namespace tw::compile {

// Each nested expression counts toward `depth_`, and past `MAX_NESTING` the visit stops with
// `too_deep` instead of recursing further. Kinds without a case here are walked child by child in
// field order. The cases below are the ones that open a scope, bind a name or are refused in some
// blocks.
bool Builder::expr(const Expr& e) {
  NestingLevel level(depth_);
  if (depth_ > MAX_NESTING) return too_deep(e.loc);
  switch (e.kind) {
    default:  // nothing of their own: their children in field order
      return each_child_expr(e, [&](const Expr& child) { return expr(child); });
    case ExprKind::NamedExpr:
      return named_expr(e.as<NamedExpr>());
    case ExprKind::Lambda:
      return lambda(e.as<Lambda>());
    case ExprKind::ListComp:
    case ExprKind::SetComp:
    case ExprKind::GeneratorExp: {
      const auto& n = e.as<SeqComp>();
      // Only three kinds reach this case, so anything that is neither a list nor a set
      // comprehension is a generator expression.
      ComprehensionKind kind = e.kind == ExprKind::ListComp  ? ComprehensionKind::List
                               : e.kind == ExprKind::SetComp ? ComprehensionKind::Set
                                                             : ComprehensionKind::Generator;
      return comprehension(e, n.generators, n.elt, nullptr, kind);
    }
    case ExprKind::DictComp: {
      const auto& n = e.as<DictComp>();
      return comprehension(e, n.generators, n.key, n.value, ComprehensionKind::Dict);
    }
    case ExprKind::Await: {
      if (!annotation_scope_check("await expression", e.loc)) return false;
      // A comprehension block is a `Function` block and so counts as function-like. An await
      // inside a list comprehension in a plain `def` passes here and marks that comprehension
      // async; the check at its exit then refuses it.
      if (g_ >= Grammar::Py314) {
        if (!cur().function_like(g_)) return fail("'await' outside function", e.loc);
        if (!in_async_function() && cur().comprehension == ComprehensionKind::None)
          return fail("'await' outside async function", e.loc);
      }
      if (!expr(*e.as<Await>().value)) return false;
      // A comprehension that awaits becomes async, and for a list, set or dict comprehension this
      // reaches its parent when `comprehension` returns.
      if (cur().comprehension != ComprehensionKind::None) cur().is_async = true;
      return true;
    }
    case ExprKind::Yield:
    case ExprKind::YieldFrom: {
      if (!annotation_scope_check("yield expression", e.loc)) return false;
      const Expr* value = e.kind == ExprKind::Yield ? e.as<Yield>().value : e.as<YieldFrom>().value;
      if (!opt(value)) return false;
      // The yielded value is visited first, so an error inside it wins over the comprehension
      // error, since the first error is the one kept.
      switch (cur().comprehension) {
        case ComprehensionKind::None:
          return true;
        case ComprehensionKind::List:
          return fail("'yield' inside list comprehension", e.loc);
        case ComprehensionKind::Set:
          return fail("'yield' inside set comprehension", e.loc);
        case ComprehensionKind::Dict:
          return fail("'yield' inside dict comprehension", e.loc);
        case ComprehensionKind::Generator:
          return fail("'yield' inside generator expression", e.loc);
      }
      return true;
    }
    case ExprKind::Call: {
      const auto& n = e.as<Call>();
      // `Call` has its own case so that its keyword names pass through `debug_check`.
      return expr(*n.func) && exprs(n.args) && keywords(n.keywords);
    }
    case ExprKind::Attribute: {
      const auto& n = e.as<Attribute>();
      // Only stores and deletions of an attribute are checked against `__debug__`; loads pass.
      if (n.ctx != ExprContext::Load && !debug_check(n.attr, e.loc, n.ctx == ExprContext::Del)) return false;
      return expr(*n.value);
    }
    case ExprKind::Name:
      return name(e.as<Name>());
  }
  return true;
}

bool Builder::keywords(const Array<Keyword*>& list) {
  for (const Keyword* k : list) {
    // `**kwargs` entries have no `arg`, so only named keywords are checked.
    if (k->arg && !debug_check(*k->arg, k->loc)) return false;
    if (!expr(*k->value)) return false;
  }
  return true;
}

bool Builder::name(const Name& n) {
  // The `__debug__` check runs before the annotation test, so it applies even when the use is not
  // recorded.
  if (n.ctx == ExprContext::Del && !debug_check(n.id, n.loc, true)) return false;
  // Names inside an annotation that is never evaluated are recorded in no block.
  if (cur().in_unevaluated_annotation) return true;
  bool load = n.ctx == ExprContext::Load;
  // A load records `USE`; a store or a deletion records a local binding.
  if (!add_def_in(current(), n.id, load ? sym::USE : sym::LOCAL, n.loc)) return false;
  // `super()` needs the implicit `__class__` cell of the enclosing class.
  if (load && n.id == "super" && cur().function_like(g_)) return add_def("__class__", sym::USE, n.loc);
  return true;
}

bool Builder::annotation_scope_check(std::string_view what, const Loc& loc) {
  const Table& t = cur();
  switch (t.kind) {
    case BlockKind::Annotation:
      return fail(fill("{} cannot be used within an annotation", {what}), loc);
    case BlockKind::TypeVariable:
      // Before 3.13 the wording is fixed; later grammars use the block's `scope_info`, e.g. "a
      // TypeVar bound".
      if (g_ == Grammar::Py312) return fail(fill("{} cannot be used within a TypeVar bound", {what}), loc);
      return fail(fill("{} cannot be used within {}", {what, t.scope_info}), loc);
    case BlockKind::TypeAlias:
      return fail(fill("{} cannot be used within a type alias", {what}), loc);
    case BlockKind::TypeParameters:
      return fail(fill("{} cannot be used within the definition of a generic", {what}), loc);
    default:
      return true;
  }
}

bool Builder::named_expr(const NamedExpr& n) {
  if (!annotation_scope_check("named expression", n.loc)) return false;
  // `comp_iter_depth` is raised on the block that visits an iterable. For the first iterable that
  // is the enclosing block, so a walrus anywhere inside it is refused here.
  if (cur().comp_iter_depth > 0)
    return fail("assignment expression cannot be used in a comprehension iterable expression", n.loc);
  if (cur().comprehension != ComprehensionKind::None) {
    // The target is bound in the enclosing scope before the value and target are visited in the
    // comprehension block.
    if (const Name* target = n.target->dyn<Name>())
      if (!walrus_target(*target)) return false;
  }
  return expr(*n.value) && expr(*n.target);
}

// A walrus inside a comprehension binds in the nearest enclosing function (or the
// module), never in the comprehension itself.
bool Builder::walrus_target(const Name& target) {
  const SmallStr& id = target.id;
  // The enclosing scopes are searched for the mangled name from 3.13 on.
  SmallStr key = g_ >= Grammar::Py313 ? mangle(private_, id) : id;
  // The stack is walked from the innermost block outward, starting with the comprehension itself.
  // Any comprehension whose name has both `COMP_ITER` and `LOCAL` refuses the rebinding; otherwise
  // comprehensions and annotation blocks are passed over.
  for (std::size_t i = stack_.size(); i-- > 0;) {
    std::uint32_t block = stack_[i];
    const Table& t = out.tables[block];
    if (t.comprehension != ComprehensionKind::None) {
      SymbolFlags flags = t.lookup(key);
      if ((flags & sym::COMP_ITER) && (flags & sym::LOCAL))
        return fail(fill("assignment expression cannot rebind comprehension iteration variable '{}'", {id.as_str()}),
                    target.loc);
      continue;
    }
    switch (t.kind) {
      case BlockKind::Annotation:
        continue;
      case BlockKind::Function: {
        // If the function declared the name global, the comprehension takes it as global.
        // Otherwise it takes it as nonlocal, and the `LOCAL` added to the function gives the
        // analysis the binding that the nonlocal needs.
        SymbolFlags outer = t.lookup(key) & sym::GLOBAL ? sym::GLOBAL : sym::NONLOCAL;
        if (!add_def_in(current(), id, outer, target.loc)) return false;
        // The directive's column is one past the byte column, so analysis errors about this name
        // point at the walrus target.
        cur().directives.push_back(Directive{mangle(private_, id), target.loc.line, target.loc.col + 1});
        return add_def_in(block, id, sym::LOCAL, target.loc);
      }
      case BlockKind::Module:
        // At module level both the comprehension and the module see the name as global.
        if (!add_def_in(current(), id, sym::GLOBAL, target.loc)) return false;
        cur().directives.push_back(Directive{mangle(private_, id), target.loc.line, target.loc.col + 1});
        return add_def_in(block, id, sym::GLOBAL, target.loc);
      case BlockKind::Class:
        return fail("assignment expression within a comprehension cannot be used in a class body", target.loc);
      case BlockKind::TypeVariable:
        return fail("assignment expression within a comprehension cannot be used in a TypeVar bound", target.loc);
      case BlockKind::TypeAlias:
        return fail("assignment expression within a comprehension cannot be used in a type alias", target.loc);
      case BlockKind::TypeParameters:
        return fail("assignment expression within a comprehension cannot be used within the definition of a generic",
                    target.loc);
    }
  }
  return true;
}

bool Builder::lambda(const Lambda& n) {
  if (g_ == Grammar::Py312 && cur().can_see_class_scope)
    return fail("Cannot use lambda in annotation scope within class scope", n.loc);
  // Defaults are evaluated in the enclosing block, so they are visited before the lambda's own
  // block is opened.
  if (!exprs(n.args->defaults) || !exprs(n.args->kw_defaults)) return false;
  enter_block(BlockKind::Function, SmallStr("lambda"), n.loc.line, &n, n.loc);
  if (!parameters(*n.args) || !expr(*n.body)) return false;
  exit_block();
  return true;
}

bool Builder::comprehension(const Expr& e, const Array<Comprehension*>& generators, const Expr* elt,
                            const Expr* value, ComprehensionKind kind) {
  if (g_ == Grammar::Py312 && cur().can_see_class_scope)
    return fail("Cannot use comprehension in annotation scope within class scope", e.loc);
  // In `[y for x in a for y in x]`, `a` is visited in the outer block with that block's
  // `comp_iter_depth` raised. `x` is visited later, inside the listcomp block, with the listcomp's
  // depth raised.
  const Comprehension& first = *generators.front();
  // The first iterable is evaluated outside the comprehension's scope.
  std::uint32_t outer = current();
  out.tables[outer].comp_iter_depth++;
  if (!expr(*first.iter)) return false;
  out.tables[outer].comp_iter_depth--;

  std::string_view name = kind == ComprehensionKind::List  ? "listcomp"
                          : kind == ComprehensionKind::Set ? "setcomp"
                          : kind == ComprehensionKind::Dict ? "dictcomp"
                                                            : "genexpr";
  std::uint32_t block = enter_block(BlockKind::Function, SmallStr(name), e.loc.line, &e, e.loc);
  out.tables[block].comprehension = kind;
  for (const Comprehension* c : generators) out.tables[block].is_async |= c->is_async != 0;
  // `.0` is the hidden iterator parameter, which the analysis skips when it inlines the
  // comprehension.
  if (!add_def(".0", sym::PARAM, first.iter->loc)) return false;
  // `comp_target` stays set only while a target is visited, so the names bound there can be told
  // apart from other stores.
  auto target = [&](const Comprehension& c) {
    out.tables[block].comp_target = true;
    bool ok = expr(*c.target);
    out.tables[block].comp_target = false;
    return ok;
  };
  if (!target(first) || !exprs(first.ifs)) return false;
  for (std::uint32_t i = 1; i < generators.size(); ++i) {
    const Comprehension& c = *generators[i];
    if (!target(c)) return false;
    out.tables[block].comp_iter_depth++;
    if (!expr(*c.iter)) return false;
    out.tables[block].comp_iter_depth--;
    if (!exprs(c.ifs)) return false;
  }
  // For a dict comprehension `elt` is the key, so the value is visited before the key. This sets
  // the order in which names are first recorded and which error comes first.
  if (value && !expr(*value)) return false;
  if (!expr(*elt)) return false;
  // After `exit_block`, `cur()` is the parent block again, and the lines below test and mark the
  // parent.
  exit_block();
  // An asynchronous list, set or dict comprehension makes its parent asynchronous,
  // which only an async function or another comprehension may be (3.14 checks here).
  if (out.tables[block].is_async && kind != ComprehensionKind::Generator) {
    // With `[x async for x in y]` inside a plain `def`, `is_async` is set from the generator, and
    // 3.14 fails here. Before 3.14 nothing is refused at this point.
    if (g_ >= Grammar::Py314 && !in_async_function() && cur().comprehension == ComprehensionKind::None)
      return fail("asynchronous comprehension outside of an asynchronous function", e.loc);
    // When the parent is itself a comprehension it becomes async, so the same test runs again at
    // its own exit.
    if (cur().comprehension != ComprehensionKind::None) cur().is_async = true;
  }
  return true;
}

}  // namespace tw::compile
