// Structural equality of two trees, field for field as the canonical dump writes them.
// Each function below follows its counterpart in dump.cpp: a field the dump writes is
// compared, a field it leaves out is not, an optional field it writes only when
// present is compared for presence and then for value.
#include "tree/compare.h"

namespace tw::tree {

namespace {

bool same(const OptText& a, const OptText& b) { return a.has_value() == b.has_value() && a.view() == b.view(); }

template <class T, class F>
bool same_list(const Array<T>& a, const Array<T>& b, F each) {
  if (a.size() != b.size()) return false;
  for (std::uint32_t i = 0; i < a.size(); ++i)
    if (!each(a[i], b[i])) return false;
  return true;
}

bool same_values(const Array<SmallStr>& a, const Array<SmallStr>& b) {
  return same_list(a, b, [](const SmallStr& x, const SmallStr& y) { return x == y; });
}

bool same_values(const Array<CmpOperator>& a, const Array<CmpOperator>& b) {
  return same_list(a, b, [](CmpOperator x, CmpOperator y) { return x == y; });
}

bool stmt(const Stmt& a, const Stmt& b);
bool expr(const Expr& a, const Expr& b);
bool pattern(const Pattern& a, const Pattern& b);

bool body(const Array<Stmt*>& a, const Array<Stmt*>& b) {
  return same_list(a, b, [](const Stmt* x, const Stmt* y) { return stmt(*x, *y); });
}

// An optional child, or an element of a list of expressions that may be missing (the
// dump writes "None" for it).
bool opt(const Expr* a, const Expr* b) {
  if (!a || !b) return a == b;
  return expr(*a, *b);
}

bool exprs(const Array<Expr*>& a, const Array<Expr*>& b) { return same_list(a, b, opt); }

bool patterns(const Array<Pattern*>& a, const Array<Pattern*>& b) {
  return same_list(a, b, [](const Pattern* x, const Pattern* y) { return pattern(*x, *y); });
}

bool arg(const Arg& a, const Arg& b) {
  return a.arg == b.arg && opt(a.annotation, b.annotation) && same(a.type_comment, b.type_comment);
}

bool opt_arg(const Arg* a, const Arg* b) {
  if (!a || !b) return a == b;
  return arg(*a, *b);
}

bool args(const Array<Arg*>& a, const Array<Arg*>& b) {
  return same_list(a, b, [](const Arg* x, const Arg* y) { return arg(*x, *y); });
}

bool arguments(const Arguments& a, const Arguments& b) {
  return args(a.posonlyargs, b.posonlyargs) && args(a.args, b.args) && opt_arg(a.vararg, b.vararg) &&
         args(a.kwonlyargs, b.kwonlyargs) && exprs(a.kw_defaults, b.kw_defaults) && opt_arg(a.kwarg, b.kwarg) &&
         exprs(a.defaults, b.defaults);
}

bool keywords(const Array<Keyword*>& a, const Array<Keyword*>& b) {
  return same_list(a, b, [](const Keyword* x, const Keyword* y) { return x->arg == y->arg && expr(*x->value, *y->value); });
}

bool aliases(const Array<Alias*>& a, const Array<Alias*>& b) {
  return same_list(a, b, [](const Alias* x, const Alias* y) { return x->name == y->name && x->asname == y->asname; });
}

bool type_params(const Array<TypeParam*>& a, const Array<TypeParam*>& b) {
  return same_list(a, b, [](const TypeParam* x, const TypeParam* y) {
    // The dump writes a bound for a TypeVar only.
    return x->kind == y->kind && x->name == y->name &&
           (x->kind != TypeParamKind::TypeVar || opt(x->bound, y->bound)) &&
           opt(x->default_value, y->default_value);
  });
}

bool generators(const Array<Comprehension*>& a, const Array<Comprehension*>& b) {
  return same_list(a, b, [](const Comprehension* x, const Comprehension* y) {
    return expr(*x->target, *y->target) && expr(*x->iter, *y->iter) && exprs(x->ifs, y->ifs) &&
           x->is_async == y->is_async;
  });
}

bool stmt(const Stmt& a, const Stmt& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case StmtKind::FunctionDef:
    case StmtKind::AsyncFunctionDef: {
      const auto& x = static_cast<const FunctionDef&>(a);
      const auto& y = static_cast<const FunctionDef&>(b);
      return x.name == y.name && arguments(*x.args, *y.args) && body(x.body, y.body) &&
             exprs(x.decorator_list, y.decorator_list) && opt(x.returns, y.returns) &&
             same(x.type_comment, y.type_comment) && type_params(x.type_params, y.type_params);
    }
    case StmtKind::ClassDef: {
      const auto& x = static_cast<const ClassDef&>(a);
      const auto& y = static_cast<const ClassDef&>(b);
      return x.name == y.name && exprs(x.bases, y.bases) && keywords(x.keywords, y.keywords) &&
             body(x.body, y.body) && exprs(x.decorator_list, y.decorator_list) &&
             type_params(x.type_params, y.type_params);
    }
    case StmtKind::Return:
      return opt(static_cast<const Return&>(a).value, static_cast<const Return&>(b).value);
    case StmtKind::Delete:
      return exprs(static_cast<const Delete&>(a).targets, static_cast<const Delete&>(b).targets);
    case StmtKind::Assign: {
      const auto& x = static_cast<const Assign&>(a);
      const auto& y = static_cast<const Assign&>(b);
      return exprs(x.targets, y.targets) && expr(*x.value, *y.value) && same(x.type_comment, y.type_comment);
    }
    case StmtKind::TypeAlias: {
      const auto& x = static_cast<const TypeAlias&>(a);
      const auto& y = static_cast<const TypeAlias&>(b);
      return expr(*x.name, *y.name) && type_params(x.type_params, y.type_params) && expr(*x.value, *y.value);
    }
    case StmtKind::AugAssign: {
      const auto& x = static_cast<const AugAssign&>(a);
      const auto& y = static_cast<const AugAssign&>(b);
      return expr(*x.target, *y.target) && x.op == y.op && expr(*x.value, *y.value);
    }
    case StmtKind::AnnAssign: {
      const auto& x = static_cast<const AnnAssign&>(a);
      const auto& y = static_cast<const AnnAssign&>(b);
      return expr(*x.target, *y.target) && expr(*x.annotation, *y.annotation) && opt(x.value, y.value) &&
             x.simple == y.simple;
    }
    case StmtKind::For:
    case StmtKind::AsyncFor: {
      const auto& x = static_cast<const For&>(a);
      const auto& y = static_cast<const For&>(b);
      return expr(*x.target, *y.target) && expr(*x.iter, *y.iter) && body(x.body, y.body) &&
             body(x.orelse, y.orelse) && same(x.type_comment, y.type_comment);
    }
    case StmtKind::While: {
      const auto& x = static_cast<const While&>(a);
      const auto& y = static_cast<const While&>(b);
      return expr(*x.test, *y.test) && body(x.body, y.body) && body(x.orelse, y.orelse);
    }
    case StmtKind::If: {
      const auto& x = static_cast<const If&>(a);
      const auto& y = static_cast<const If&>(b);
      return expr(*x.test, *y.test) && body(x.body, y.body) && body(x.orelse, y.orelse);
    }
    case StmtKind::With:
    case StmtKind::AsyncWith: {
      const auto& x = static_cast<const With&>(a);
      const auto& y = static_cast<const With&>(b);
      return same_list(x.items, y.items,
                       [](const WithItem* i, const WithItem* j) {
                         return expr(*i->context_expr, *j->context_expr) && opt(i->optional_vars, j->optional_vars);
                       }) &&
             body(x.body, y.body) && same(x.type_comment, y.type_comment);
    }
    case StmtKind::Match: {
      const auto& x = static_cast<const Match&>(a);
      const auto& y = static_cast<const Match&>(b);
      return expr(*x.subject, *y.subject) &&
             same_list(x.cases, y.cases, [](const MatchCase* i, const MatchCase* j) {
               return pattern(*i->pattern, *j->pattern) && opt(i->guard, j->guard) && body(i->body, j->body);
             });
    }
    case StmtKind::Raise: {
      const auto& x = static_cast<const Raise&>(a);
      const auto& y = static_cast<const Raise&>(b);
      return opt(x.exc, y.exc) && opt(x.cause, y.cause);
    }
    case StmtKind::Try:
    case StmtKind::TryStar: {
      const auto& x = static_cast<const Try&>(a);
      const auto& y = static_cast<const Try&>(b);
      return body(x.body, y.body) &&
             same_list(x.handlers, y.handlers,
                       [](const ExceptHandler* i, const ExceptHandler* j) {
                         return opt(i->type, j->type) && i->name == j->name && body(i->body, j->body);
                       }) &&
             body(x.orelse, y.orelse) && body(x.finalbody, y.finalbody);
    }
    case StmtKind::Assert: {
      const auto& x = static_cast<const Assert&>(a);
      const auto& y = static_cast<const Assert&>(b);
      return expr(*x.test, *y.test) && opt(x.msg, y.msg);
    }
    case StmtKind::Import:
      return aliases(static_cast<const Import&>(a).names, static_cast<const Import&>(b).names);
    case StmtKind::ImportFrom: {
      const auto& x = static_cast<const ImportFrom&>(a);
      const auto& y = static_cast<const ImportFrom&>(b);
      return x.module == y.module && aliases(x.names, y.names) && x.level == y.level;
    }
    case StmtKind::Global:
      return same_values(static_cast<const Global&>(a).names, static_cast<const Global&>(b).names);
    case StmtKind::Nonlocal:
      return same_values(static_cast<const Nonlocal&>(a).names, static_cast<const Nonlocal&>(b).names);
    case StmtKind::Expr:
      return expr(*static_cast<const ExprStmt&>(a).value, *static_cast<const ExprStmt&>(b).value);
    case StmtKind::Pass:
    case StmtKind::Break:
    case StmtKind::Continue:
      return true;
  }
  return false;
}

bool expr(const Expr& a, const Expr& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ExprKind::BoolOp: {
      const auto& x = static_cast<const BoolOp&>(a);
      const auto& y = static_cast<const BoolOp&>(b);
      return x.op == y.op && exprs(x.values, y.values);
    }
    case ExprKind::NamedExpr: {
      const auto& x = static_cast<const NamedExpr&>(a);
      const auto& y = static_cast<const NamedExpr&>(b);
      return expr(*x.target, *y.target) && expr(*x.value, *y.value);
    }
    case ExprKind::BinOp: {
      const auto& x = static_cast<const BinOp&>(a);
      const auto& y = static_cast<const BinOp&>(b);
      return x.op == y.op && expr(*x.left, *y.left) && expr(*x.right, *y.right);
    }
    case ExprKind::UnaryOp: {
      const auto& x = static_cast<const UnaryOp&>(a);
      const auto& y = static_cast<const UnaryOp&>(b);
      return x.op == y.op && expr(*x.operand, *y.operand);
    }
    case ExprKind::Lambda: {
      const auto& x = static_cast<const Lambda&>(a);
      const auto& y = static_cast<const Lambda&>(b);
      return arguments(*x.args, *y.args) && expr(*x.body, *y.body);
    }
    case ExprKind::IfExp: {
      const auto& x = static_cast<const IfExp&>(a);
      const auto& y = static_cast<const IfExp&>(b);
      return expr(*x.test, *y.test) && expr(*x.body, *y.body) && expr(*x.orelse, *y.orelse);
    }
    case ExprKind::Dict: {
      const auto& x = static_cast<const Dict&>(a);
      const auto& y = static_cast<const Dict&>(b);
      return exprs(x.keys, y.keys) && exprs(x.values, y.values);
    }
    case ExprKind::Set:
      return exprs(static_cast<const Set&>(a).elts, static_cast<const Set&>(b).elts);
    case ExprKind::ListComp:
    case ExprKind::SetComp:
    case ExprKind::GeneratorExp: {
      const auto& x = static_cast<const SeqComp&>(a);
      const auto& y = static_cast<const SeqComp&>(b);
      return expr(*x.elt, *y.elt) && generators(x.generators, y.generators);
    }
    case ExprKind::DictComp: {
      const auto& x = static_cast<const DictComp&>(a);
      const auto& y = static_cast<const DictComp&>(b);
      return expr(*x.key, *y.key) && expr(*x.value, *y.value) && generators(x.generators, y.generators);
    }
    case ExprKind::Await:
      return expr(*static_cast<const Await&>(a).value, *static_cast<const Await&>(b).value);
    case ExprKind::Yield:
      return opt(static_cast<const Yield&>(a).value, static_cast<const Yield&>(b).value);
    case ExprKind::YieldFrom:
      return expr(*static_cast<const YieldFrom&>(a).value, *static_cast<const YieldFrom&>(b).value);
    case ExprKind::Compare: {
      const auto& x = static_cast<const Compare&>(a);
      const auto& y = static_cast<const Compare&>(b);
      return same_values(x.ops, y.ops) && expr(*x.left, *y.left) && exprs(x.comparators, y.comparators);
    }
    case ExprKind::Call: {
      const auto& x = static_cast<const Call&>(a);
      const auto& y = static_cast<const Call&>(b);
      return expr(*x.func, *y.func) && exprs(x.args, y.args) && keywords(x.keywords, y.keywords);
    }
    case ExprKind::FormattedValue: {
      const auto& x = static_cast<const FormattedValue&>(a);
      const auto& y = static_cast<const FormattedValue&>(b);
      return x.conversion == y.conversion && expr(*x.value, *y.value) && opt(x.format_spec, y.format_spec);
    }
    case ExprKind::Interpolation: {
      const auto& x = static_cast<const Interpolation&>(a);
      const auto& y = static_cast<const Interpolation&>(b);
      return x.conversion == y.conversion && x.str == y.str && expr(*x.value, *y.value) &&
             opt(x.format_spec, y.format_spec);
    }
    case ExprKind::JoinedStr:
      return exprs(static_cast<const JoinedStr&>(a).values, static_cast<const JoinedStr&>(b).values);
    case ExprKind::TemplateStr:
      return exprs(static_cast<const TemplateStr&>(a).values, static_cast<const TemplateStr&>(b).values);
    case ExprKind::Constant: {
      const auto& x = static_cast<const ConstantExpr&>(a);
      const auto& y = static_cast<const ConstantExpr&>(b);
      return x.value == y.value && same(x.kind_text, y.kind_text);
    }
    case ExprKind::Attribute: {
      const auto& x = static_cast<const Attribute&>(a);
      const auto& y = static_cast<const Attribute&>(b);
      return x.ctx == y.ctx && x.attr == y.attr && expr(*x.value, *y.value);
    }
    case ExprKind::Subscript: {
      const auto& x = static_cast<const Subscript&>(a);
      const auto& y = static_cast<const Subscript&>(b);
      return x.ctx == y.ctx && expr(*x.value, *y.value) && expr(*x.slice, *y.slice);
    }
    case ExprKind::Starred: {
      const auto& x = static_cast<const Starred&>(a);
      const auto& y = static_cast<const Starred&>(b);
      return x.ctx == y.ctx && expr(*x.value, *y.value);
    }
    case ExprKind::Name: {
      const auto& x = static_cast<const Name&>(a);
      const auto& y = static_cast<const Name&>(b);
      return x.ctx == y.ctx && x.id == y.id;
    }
    case ExprKind::List: {
      const auto& x = static_cast<const List&>(a);
      const auto& y = static_cast<const List&>(b);
      return x.ctx == y.ctx && exprs(x.elts, y.elts);
    }
    case ExprKind::Tuple: {
      const auto& x = static_cast<const Tuple&>(a);
      const auto& y = static_cast<const Tuple&>(b);
      return x.ctx == y.ctx && exprs(x.elts, y.elts);
    }
    case ExprKind::Slice: {
      const auto& x = static_cast<const Slice&>(a);
      const auto& y = static_cast<const Slice&>(b);
      return opt(x.lower, y.lower) && opt(x.upper, y.upper) && opt(x.step, y.step);
    }
  }
  return false;
}

