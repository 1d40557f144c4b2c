#pragma once
// Small questions about the tree that several rules and facts ask: is this the main
// block, a TYPE_CHECKING block, a literal, a type; what are a definition's decorator
// names; which name does an import bind.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/regex.h"
#include "tree/ast.h"

namespace tw::rules {

// 'text' in single quotes, as the messages show names.
std::string quoted(std::string_view text);

// At least 5 characters, beginning and ending with "__".
bool is_dunder(std::string_view name);

// `if __name__ == "__main__":` (either order of the operands).
bool is_main_block(const tree::Stmt& s);
// `if TYPE_CHECKING:` or `if typing.TYPE_CHECKING:`.
bool is_type_checking_block(const tree::Stmt& s);

// One text per decorator: "name", "a.b.name" for a dotted name (a call's callee for a
// call), empty for anything else.
std::vector<std::string> decorator_names(const tree::Array<tree::Expr*>& decorators);
bool has_decorator(const tree::Array<tree::Expr*>& decorators, std::initializer_list<std::string_view> names);

// A constant (not `...`), a signed number, or a tuple of such.
bool is_immutable_literal(const tree::Expr& e);
// A name, dotted name, either subscripted once, `None`, or a union (`|`) of them.
bool is_type_expression(const tree::Expr& e);
// The value of a string constant (lone surrogates as U+FFFD), else nothing.
std::optional<std::string> str_constant(const tree::Expr& e);
bool is_str_constant(const tree::Expr& e, std::string_view text);
// The name an import alias binds: its `as` name, else the module path up to its first '.'.
std::string_view alias_binding(const tree::Alias& alias);
// The last dotted component of the imported name.
std::string_view imported_component(const tree::Alias& alias);
// `is_name(e, "x")`: e is the Name x.
bool is_name(const tree::Expr* e, std::string_view id);
// The first statement of a body when it is an expression statement holding a string.
const tree::ConstantExpr* docstring_constant(const tree::Array<tree::Stmt*>& body);

// Calls `body_fn` on each statement list of a compound statement (loop, if, with,
// match case, try parts), in source order; definitions and simple statements have none.
template <class F>
void for_each_block(const tree::Stmt& s, F body_fn);

// Does `predicate` hold for `e` or any expression nested in it (lambdas,
// comprehensions and f-string parts included)? Depth-first, stops at the first hit.
template <class P>
bool any_expr(const tree::Expr& e, P predicate);

}  // namespace tw::rules

#include "tree/visitor.h"

namespace tw::rules {

namespace detail {
template <class P>
struct AnyExpr {
  P& predicate;
  bool found = false;
  void visit_stmt(const tree::Stmt&) {}
  void visit_expr(const tree::Expr& e) {
    if (found) return;
    if (predicate(e)) {
      found = true;
      return;
    }
    tree::walk_expr(*this, e);
  }
  void visit_pattern(const tree::Pattern&) {}
  void visit_arguments(const tree::Arguments& a) { tree::walk_arguments(*this, a); }
  void visit_arg(const tree::Arg& a) { tree::walk_arg(*this, a); }
  void visit_withitem(const tree::WithItem&) {}
  void visit_type_param(const tree::TypeParam&) {}
  void visit_excepthandler(const tree::ExceptHandler&) {}
  void visit_keyword(const tree::Keyword& k) { tree::walk_keyword(*this, k); }
  void visit_comprehension(const tree::Comprehension& c) { tree::walk_comprehension(*this, c); }
  void visit_match_case(const tree::MatchCase&) {}
};
}  // namespace detail

template <class F>
void for_each_block(const tree::Stmt& s, F body_fn) {
  using namespace tree;
  switch (s.kind) {
    case StmtKind::For:
    case StmtKind::AsyncFor:
      body_fn(s.as<For>().body);
      body_fn(s.as<For>().orelse);
      return;
    case StmtKind::While:
      body_fn(s.as<While>().body);
      body_fn(s.as<While>().orelse);
      return;
    case StmtKind::If:
      body_fn(s.as<If>().body);
      body_fn(s.as<If>().orelse);
      return;
    case StmtKind::With:
    case StmtKind::AsyncWith:
      body_fn(s.as<With>().body);
      return;
    case StmtKind::Match:
      for (const MatchCase* c : s.as<Match>().cases) body_fn(c->body);
      return;
    case StmtKind::Try:
    case StmtKind::TryStar: {
      const auto& t = s.as<Try>();
      body_fn(t.body);
      for (const ExceptHandler* h : t.handlers) body_fn(h->body);
      body_fn(t.orelse);
      body_fn(t.finalbody);
      return;
    }
    default:
      return;
  }
}

template <class P>
bool any_expr(const tree::Expr& e, P predicate) {
  detail::AnyExpr<P> walker{predicate};
  walker.visit_expr(e);
  return walker.found;
}

}  // namespace tw::rules
