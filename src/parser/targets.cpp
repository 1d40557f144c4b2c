// Assignment, deletion and loop targets: setting expression contexts, and reading
// `for`/`with`/comprehension targets.
#include <string>

#include "parser/parser.h"

namespace tw::parser {

using enum Code;

// Gives the noun that set_context puts after "cannot assign to " or "cannot delete ". Constants
// are split by value, so None, True, False and ellipsis are named and every other constant is
// "literal". The return after the switch covers any kind not listed.
const char* expr_name(const Expr& e) {
  switch (e.kind) {
    case ExprKind::BoolOp:
    case ExprKind::BinOp:
    case ExprKind::UnaryOp:
    case ExprKind::Slice:
      return "expression";
    case ExprKind::NamedExpr: return "named expression";
    case ExprKind::Lambda: return "lambda";
    case ExprKind::IfExp: return "conditional expression";
    case ExprKind::Dict: return "dict literal";
    case ExprKind::Set: return "set display";
    case ExprKind::ListComp: return "list comprehension";
    case ExprKind::SetComp: return "set comprehension";
    case ExprKind::DictComp: return "dict comprehension";
    case ExprKind::GeneratorExp: return "generator expression";
    case ExprKind::Await: return "await expression";
    case ExprKind::Yield:
    case ExprKind::YieldFrom:
      return "yield expression";
    case ExprKind::Compare: return "comparison";
    case ExprKind::Call: return "function call";
    case ExprKind::FormattedValue:
    case ExprKind::JoinedStr:
      return "f-string expression";
    case ExprKind::Interpolation:
    case ExprKind::TemplateStr:
      return "t-string expression";
    case ExprKind::Constant:
      switch (e.as<ConstantExpr>().value.kind()) {
        case ConstantKind::None: return "None";
        case ConstantKind::True: return "True";
        case ConstantKind::False: return "False";
        case ConstantKind::Ellipsis: return "ellipsis";
        default: return "literal";
      }
    case ExprKind::Attribute: return "attribute";
    case ExprKind::Subscript: return "subscript";
    case ExprKind::Starred: return "starred";
    case ExprKind::Name: return "name";
    case ExprKind::List: return "list";
    case ExprKind::Tuple: return "tuple";
  }
  return "expression";
}

// Sets ctx on Name, Attribute and Subscript, and on List and Tuple after every element has passed.
// Starred is accepted only when not deleting. The first element that fails stops the walk, and any
// elements set before it keep the new context. For `(a, 1) = x`, the 1 yields "cannot assign to
// literal" at the 1's location.
bool Parser::set_context(Expr* e, ExprContext ctx) {
  switch (e->kind) {
    case ExprKind::Name:
      e->as<Name>().ctx = ctx;
      return true;
    case ExprKind::Attribute:
      e->as<Attribute>().ctx = ctx;
      return true;
    case ExprKind::Subscript:
      e->as<Subscript>().ctx = ctx;
      return true;
    case ExprKind::List:
      for (Expr* elt : e->as<List>().elts)
        if (!set_context(elt, ctx)) return false;
      e->as<List>().ctx = ctx;
      return true;
    case ExprKind::Tuple:
      for (Expr* elt : e->as<Tuple>().elts)
        if (!set_context(elt, ctx)) return false;
      e->as<Tuple>().ctx = ctx;
      return true;
    case ExprKind::Starred:
      // Deletion targets are never starred.
      if (ctx != ExprContext::Del) {
        if (!set_context(e->as<Starred>().value, ctx)) return false;
        e->as<Starred>().ctx = ctx;
        return true;
      }
      break;
    default:
      break;
  }
  // The message names the innermost rejected node, not the whole target.
  std::string message = ctx == ExprContext::Del ? "cannot delete " : "cannot assign to ";
  message += expr_name(*e);
  return demote(std::move(message), e->loc.line, e->loc.col);
}

// A single target with no comma after it is returned bare. With a comma, the targets are gathered
// into a Store tuple, so `a,` gives a one-element tuple.
Expr* Parser::star_targets() {
  std::size_t start = pos_;
  Expr* first = star_target();
  if (!first || !at(Comma)) return first;
  Collect<Expr*> elts(exprs_);
  elts.push(first);
  while (eat(Comma)) {
    // A trailing comma ends the list: in `a, b,` the loop stops when nothing can follow the last
    // comma, giving a tuple of two.
    if (!can_start_expression(pos_)) break;
    Expr* e = star_target();
    if (!e) return nullptr;
    elts.push(e);
  }
  return node<Tuple>(span(start), finish(elts), ExprContext::Store);
}

Expr* Parser::star_target() {
  // Each star_target call enters one Nest level, so deeply nested targets stop with nullptr
  // instead of recursing on.
  Nest nest(*this, COST_BRACKET);
  if (nest.too_deep()) return nullptr;
  std::size_t start = pos_;
  if (eat(Star)) {
    // `**` is rejected here. A single `*` recurses, so each star wraps the inner target in a
    // Starred node.
    if (at(Star)) return syntax_error();
    Expr* inner = star_target();
    if (!inner) return nullptr;
    return node<Starred>(span(start), inner, ExprContext::Store);
  }
  Expr* t = target_atom();
  // Non-starred targets are checked by set_context, which rejects calls, literals and other forms
  // that cannot be stored into.
  if (!t || !set_context(t, ExprContext::Store)) return nullptr;
  return t;
}

Expr* Parser::target_atom() {
  std::size_t start = pos_;
  Expr* a = atom();
  if (!a) return nullptr;
  // The atom and its start position go to primary, so `a.b[0]` is read whole before set_context
  // checks it.
  return primary(start, a);
}

}  // namespace tw::parser