bool pattern(const Pattern& a, const Pattern& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case PatternKind::MatchValue:
      return expr(*static_cast<const MatchValue&>(a).value, *static_cast<const MatchValue&>(b).value);
    case PatternKind::MatchSingleton:
      return static_cast<const MatchSingleton&>(a).value == static_cast<const MatchSingleton&>(b).value;
    case PatternKind::MatchSequence:
      return patterns(static_cast<const MatchSequence&>(a).patterns, static_cast<const MatchSequence&>(b).patterns);
    case PatternKind::MatchMapping: {
      const auto& x = static_cast<const MatchMapping&>(a);
      const auto& y = static_cast<const MatchMapping&>(b);
      return exprs(x.keys, y.keys) && patterns(x.patterns, y.patterns) && x.rest == y.rest;
    }
    case PatternKind::MatchClass: {
      const auto& x = static_cast<const MatchClass&>(a);
      const auto& y = static_cast<const MatchClass&>(b);
      return expr(*x.cls, *y.cls) && patterns(x.patterns, y.patterns) && same_values(x.kwd_attrs, y.kwd_attrs) &&
             patterns(x.kwd_patterns, y.kwd_patterns);
    }
    case PatternKind::MatchStar:
      return static_cast<const MatchStar&>(a).name == static_cast<const MatchStar&>(b).name;
    case PatternKind::MatchAs: {
      const auto& x = static_cast<const MatchAs&>(a);
      const auto& y = static_cast<const MatchAs&>(b);
      if (!x.pattern || !y.pattern) {
        if (x.pattern != y.pattern) return false;
      } else if (!pattern(*x.pattern, *y.pattern)) {
        return false;
      }
      return x.name == y.name;
    }
    case PatternKind::MatchOr:
      return patterns(static_cast<const MatchOr&>(a).patterns, static_cast<const MatchOr&>(b).patterns);
  }
  return false;
}

}  // namespace

bool same_tree(const Array<Stmt*>& a, const Array<Stmt*>& b) { return body(a, b); }

}  // namespace tw::tree
