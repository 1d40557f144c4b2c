#pragma once
// Tree traversal. `Visitor` is the interface every pass implements, overriding only the
// operations it cares about; an override calls the matching `walk_*` when it wants the
// children. The walks are templates over any visitor type (a class with the same
// visit_* members works without virtual calls) and dispatch every child through the
// visitor, in CPython's field order. Identifiers are never visited.
// Beyond the node operations, `visit_keyword`, `visit_comprehension` and
// `visit_match_case` pass straight through to their walks by default, so overriding
// them changes nothing about the order of the other visits.
// Final.
#include "tree/ast.h"

namespace tw::tree {

template <class V> void walk_stmt(V& v, const Stmt& s);
template <class V> void walk_expr(V& v, const Expr& e);
template <class V> void walk_pattern(V& v, const Pattern& p);

namespace detail {
// A visitor ends a walk early by setting its `stop` member: every visit still to come
// is then skipped. A visitor type without that member always walks to the end.
template <class V> constexpr bool stopped(const V& v) {
  if constexpr (requires { v.stop; }) return v.stop;
  else return false;
}
template <class V> void visit_body(V& v, const Array<Stmt*>& body) {
  for (const Stmt* s : body) if (!detail::stopped(v)) v.visit_stmt(*s);
}
template <class V> void visit_exprs(V& v, const Array<Expr*>& exprs) {
  for (const Expr* e : exprs)
    if (e && !detail::stopped(v)) v.visit_expr(*e);
}
template <class V> void visit_opt(V& v, const Expr* e) {
  if (e && !detail::stopped(v)) v.visit_expr(*e);
}
}  // namespace detail

// posonlyargs, args, vararg, kwonlyargs, present kw_defaults, kwarg, defaults.
template <class V>
void walk_arguments(V& v, const Arguments& a) {
  for (const Arg* x : a.posonlyargs) if (!detail::stopped(v)) v.visit_arg(*x);
  for (const Arg* x : a.args) if (!detail::stopped(v)) v.visit_arg(*x);
  if (a.vararg && !detail::stopped(v)) v.visit_arg(*a.vararg);
  for (const Arg* x : a.kwonlyargs) if (!detail::stopped(v)) v.visit_arg(*x);
  detail::visit_exprs(v, a.kw_defaults);
  if (a.kwarg && !detail::stopped(v)) v.visit_arg(*a.kwarg);
  detail::visit_exprs(v, a.defaults);
}

template <class V>
void walk_arg(V& v, const Arg& a) {
  detail::visit_opt(v, a.annotation);
}

template <class V>
void walk_keyword(V& v, const Keyword& k) {
  if (!detail::stopped(v)) v.visit_expr(*k.value);
}

template <class V>
void walk_withitem(V& v, const WithItem& w) {
  if (!detail::stopped(v)) v.visit_expr(*w.context_expr);
  detail::visit_opt(v, w.optional_vars);
}

template <class V>
void walk_type_param(V& v, const TypeParam& t) {
  if (t.kind == TypeParamKind::TypeVar) detail::visit_opt(v, t.bound);
  detail::visit_opt(v, t.default_value);
}

template <class V>
void walk_excepthandler(V& v, const ExceptHandler& h) {
  detail::visit_opt(v, h.type);
  detail::visit_body(v, h.body);
}

template <class V>
void walk_comprehension(V& v, const Comprehension& c) {
  if (!detail::stopped(v)) v.visit_expr(*c.target);
  if (!detail::stopped(v)) v.visit_expr(*c.iter);
  detail::visit_exprs(v, c.ifs);
}

template <class V>
void walk_match_case(V& v, const MatchCase& c) {
  if (!detail::stopped(v)) v.visit_pattern(*c.pattern);
  detail::visit_opt(v, c.guard);
  detail::visit_body(v, c.body);
}

template <class V>
void walk_stmt(V& v, const Stmt& s) {
  using detail::visit_body;
  using detail::visit_exprs;
  using detail::visit_opt;
  switch (s.kind) {
    case StmtKind::FunctionDef:
    case StmtKind::AsyncFunctionDef: {
      const auto& n = static_cast<const FunctionDef&>(s);
      if (!detail::stopped(v)) v.visit_arguments(*n.args);
      visit_body(v, n.body);  // the body before the decorators
      visit_exprs(v, n.decorator_list);
      visit_opt(v, n.returns);
      for (const TypeParam* t : n.type_params) if (!detail::stopped(v)) v.visit_type_param(*t);
      return;
    }
    case StmtKind::ClassDef: {
      const auto& n = static_cast<const ClassDef&>(s);
      visit_exprs(v, n.bases);
      for (const Keyword* k : n.keywords) if (!detail::stopped(v)) v.visit_keyword(*k);
      visit_body(v, n.body);
      visit_exprs(v, n.decorator_list);
      for (const TypeParam* t : n.type_params) if (!detail::stopped(v)) v.visit_type_param(*t);
      return;
    }
    case StmtKind::Return:
      visit_opt(v, static_cast<const Return&>(s).value);
      return;
    case StmtKind::Delete:
      visit_exprs(v, static_cast<const Delete&>(s).targets);
      return;
    case StmtKind::Assign: {
      const auto& n = static_cast<const Assign&>(s);
      visit_exprs(v, n.targets);
      if (!detail::stopped(v)) v.visit_expr(*n.value);
      return;
    }
    case StmtKind::TypeAlias: {
      const auto& n = static_cast<const TypeAlias&>(s);
      if (!detail::stopped(v)) v.visit_expr(*n.name);
      for (const TypeParam* t : n.type_params) if (!detail::stopped(v)) v.visit_type_param(*t);
      if (!detail::stopped(v)) v.visit_expr(*n.value);
      return;
    }
    case StmtKind::AugAssign: {
      const auto& n = static_cast<const AugAssign&>(s);
      if (!detail::stopped(v)) v.visit_expr(*n.target);
      if (!detail::stopped(v)) v.visit_expr(*n.value);
      return;
    }
    case StmtKind::AnnAssign: {
      const auto& n = static_cast<const AnnAssign&>(s);
      if (!detail::stopped(v)) v.visit_expr(*n.target);
      if (!detail::stopped(v)) v.visit_expr(*n.annotation);
      visit_opt(v, n.value);
      return;
    }
    case StmtKind::For:
    case StmtKind::AsyncFor: {
      const auto& n = static_cast<const For&>(s);
      if (!detail::stopped(v)) v.visit_expr(*n.target);
      if (!detail::stopped(v)) v.visit_expr(*n.iter);
      visit_body(v, n.body);
      visit_body(v, n.orelse);
      return;
    }
    case StmtKind::While: {
      const auto& n = static_cast<const While&>(s);
      if (!detail::stopped(v)) v.visit_expr(*n.test);
      visit_body(v, n.body);
      visit_body(v, n.orelse);
      return;
    }
    case StmtKind::If: {
      const auto& n = static_cast<const If&>(s);
      if (!detail::stopped(v)) v.visit_expr(*n.test);
      visit_body(v, n.body);
      visit_body(v, n.orelse);
      return;
    }
    case StmtKind::With:
    case StmtKind::AsyncWith: {
      const auto& n = static_cast<const With&>(s);
      for (const WithItem* w : n.items) if (!detail::stopped(v)) v.visit_withitem(*w);
      visit_body(v, n.body);
      return;
    }
    case StmtKind::Match: {
      const auto& n = static_cast<const Match&>(s);
      if (!detail::stopped(v)) v.visit_expr(*n.subject);
      for (const MatchCase* c : n.cases) if (!detail::stopped(v)) v.visit_match_case(*c);
      return;
    }
    case StmtKind::Raise: {
      const auto& n = static_cast<const Raise&>(s);
      visit_opt(v, n.exc);
      visit_opt(v, n.cause);
      return;
    }
    case StmtKind::Try:
    case StmtKind::TryStar: {
      const auto& n = static_cast<const Try&>(s);
      visit_body(v, n.body);
      for (const ExceptHandler* h : n.handlers) if (!detail::stopped(v)) v.visit_excepthandler(*h);
      visit_body(v, n.orelse);
      visit_body(v, n.finalbody);
      return;
    }
    case StmtKind::Assert: {
      const auto& n = static_cast<const Assert&>(s);
      if (!detail::stopped(v)) v.visit_expr(*n.test);
      visit_opt(v, n.msg);
      return;
    }
    case StmtKind::Expr:
      if (!detail::stopped(v)) v.visit_expr(*static_cast<const ExprStmt&>(s).value);
      return;
    case StmtKind::Import:
    case StmtKind::ImportFrom:
    case StmtKind::Global:
    case StmtKind::Nonlocal:
    case StmtKind::Pass:
    case StmtKind::Break:
    case StmtKind::Continue:
      return;
  }
}

template <class V>
void walk_expr(V& v, const Expr& e) {
  using detail::visit_exprs;
  using detail::visit_opt;
  switch (e.kind) {
    case ExprKind::BoolOp:
      visit_exprs(v, static_cast<const BoolOp&>(e).values);
      return;
    case ExprKind::NamedExpr: {
      const auto& n = static_cast<const NamedExpr&>(e);
      if (!detail::stopped(v)) v.visit_expr(*n.target);
      if (!detail::stopped(v)) v.visit_expr(*n.value);
      return;
    }
    case ExprKind::BinOp: {
      const auto& n = static_cast<const BinOp&>(e);
      if (!detail::stopped(v)) v.visit_expr(*n.left);
      if (!detail::stopped(v)) v.visit_expr(*n.right);
      return;
    }
    case ExprKind::UnaryOp:
      if (!detail::stopped(v)) v.visit_expr(*static_cast<const UnaryOp&>(e).operand);
      return;
    case ExprKind::Lambda: {
      const auto& n = static_cast<const Lambda&>(e);
      if (!detail::stopped(v)) v.visit_arguments(*n.args);
      if (!detail::stopped(v)) v.visit_expr(*n.body);
      return;
    }
    case ExprKind::IfExp: {
      const auto& n = static_cast<const IfExp&>(e);
      if (!detail::stopped(v)) v.visit_expr(*n.test);
      if (!detail::stopped(v)) v.visit_expr(*n.body);
      if (!detail::stopped(v)) v.visit_expr(*n.orelse);
      return;
    }
    case ExprKind::Dict: {
      const auto& n = static_cast<const Dict&>(e);
      visit_exprs(v, n.keys);  // every present key, then every value
      visit_exprs(v, n.values);
      return;
    }
    case ExprKind::Set:
      visit_exprs(v, static_cast<const Set&>(e).elts);
      return;
    case ExprKind::ListComp:
    case ExprKind::SetComp:
    case ExprKind::GeneratorExp: {
      const auto& n = static_cast<const SeqComp&>(e);
      if (!detail::stopped(v)) v.visit_expr(*n.elt);
      for (const Comprehension* c : n.generators) if (!detail::stopped(v)) v.visit_comprehension(*c);
      return;
    }
    case ExprKind::DictComp: {
      const auto& n = static_cast<const DictComp&>(e);
      if (!detail::stopped(v)) v.visit_expr(*n.key);
      if (!detail::stopped(v)) v.visit_expr(*n.value);
      for (const Comprehension* c : n.generators) if (!detail::stopped(v)) v.visit_comprehension(*c);
      return;
    }
    case ExprKind::Await:
      if (!detail::stopped(v)) v.visit_expr(*static_cast<const Await&>(e).value);
      return;
    case ExprKind::Yield:
      visit_opt(v, static_cast<const Yield&>(e).value);
      return;
    case ExprKind::YieldFrom:
      if (!detail::stopped(v)) v.visit_expr(*static_cast<const YieldFrom&>(e).value);
      return;
    case ExprKind::Compare: {
      const auto& n = static_cast<const Compare&>(e);
      if (!detail::stopped(v)) v.visit_expr(*n.left);
      visit_exprs(v, n.comparators);
      return;
    }
    case ExprKind::Call: {
      const auto& n = static_cast<const Call&>(e);
      if (!detail::stopped(v)) v.visit_expr(*n.func);
      visit_exprs(v, n.args);
      for (const Keyword* k : n.keywords) if (!detail::stopped(v)) v.visit_keyword(*k);
      return;
    }
    case ExprKind::FormattedValue: {
      const auto& n = static_cast<const FormattedValue&>(e);
      if (!detail::stopped(v)) v.visit_expr(*n.value);
      visit_opt(v, n.format_spec);
      return;
    }
    case ExprKind::Interpolation: {
      const auto& n = static_cast<const Interpolation&>(e);
      if (!detail::stopped(v)) v.visit_expr(*n.value);
      visit_opt(v, n.format_spec);
      return;
    }
    case ExprKind::JoinedStr:
      visit_exprs(v, static_cast<const JoinedStr&>(e).values);
      return;
    case ExprKind::TemplateStr:
      visit_exprs(v, static_cast<const TemplateStr&>(e).values);
      return;
    case ExprKind::Attribute:
      if (!detail::stopped(v)) v.visit_expr(*static_cast<const Attribute&>(e).value);
      return;
    case ExprKind::Subscript: {
      const auto& n = static_cast<const Subscript&>(e);
      if (!detail::stopped(v)) v.visit_expr(*n.value);
      if (!detail::stopped(v)) v.visit_expr(*n.slice);
      return;
    }
    case ExprKind::Starred:
      if (!detail::stopped(v)) v.visit_expr(*static_cast<const Starred&>(e).value);
      return;
    case ExprKind::List:
      visit_exprs(v, static_cast<const List&>(e).elts);
      return;
    case ExprKind::Tuple:
      visit_exprs(v, static_cast<const Tuple&>(e).elts);
      return;
    case ExprKind::Slice: {
      const auto& n = static_cast<const Slice&>(e);
      visit_opt(v, n.lower);
      visit_opt(v, n.upper);
      visit_opt(v, n.step);
      return;
    }
    case ExprKind::Constant:
    case ExprKind::Name:
      return;
  }
}

template <class V>
void walk_pattern(V& v, const Pattern& p) {
  switch (p.kind) {
    case PatternKind::MatchValue:
      if (!detail::stopped(v)) v.visit_expr(*static_cast<const MatchValue&>(p).value);
      return;
    case PatternKind::MatchSequence:
      for (const Pattern* x : static_cast<const MatchSequence&>(p).patterns) if (!detail::stopped(v)) v.visit_pattern(*x);
      return;
    case PatternKind::MatchOr:
      for (const Pattern* x : static_cast<const MatchOr&>(p).patterns) if (!detail::stopped(v)) v.visit_pattern(*x);
      return;
    case PatternKind::MatchMapping: {
      const auto& n = static_cast<const MatchMapping&>(p);
      detail::visit_exprs(v, n.keys);
      for (const Pattern* x : n.patterns) if (!detail::stopped(v)) v.visit_pattern(*x);
      return;
    }
    case PatternKind::MatchClass: {
      const auto& n = static_cast<const MatchClass&>(p);
      if (!detail::stopped(v)) v.visit_expr(*n.cls);
      for (const Pattern* x : n.patterns) if (!detail::stopped(v)) v.visit_pattern(*x);
      for (const Pattern* x : n.kwd_patterns) if (!detail::stopped(v)) v.visit_pattern(*x);
      return;
    }
    case PatternKind::MatchAs: {
      const auto& n = static_cast<const MatchAs&>(p);
      if (n.pattern && !detail::stopped(v)) v.visit_pattern(*n.pattern);
      return;
    }
    case PatternKind::MatchSingleton:
    case PatternKind::MatchStar:
      return;
  }
}

// The traversal interface. Every default visits the node's children in field order.
class Visitor {
 public:
  // Set by a pass that has found what it looked for: the walks then skip every visit
  // still to come (the current override returns normally).
  bool stop = false;

