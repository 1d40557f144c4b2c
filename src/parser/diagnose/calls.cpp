// Diagnostic-pass checks of call arguments and starred elements.
//
// The arguments of a call are read by shape first, as the grammar's argument list:
// positional arguments, then keyword arguments and `*` unpackings, then keyword
// arguments and `**` unpackings, each shape checked for CPython's wordings of an
// argument that cannot be (`True=`, `f(x)=`, `*a=`, `**k=`, `x=y for ...`). When that
// list does not end at the `)`, the misplacements are worded in CPython's order: `*`
// after `**`, a generator that is not the sole argument, a keyword without value,
// and a positional argument after keyword arguments.
#include <string>

#include "parser/parser.h"

namespace tw::parser {

using lexer::Kind;
using enum Code;

// ------------------------------------------------------------------ prefixes

bool Parser::operand_prefix() {
  const std::size_t start = pos_;
  while (true) {
    Code c = code();
    if (c == Plus || c == Minus || c == Tilde || c == KwAwait) {
      bump();
      continue;
    }
    break;
  }
  bool found = false;
  switch (kind()) {
    case Kind::Name:
      found = !is_hard_keyword(code()) || at(KwTrue) || at(KwFalse) || at(KwNone);
      break;
    case Kind::Number:
    case Kind::String:
    case Kind::FStringStart:
    case Kind::TStringStart:
      found = true;
      break;
    case Kind::Op:
      if (at(Ellipsis)) {
        found = true;
      } else if (at(LPar) || at(LSqb) || at(LBrace)) {
        found = atom() != nullptr;
        if (!found && raised()) return false;
      }
      break;
    default:
      break;
  }
  if (!rewind(start)) return false;
  return found;
}

bool Parser::expression_prefix() {
  const std::size_t start = pos_;
  while (at(KwNot)) bump();
  if (at(KwLambda)) {
    bool found = lambda_expression() != nullptr;
    if (!rewind(start)) return false;
    return found;
  }
  bool found = operand_prefix();
  if (raised()) return false;
  pos_ = start;
  return found;
}

// ------------------------------------------------------------------ starred elements

bool Parser::check_star_assignment() {
  const std::size_t star = pos_;
  bump();
  if (expression() && at(Equal)) {
    bump();
    if (expression()) return error_at_token(star, "cannot assign to iterable argument unpacking");
  }
  return rewind(star);
}

bool Parser::check_star_element() {
  const std::size_t star = pos_;
  // Only a first element (right after the bracket) is worded.
  Code before = star > 0 ? toks_.code(star - 1) : None;
  if (before != LPar && before != LSqb && before != LBrace) return true;
  if (!check_star_assignment()) return false;
  bump();
  bool found = operand_prefix();
  if (raised()) return false;
  pos_ = star;
  if (found) return true;
  return error_at_token(furthest_, "Invalid star expression");
}

// ------------------------------------------------------------------ argument shapes

bool Parser::starred_argument(ArgShape& shape) {
  if (!at(Star)) return false;
  const std::size_t star = pos_;
  if (!check_star_assignment()) return false;
  bump();
  Expr* value = expression();
  if (!value) {
    if (raised()) return false;
    pos_ = star;
    return error_at_token(furthest_, "Invalid star expression");
  }
  ++shape.positional;
  shape.last_positional = value;
  return true;
}

bool Parser::positional_argument(ArgShape& shape) {
  const std::size_t start = pos_;
  if (at(Star)) return starred_argument(shape);
  Expr* e = named_expression_arg();
  if (!e) return miss(start);
  if (e->kind != ExprKind::NamedExpr && at(ColonEqual)) return miss(start);
  if (at(Equal)) return miss(start);
  ++shape.positional;
  shape.last_positional = e;
  return true;
}

bool Parser::check_keyword_argument() {
  const std::size_t start = pos_;
  Code c = code();
  if ((c == KwTrue || c == KwFalse || c == KwNone) && code_ahead(1) == Equal)
    return error_at_token(start, "cannot assign to " + std::string(code_text(c)));
  if (at_name() && code_ahead(1) == Equal) {
    bump();
    bump();
    if (expression() && at_comprehension() && comprehension_clauses_read())
      return error_at_token(start, "invalid syntax. Maybe you meant '==' or ':=' instead of '='?");
    return rewind(start);
  }
  if (!(at_name() && code_ahead(1) == Equal)) {
    Expr* e = expression();
    if (e && at(Equal)) return specific("expression cannot contain assignment, perhaps you meant \"==\"?", e->loc.line, e->loc.col);
    if (!rewind(start)) return false;
  }
  if (at(DoubleStar)) {
    bump();
    if (expression() && eat(Equal) && expression())
      return error_at_token(start, "cannot assign to keyword argument unpacking");
    return rewind(start);
  }
  return true;
}

bool Parser::keyword_argument(bool double_starred, ArgShape& shape) {
  const std::size_t start = pos_;
  if (!check_keyword_argument()) return false;
  if (at_name() && code_ahead(1) == Equal) {
    bump();
    bump();
    if (expression()) {
      ++shape.keywords;
      return true;
    }
    return miss(start);
  }
  if (double_starred) {
    if (!at(DoubleStar)) return false;
    bump();
    if (expression()) {
      ++shape.keywords;
      shape.double_starred = true;
      return true;
    }
    return miss(start);
  }
  return starred_argument(shape);
}

bool Parser::keyword_arguments(ArgShape& shape) {
  const std::size_t start = pos_;
  // Keyword arguments and `*` unpackings, then (after a comma) keyword arguments and
  // `**` unpackings; either group alone.
  std::size_t single = 0;
  while (true) {
    std::size_t before = pos_;
    if (single && !eat(Comma)) break;
    if (!keyword_argument(false, shape)) {
      if (raised()) return false;
      pos_ = before;
      break;
    }
    ++single;
  }
  std::size_t doubled = 0;
  while (true) {
    std::size_t before = pos_;
    if ((single || doubled) && !eat(Comma)) break;
    if (!keyword_argument(true, shape)) {
      if (raised()) return false;
      pos_ = before;
      break;
    }
    ++doubled;
  }
  if (single || doubled) return true;
  return miss(start);
}

bool Parser::positional_arguments(ArgShape& shape, std::size_t& n) {
  while (true) {
    std::size_t before = pos_;
    if (n && !eat(Comma)) break;
    if (!positional_argument(shape)) {
      if (raised()) return false;
      pos_ = before;
      break;
    }
    ++n;
  }
  return true;
}

bool Parser::arguments_shape(ArgShape& shape) {
  const std::size_t start = pos_;
  shape = ArgShape{};
  std::size_t n = 0;
  if (!positional_arguments(shape, n)) return false;
  if (n) {
    std::size_t before = pos_;
    if (!(eat(Comma) && keyword_arguments(shape))) {
      if (raised()) return false;
      pos_ = before;
    }
    return true;
  }
  if (keyword_arguments(shape)) return true;
  return miss(start);
}

bool Parser::comprehension_clauses_read() {
  Array<Comprehension*> generators;
  return comprehensions(generators);
}

// ------------------------------------------------------------------ whole lists

bool Parser::check_call_arguments(bool call) {
  const std::size_t start = pos_;
  if (at(RPar) || !first_check(Check::CallArguments)) return true;
  // `f(*a for a in b)`: a starred generator element.
  if (call && at(Star)) {
    bump();
    if (expression() && at_comprehension() && comprehension_clauses_read())
      return error_at_token(start, "iterable unpacking cannot be used in comprehension");
    if (!rewind(start)) return false;
  }
  ArgShape shape;
  // The arguments as the grammar reads them, ending at the `)`.
  if (arguments_shape(shape)) {
    eat(Comma);
    if (at(RPar)) return rewind(start);
  }
  if (!rewind(start)) return false;

  // `*` after `**` (right after the keyword arguments).
  {
    std::size_t n = 0;
    if (!positional_arguments(shape, n)) return false;
    bool read = n ? eat(Comma) && keyword_arguments(shape) : keyword_arguments(shape);
    if (raised()) return false;
    if (read && at(Comma)) {
      std::size_t comma = pos_;
      bump();
      ArgShape rest;
      if (starred_argument(rest) && !at(Equal))
        return error_at_token(comma, "iterable argument unpacking follows keyword argument unpacking");
      if (raised()) return false;
    }
  }
  if (!rewind(start)) return false;

  // A generator followed by more arguments (which are read first, for the errors in
  // them).
  if (Expr* e = expression(); e && at_comprehension() && comprehension_clauses_read() && eat(Comma)) {
    std::size_t rest = pos_;
    if (!arguments_shape(shape) && raised()) return false;
    pos_ = rest;
    if (Expr* more = expression(); more && at_comprehension()) comprehension_clauses_read();
    if (raised()) return false;
    return specific("Generator expression must be parenthesized", e->loc.line, e->loc.col);
  }
  if (!rewind(start)) return false;

  // `x=y for ...`.
  if (at_name() && code_ahead(1) == Equal) {
    bump();
    bump();
    if (expression() && at_comprehension() && comprehension_clauses_read())
      return error_at_token(start, "invalid syntax. Maybe you meant '==' or ':=' instead of '='?");
    if (!rewind(start)) return false;
  }

  // A keyword without value, first or after arguments.
  if (!(arguments_shape(shape) && eat(Comma)) && !rewind(start)) return false;
  if (at_name() && code_ahead(1) == Equal && (code_ahead(2) == Comma || code_ahead(2) == RPar))
    return error("expected argument value expression");
  if (!rewind(start)) return false;

  // A generator after other positional arguments.
  if (arguments_shape(shape) && at_comprehension() && comprehension_clauses_read() && shape.positional > 1) {
    const Loc& a = shape.last_positional->loc;
    return specific("Generator expression must be parenthesized", a.line, a.col);
  }
  if (!rewind(start)) return false;
  if (arguments_shape(shape) && eat(Comma)) {
    if (Expr* e = expression(); e && at_comprehension() && comprehension_clauses_read())
      return specific("Generator expression must be parenthesized", e->loc.line, e->loc.col);
  }
  if (!rewind(start)) return false;

  // A positional argument after keyword arguments.
  if (arguments_shape(shape) && eat(Comma)) {
    ArgShape rest;
    if (arguments_shape(rest)) {
      return error_at_token(furthest_, shape.double_starred ? "positional argument follows keyword argument unpacking"
                                                            : "positional argument follows keyword argument");
    }
  }
  return rewind(start);
}

}  // namespace tw::parser
