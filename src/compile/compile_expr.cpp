// The code-generator walk over expressions, and the finders that decide whether a
// function yields and whether a comprehension runs asynchronously.
#include "compile/compile_codegen.h"
#include "tree/fast_hash.h"
#include "tree/visitor.h"

namespace tw::compile {

namespace {

const Array<Comprehension*>& generators_of(const Expr& e) {
  return e.kind == ExprKind::DictComp ? e.as<DictComp>().generators : e.as<SeqComp>().generators;
}

// Finds a yield that belongs to the scope being walked (nested functions, classes and
// lambdas own their bodies, but their decorators, defaults and bases are evaluated
// here), and notes on the way an await or an asynchronous list, set or dict
// comprehension (which runs inline): either makes the function a coroutine. One walk
// answers both; it stops at the first yield.
struct YieldFinder : Visitor {
  bool awaits = false;
  bool found = false;  // a yield

  void visit_stmt(const Stmt& s) override {
    if (found) return;
    switch (s.kind) {
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef: {
        const auto& n = s.as<FunctionDef>();
        for (const Expr* d : n.decorator_list) visit_expr(*d);
        for (const Expr* d : n.args->defaults) visit_expr(*d);
        for (const Expr* d : n.args->kw_defaults)
          if (d) visit_expr(*d);
        return;
      }
      case StmtKind::ClassDef: {
        const auto& n = s.as<ClassDef>();
        for (const Expr* d : n.decorator_list) visit_expr(*d);
        for (const Expr* b : n.bases) visit_expr(*b);
        for (const Keyword* k : n.keywords) visit_expr(*k->value);
        return;
      }
      default:
        walk_stmt(*this, s);
    }
  }

  void visit_expr(const Expr& e) override {
    if (found) return;
    switch (e.kind) {
      case ExprKind::Yield:
      case ExprKind::YieldFrom:
        found = true;
        return;
      case ExprKind::Lambda: {
        const auto& n = e.as<Lambda>();
        for (const Expr* d : n.args->defaults) visit_expr(*d);
        for (const Expr* d : n.args->kw_defaults)
          if (d) visit_expr(*d);
        return;
      }
      case ExprKind::GeneratorExp:
        visit_expr(*e.as<SeqComp>().generators.front()->iter);
        return;
      case ExprKind::Await:
        awaits = true;
        walk_expr(*this, e);
        return;
      case ExprKind::ListComp:
      case ExprKind::SetComp:
      case ExprKind::DictComp:
        for (const Comprehension* c : generators_of(e)) awaits |= c->is_async != 0;
        walk_expr(*this, e);
        return;
      default:
        walk_expr(*this, e);
    }
  }
};

// Stops at the first await; lambdas and generator expressions are their own code, and
// a nested comprehension counts when it is itself asynchronous.
struct AwaitFinder : Visitor {
  bool found = false;