  virtual ~Visitor() = default;
  virtual void visit_stmt(const Stmt& s) { walk_stmt(*this, s); }
  virtual void visit_expr(const Expr& e) { walk_expr(*this, e); }
  virtual void visit_pattern(const Pattern& p) { walk_pattern(*this, p); }
  virtual void visit_arguments(const Arguments& a) { walk_arguments(*this, a); }
  virtual void visit_arg(const Arg& a) { walk_arg(*this, a); }
  virtual void visit_withitem(const WithItem& w) { walk_withitem(*this, w); }
  virtual void visit_type_param(const TypeParam& t) { walk_type_param(*this, t); }
  virtual void visit_excepthandler(const ExceptHandler& h) { walk_excepthandler(*this, h); }
  virtual void visit_keyword(const Keyword& k) { walk_keyword(*this, k); }
  virtual void visit_comprehension(const Comprehension& c) { walk_comprehension(*this, c); }
  virtual void visit_match_case(const MatchCase& c) { walk_match_case(*this, c); }

  // Every statement of a module, in order.
  void visit_module(const Module& m) {
    for (const Stmt* s : m.body) {
      if (stop) return;
      visit_stmt(*s);
    }
  }
};

namespace detail {
// Hands each direct child expression to `f` (through arguments, keywords and
// comprehensions, which hold expressions but are not expressions themselves).
template <class F>
struct ChildExprs {
  F& f;
  bool stop = false;
  void visit_expr(const Expr& e) { stop = !f(e); }
  void visit_stmt(const Stmt&) {}
  void visit_pattern(const Pattern&) {}
  void visit_arguments(const Arguments& a) { walk_arguments(*this, a); }
  void visit_arg(const Arg& a) { walk_arg(*this, a); }
  void visit_withitem(const WithItem& w) { walk_withitem(*this, w); }
  void visit_type_param(const TypeParam& t) { walk_type_param(*this, t); }
  void visit_excepthandler(const ExceptHandler&) {}
  void visit_keyword(const Keyword& k) { walk_keyword(*this, k); }
  void visit_comprehension(const Comprehension& c) { walk_comprehension(*this, c); }
  void visit_match_case(const MatchCase&) {}
};
}  // namespace detail

// Calls `f` on each direct child expression of `e` in field order while it returns
// true; false when some call returned false. Checks that treat most expressions
// alike (recurse, stop at the first error) handle the rest with this.
template <class F>
bool each_child_expr(const Expr& e, F&& f) {
  detail::ChildExprs<F> children{f};
  walk_expr(children, e);
  return !children.stop;
}

}  // namespace tw::tree
