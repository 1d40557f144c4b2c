// Diagnostic-pass checks of assignment targets: statements that do not read as an
// assignment, augmented assignment or annotation although they have the shape of one,
// and the targets of `for`, comprehension clauses, `with ... as` and `del`.
#include <string>

#include "parser/parser.h"

namespace tw::parser {

using lexer::Kind;
using enum Code;

namespace {

bool augmented_operator(Code c) {
  switch (c) {
    case PlusEqual:
    case MinEqual:
    case StarEqual:
    case AtEqual:
    case SlashEqual:
    case PercentEqual:
    case AmperEqual:
    case VBarEqual:
    case CircumflexEqual:
    case LeftShiftEqual:
    case RightShiftEqual:
    case DoubleStarEqual:
    case DoubleSlashEqual:
      return true;
    default:
      return false;
  }
}

}  // namespace

const Expr* Parser::invalid_target(const Expr* e, TargetUse use) {
  switch (e->kind) {
    case ExprKind::Name:
    case ExprKind::Attribute:
    case ExprKind::Subscript:
      return nullptr;
    case ExprKind::List:
      for (const Expr* elt : e->as<List>().elts)
        if (const Expr* bad = invalid_target(elt, use)) return bad;
      return nullptr;
    case ExprKind::Tuple:
      for (const Expr* elt : e->as<Tuple>().elts)
        if (const Expr* bad = invalid_target(elt, use)) return bad;
      return nullptr;
    case ExprKind::Starred:
      if (use == TargetUse::Delete) return e;
      return invalid_target(e->as<Starred>().value, use);
    case ExprKind::Compare: {
      // `for x in y` read as one expression is a comparison whose left side is the
      // target.
      const Compare& c = e->as<Compare>();
      if (use == TargetUse::For) return c.ops[0] == CmpOperator::In ? invalid_target(c.left, use) : nullptr;
      return e;
    }
    default:
      return e;
  }
}

Failure Parser::invalid_target_error(const Expr* e, TargetUse use) {
  if (const Expr* bad = invalid_target(e, use)) {
    std::string message = use == TargetUse::Delete ? "cannot delete " : "cannot assign to ";
    message += expr_name(*bad);
    return specific(std::move(message), bad->loc.line, bad->loc.col);
  }
  return error_at_token(furthest_, "invalid syntax");
}

// ------------------------------------------------------------------ statements

bool Parser::targets_then_equal() {
  std::size_t before = pos_;
  Expr* t = quietly([&] { return star_targets(); });
  if (t && eat(Equal)) return true;
  pos_ = before;
  error_.reset();
  return false;
}

bool Parser::assignment_reads() {
  const std::size_t start = pos_;
  // The grammar takes the longest value that reads (what follows is the next
  // statement's business).
  auto value = [&] { return leniently([&] { return at(KwYield) ? yield_expression() : star_expressions(); }); };
  // `name: annotation [= value]`, `(target): ...`, `a.b: ...`, `a[b]: ...`.
  {
    bool head = false;
    if (at_name() && code_ahead(1) == Colon) {
      bump();
      head = true;
    } else {
      Expr* t = quietly([&] { return star_target(); });
      head = t && (t->kind == ExprKind::Name ? toks_.code(start) == LPar
                                               : t->kind == ExprKind::Attribute || t->kind == ExprKind::Subscript);
      if (!head) {
        pos_ = start;
        error_.reset();
      }
    }
    if (head && eat(Colon)) {
      if (leniently([&] { return expression(); }) && (!eat(Equal) || value())) return true;
      if (!rewind(start)) return false;
    } else {
      pos_ = start;
    }
  }
  // `targets = ... = value`, not followed by `=`.
  if (targets_then_equal()) {
    while (targets_then_equal()) {
    }
    if (value() && !at(Equal)) return true;
    if (!rewind(start)) return false;
  }
  // `target op= value`.
  {
    Expr* t = quietly([&] { return star_target(); });
    if (t && (t->kind == ExprKind::Name || t->kind == ExprKind::Attribute || t->kind == ExprKind::Subscript) &&
        augmented_operator(code())) {
      bump();
      if (value()) return true;
      // The grammar commits to an augmented assignment once its operator is read.
      if (!raised()) error_.reset();
      pos_ = start;
      return !raised();
    }
    pos_ = start;
    error_.reset();
  }
  return false;
}

bool Parser::check_assignment() {
  const std::size_t start = pos_;
  if (assignment_reads()) return rewind(start);
  if (!rewind(start)) return false;

  // A list or tuple (possibly in parentheses) annotated.
  if (at(LSqb) || at(LPar)) {
    Expr* t = atom();
    if (t && (t->kind == ExprKind::List || t->kind == ExprKind::Tuple) && eat(Colon) && expression()) {
      return specific(std::string("only single target (not ") + (t->kind == ExprKind::List ? "list" : "tuple") +
                          ") can be annotated",
                      t->loc.line, t->loc.col);
    }
    if (!rewind(start)) return false;
  }
  // `a, b: annotation`. After the first comma come any number of comma-separated
  // lists, one right after the other: a missing comma does not end the search, so
  // `a, b c = d` has `c = d` read as a named expression (and refused as one).
  {
    Expr* first = star_named_expression();
    if (first && eat(Comma)) {
      while (!at(Colon)) {
        std::size_t before = pos_;
        if (!star_named_expression()) {
          if (raised()) return false;
          pos_ = before;
          break;
        }
        eat(Comma);
      }
      if (eat(Colon) && expression())
        return specific("only single target (not tuple) can be annotated", first->loc.line, first->loc.col);
    }
    if (!rewind(start)) return false;
  }
  // Anything else annotated. A name, attribute or subscript (parenthesized or not)
  // followed by `: annotation` is an annotated assignment as far as it goes, so the
  // error lies further on.
  {
    Expr* target = expression();
    const bool assignable = target && (target->kind == ExprKind::Name || target->kind == ExprKind::Attribute ||
                                       target->kind == ExprKind::Subscript);
    if (target && !assignable && eat(Colon) && expression())
      return specific("illegal target for annotation", target->loc.line, target->loc.col);
    if (!rewind(start)) return false;
  }
  // `... = target = value` with a target that cannot be assigned.
  {
    while (targets_then_equal()) {
    }
    std::size_t at_value = pos_;
    Expr* e = star_expressions();
    if (e && at(Equal)) return invalid_target_error(e, TargetUse::Assign);
    if (!rewind(at_value)) return false;
    if (at(KwYield)) {
      Expr* y = yield_expression();
      if (y && at(Equal)) return specific("assignment to yield expression not possible", y->loc.line, y->loc.col);
    }
    if (!rewind(start)) return false;
  }
  // An augmented assignment to something else than a name, attribute or subscript.
  {
    Expr* target = star_expressions();
    if (target && augmented_operator(code())) {
      bump();
      if (at(KwYield) ? yield_expression() : star_expressions()) {
        std::string message = "'";
        message += expr_name(*target);
        message += "' is an illegal expression for augmented assignment";
        return specific(std::move(message), target->loc.line, target->loc.col);
      }
    }
  }
  return rewind(start);
}

// ------------------------------------------------------------------ other targets

bool Parser::check_for_targets(std::size_t start, bool clause) {
  pos_ = start;
  error_.reset();
  if (clause && grammar_ >= Grammar::Py313) {
    // The variables of a comprehension clause without `in` after them.
    bool read = false;
    while (leniently([&] { return binary(1); })) {
      read = true;
      if (!eat(Comma) || at(KwIn)) break;
      if (!can_start_expression(pos_)) break;
    }
    if (raised()) return false;
    if (read && !at(KwIn)) return error_at_token(furthest_, "'in' expected after for-loop variables");
    pos_ = start;
    error_.reset();
  }
  Expr* e = leniently([&] { return star_expressions(); });
  if (e) return invalid_target_error(e, TargetUse::For);
  return rewind(start);
}

bool Parser::check_with_target(std::size_t start) {
  pos_ = start;
  error_.reset();
  Expr* e = expression();
  if (e && (at(Comma) || at(RPar) || at(Colon))) return invalid_target_error(e, TargetUse::Assign);
  return rewind(start);
}

bool Parser::check_del_targets(std::size_t start) {
  pos_ = start;
  error_.reset();
  // The longest expressions that read: `del f(), x +` words the call.
  Expr* e = leniently([&] { return star_expressions(); });
  if (e) return invalid_target_error(e, TargetUse::Delete);
  return rewind(start);
}

}  // namespace tw::parser