  void visit_expr(const Expr& e) override {
    if (found) return;
    switch (e.kind) {
      case ExprKind::Await:
        found = true;
        return;
      case ExprKind::Lambda:
      case ExprKind::GeneratorExp:
        return;
      case ExprKind::ListComp:
      case ExprKind::SetComp:
      case ExprKind::DictComp:
        found = comprehension_is_async(e) || contains_await(*generators_of(e).front()->iter);
        return;
      default:
        walk_expr(*this, e);
    }
  }
};

}  // namespace

BodyScan scan_body(const Array<Stmt*>& body) {
  YieldFinder f;
  for (const Stmt* s : body) {
    f.visit_stmt(*s);
    if (f.found) break;
  }
  return {f.found, f.awaits};
}

bool contains_await(const Expr& e) {
  AwaitFinder f;
  f.visit_expr(e);
  return f.found;
}

bool comprehension_is_async(const Expr& e) {
  const Array<Comprehension*>& generators = generators_of(e);
  for (const Comprehension* c : generators)
    if (c->is_async) return true;
  for (std::uint32_t i = 0; i < generators.size(); ++i) {
    const Comprehension& c = *generators[i];
    if (contains_await(*c.target) || (i > 0 && contains_await(*c.iter))) return true;
    for (const Expr* cond : c.ifs)
      if (contains_await(*cond)) return true;
  }
  if (e.kind == ExprKind::DictComp) {
    const auto& n = e.as<DictComp>();
    return contains_await(*n.key) || contains_await(*n.value);
  }
  return contains_await(*e.as<SeqComp>().elt);
}

bool Codegen::exprs(const Array<Expr*>& list, Position position) {
  for (const Expr* e : list)
    if (e && !expr(*e, position)) return false;
  return true;
}

bool Codegen::keywords(const Array<Keyword*>& list) {
  for (const Keyword* k : list)
    if (!expr(*k->value)) return false;
  return true;
}

// Keyword names in order: `__debug__`, or a name given again later (reported at the
// repetition).
// Keyword names in order: each must be assignable, and the first one that a later
// keyword repeats fails at that later keyword. The repeat is found in one pass over
// the names (a call may pass thousands of keywords).
bool Codegen::validate_keywords(const Array<Keyword*>& list) {
  constexpr std::uint32_t NONE = static_cast<std::uint32_t>(-1);
  std::uint32_t repeated = NONE, repeat = NONE;
  if (list.size() > 1) {
    FastMap<std::string_view, std::uint32_t> first;
    for (std::uint32_t j = 0; j < list.size(); ++j) {
      if (!list[j]->arg) continue;
      auto [it, fresh] = first.try_emplace(list[j]->arg->as_str(), j);
      if (!fresh && it->second < repeated) repeated = it->second, repeat = j;
    }
  }
  for (std::uint32_t i = 0; i < list.size(); ++i) {
    const Keyword& k = *list[i];
    if (!k.arg) continue;
    if (!forbidden(*k.arg, ExprContext::Store, k.loc)) return false;
    if (i == repeated) return fail(fill("keyword argument repeated: {}", {k.arg->as_str()}), list[repeat]->loc);
  }
  return true;
}

bool Codegen::call(const Call& n) {
  return validate_keywords(n.keywords) && expr(*n.func) && exprs(n.args, Position::Argument) && keywords(n.keywords);
}

bool Codegen::sequence(const Expr& e, const Array<Expr*>& elts, ExprContext ctx) {
  if (ctx == ExprContext::Store) {
    bool seen_star = false;
    for (std::uint32_t i = 0; i < elts.size(); ++i) {
      if (!elts[i]->is<Starred>()) continue;
      if (seen_star) return fail("multiple starred expressions in assignment", e.loc);
      // The unpacking instruction holds the count before the star in one byte.
      if (i >= 256) return fail("too many expressions in star-unpacking assignment", e.loc);
      seen_star = true;
    }
  }
  return exprs(elts, Position::Element);
}

bool Codegen::lambda(const Lambda& n) {
  if (!arguments(*n.args) || !exprs(n.args->defaults) || !exprs(n.args->kw_defaults)) return false;
  frames_.push_back(Frame{FrameKind::Lambda, false, {}});
  bool ok = expr(*n.body);
  frames_.pop_back();
  return ok;
}

// Each `async for` clause runs inside one more block, at the comprehension's position.
bool Codegen::comprehension(const Expr& e, const Array<Comprehension*>& generators, const Expr* elt,
                            const Expr* value) {
  std::size_t pushed = 0;
  for (std::uint32_t i = 0; i < generators.size(); ++i) {
    const Comprehension& c = *generators[i];
    if (i > 0 && !expr(*c.iter)) return false;
    if (c.is_async) {
      if (!push(Block::AsyncComprehension, e.loc)) return false;
      ++pushed;
    }
    if (!expr(*c.target, Position::Target) || !exprs(c.ifs)) return false;
  }
  if (!expr(*elt) || !opt(value)) return false;
  for (; pushed; --pushed) pop();
  return true;
}

bool Codegen::expr(const Expr& e, Position position) {
  switch (e.kind) {
    default:  // nothing of their own: their children in field order
      return each_child_expr(e, [&](const Expr& child) { return expr(child); });
    case ExprKind::Yield:
    case ExprKind::YieldFrom: {
      bool from = e.kind == ExprKind::YieldFrom;
      FrameKind frame = top().kind;
      if (frame == FrameKind::Module || frame == FrameKind::Class)
        return fail(from ? "'yield from' outside function" : "'yield' outside function", e.loc);
      if (from && frame == FrameKind::AsyncFunction) return fail("'yield from' inside async function", e.loc);
      return opt(from ? e.as<YieldFrom>().value : e.as<Yield>().value);
    }
    case ExprKind::Await: {
      FrameKind frame = top().kind;
      if (frame == FrameKind::Module || frame == FrameKind::Class) return fail("'await' outside function", e.loc);
      if (frame != FrameKind::AsyncFunction && frame != FrameKind::GeneratorExpression)
        return fail("'await' outside async function", e.loc);
      return expr(*e.as<Await>().value);
    }
    case ExprKind::Name: {
      const auto& n = e.as<Name>();
      return n.ctx == ExprContext::Load || forbidden(n.id, n.ctx, e.loc);
    }
    case ExprKind::Attribute: {
      const auto& n = e.as<Attribute>();
      if (n.ctx == ExprContext::Store || (n.ctx == ExprContext::Del && g_ >= Grammar::Py314))
        if (!forbidden(n.attr, n.ctx, e.loc)) return false;
      return expr(*n.value);
    }
    case ExprKind::Starred: {
      const auto& n = e.as<Starred>();
      if (n.ctx == ExprContext::Store && position != Position::Element)
        return fail("starred assignment target must be in a list or tuple", e.loc);
      if (n.ctx == ExprContext::Load && (position == Position::Plain || position == Position::Target))
        return fail("can't use starred expression here", e.loc);
      return expr(*n.value);
    }
    case ExprKind::List: {
      const auto& n = e.as<List>();
      return sequence(e, n.elts, n.ctx);
    }
    case ExprKind::Tuple: {
      const auto& n = e.as<Tuple>();
      return sequence(e, n.elts, n.ctx);
    }
    case ExprKind::Set:
      return exprs(e.as<Set>().elts, Position::Element);
    case ExprKind::Call:
      return call(e.as<Call>());
    case ExprKind::Lambda:
      return lambda(e.as<Lambda>());
    case ExprKind::ListComp:
    case ExprKind::SetComp:
    case ExprKind::DictComp: {
      const Array<Comprehension*>& generators = generators_of(e);
      if (!expr(*generators.front()->iter)) return false;
      FrameKind frame = top().kind;
      if (frame != FrameKind::AsyncFunction && frame != FrameKind::GeneratorExpression && comprehension_is_async(e))
        return fail("asynchronous comprehension outside of an asynchronous function", e.loc);
      if (e.kind == ExprKind::DictComp) {
        const auto& n = e.as<DictComp>();
        return comprehension(e, generators, n.key, n.value);
      }
      return comprehension(e, generators, e.as<SeqComp>().elt, nullptr);
    }
    case ExprKind::GeneratorExp: {
      const auto& n = e.as<SeqComp>();
      if (!expr(*n.generators.front()->iter)) return false;
      frames_.push_back(Frame{FrameKind::GeneratorExpression, false, {}});
      top().blocks.push_back(OpenBlock{Block::Generator, nullptr});
      bool ok = comprehension(e, n.generators, n.elt, nullptr);
      frames_.pop_back();
      return ok;
    }
    case ExprKind::NamedExpr: {
      const auto& n = e.as<NamedExpr>();
      return expr(*n.value) && expr(*n.target, Position::Target);
    }
  }
  return true;
}

}  // namespace tw::compile
