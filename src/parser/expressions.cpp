// Expressions: the precedence levels from star expressions down to atoms, calls and
// subscripts, displays and comprehensions, lambdas and yield.
#include "parser/literals.h"
#include "parser/parser.h"

namespace tw::parser {

using lexer::Kind;
using enum Code;

namespace {

// Binary operators by precedence (higher binds tighter); 0 for anything else.
int binary_operator(Code c, Operator& op) {
  switch (c) {
    case VBar: op = Operator::BitOr; return 1;
    case Circumflex: op = Operator::BitXor; return 2;
    case Amper: op = Operator::BitAnd; return 3;
    case LeftShift: op = Operator::LShift; return 4;
    case RightShift: op = Operator::RShift; return 4;
    case Plus: op = Operator::Add; return 5;
    case Minus: op = Operator::Sub; return 5;
    case Star: op = Operator::Mult; return 6;
    case Slash: op = Operator::Div; return 6;
    case Percent: op = Operator::Mod; return 6;
    case DoubleSlash: op = Operator::FloorDiv; return 6;
    case At: op = Operator::MatMult; return 6;
    default: return 0;
  }
}

// Whether a token with this identity leaves the operand before it alone: it is no
// trailer and no operator of the levels from disjunction down to power.
bool ends_operand(Code c) {
  switch (c) {
    case Dot: case LPar: case LSqb: case DoubleStar:
    case VBar: case Circumflex: case Amper: case LeftShift: case RightShift: case Plus: case Minus:
    case Star: case Slash: case Percent: case DoubleSlash: case At:
    case EqEqual: case NotEqual: case LessGreater: case Less: case LessEqual: case Greater: case GreaterEqual:
    case KwIn: case KwNot: case KwIs: case KwAnd: case KwOr:
      return false;
    default:
      return true;
  }
}

}  // namespace

bool Parser::is_bare_walrus(std::size_t start) const {
  return toks_.kind(start) == Kind::Name && start + 1 <= last_ && toks_.code(start + 1) == ColonEqual;
}

// ------------------------------------------------------------------ star and named

Expr* Parser::star_expressions() {
  std::size_t start = pos_;
  Expr* first = star_expression();
  if (!first || !at(Comma)) return first;
  Collect<Expr*> elts(exprs_);
  elts.push(first);
  while (eat(Comma)) {
    if (!can_start_expression(pos_)) break;
    const std::size_t after_comma = pos_;
    Expr* e = star_expression();
    if (!e) {
      // Read leniently, the comma before an element that does not read is trailing.
      if (lenient_ && rewind(after_comma)) break;
      return nullptr;
    }
    elts.push(e);
  }
  return node<Tuple>(span(start), finish(elts), ExprContext::Load);
}

Expr* Parser::star_expression() {
  if (!at(Star)) return expression();
  std::size_t start = pos_;
  bump();
  Expr* value = binary(1);
  if (!value) return nullptr;
  return node<Starred>(span(start), value, ExprContext::Load);
}

Expr* Parser::star_named_expression() {
  if (!at(Star)) {
    if (diagnose_ && !check_named_expression(false)) return nullptr;
    return named_expression_arg();
  }
  if (diagnose_ && !check_star_element()) return nullptr;
  std::size_t start = pos_;
  bump();
  Expr* value = binary(1);
  if (!value) return nullptr;
  return node<Starred>(span(start), value, ExprContext::Load);
}

Expr* Parser::named_expression_arg() {
  if (!(at_name() && code_ahead(1) == ColonEqual)) return expression();
  std::size_t start = pos_;
  Expr* target = node<Name>(span(start), name_text(pos_), ExprContext::Store);
  bump();
  bump();
  Expr* value = expression();
  if (!value) return nullptr;
  return node<NamedExpr>(span(start), target, value);
}

// ------------------------------------------------------------------ expression levels

Expr* Parser::expression() {
  Nest nest(*this, std::exchange(light_expression_, false) ? COST_LIGHT : COST_BRACKET);
  if (nest.too_deep()) return nullptr;
  if (diagnose_ && !check_expression()) return nullptr;
  if (at(KwLambda)) return lambda_expression();
  std::size_t start = pos_;
  Expr* body = disjunction();
  if (!body || !at(KwIf)) return body;
  const std::size_t at_if = pos_;
  bump();
  Expr* test = disjunction();
  if (!test && diagnose_ && !raised()) {
    // The grammar words a missing `else` after the longest condition that reads.
    pos_ = at_if + 1;
    error_.reset();
    if (leniently([&] { return disjunction(); }) && !at(KwElse) && !at(Colon)) {
      const Loc& a = toks_.loc(start);
      return specific("expected 'else' after 'if' expression", a.line, a.col);
    }
    if (!raised()) {
      pos_ = at_if + 1;
      error_.reset();
      test = disjunction();
    }
  }
  if (!test) return lenient_ && rewind(at_if) ? body : nullptr;
  if (!at(KwElse)) {
    if (diagnose_ && !at(Colon)) {
      const Loc& a = toks_.loc(start);
      return specific("expected 'else' after 'if' expression", a.line, a.col);
    }
    if (lenient_ && rewind(at_if)) return body;
    return syntax_error();
  }
  bump();
  std::size_t after_else = pos_;
  light_expression_ = true;
  Expr* orelse = expression();
  if (!orelse) {
    if (diagnose_ && grammar_ >= Grammar::Py314) check_else_branch(after_else);
    return lenient_ && rewind(at_if) ? body : nullptr;
  }
  return node<IfExp>(span(start), test, body, orelse);
}

Expr* Parser::disjunction() {
  if (diagnose_ && read_quietly_at(pos_)) return quietly([&] { return disjunction(); });
  // A name, constant keyword or number that no operator or trailer follows is the
  // whole disjunction: every level between here and the atom would pass it through.
  if (!diagnose_ && !marking_quiet_) {
    const Kind k = kind();
    const Code c = code();
    if ((k == Kind::Number || (k == Kind::Name && (!is_hard_keyword(c) || c == KwTrue || c == KwFalse || c == KwNone))) &&
        ends_operand(code_ahead(1)))
      return atom();
  }
  std::size_t start = pos_;
  Expr* first = conjunction();
  if (!first || !at(KwOr)) return first;
  Collect<Expr*> values(exprs_);
  values.push(first);
  for (std::size_t before = pos_; eat(KwOr); before = pos_) {
    Expr* e = conjunction();
    if (!e) {
      if (lenient_ && rewind(before)) break;
      return nullptr;
    }
    values.push(e);
  }
  if (values.size() == 1) return first;
  return node<BoolOp>(span(start), BoolOperator::Or, finish(values));
}

Expr* Parser::conjunction() {
  std::size_t start = pos_;
  Expr* first = not_expression();
  if (!first || !at(KwAnd)) return first;
  Collect<Expr*> values(exprs_);
  values.push(first);
  for (std::size_t before = pos_; eat(KwAnd); before = pos_) {
    Expr* e = not_expression();
    if (!e) {
      if (lenient_ && rewind(before)) break;
      return nullptr;
    }
    values.push(e);
  }
  if (values.size() == 1) return first;
  return node<BoolOp>(span(start), BoolOperator::And, finish(values));
}

Expr* Parser::not_expression() {
  if (!at(KwNot)) return comparison();
  Nest nest(*this, COST_LIGHT);
  if (nest.too_deep()) return nullptr;
  std::size_t start = pos_;
  bump();
  Expr* operand = not_expression();
  if (!operand) return nullptr;
  return node<UnaryOp>(span(start), UnaryOperator::Not, operand);
}

bool Parser::comparison_operator(CmpOperator& op) {
  switch (code()) {
    case EqEqual: op = CmpOperator::Eq; break;
    case NotEqual: op = CmpOperator::NotEq; break;
    case LessGreater:
      if (!barry_) return false;
      op = CmpOperator::NotEq;
      break;
    case Less: op = CmpOperator::Lt; break;
    case LessEqual: op = CmpOperator::LtE; break;
    case Greater: op = CmpOperator::Gt; break;
    case GreaterEqual: op = CmpOperator::GtE; break;
    case KwIn: op = CmpOperator::In; break;
    case KwNot:
      if (code_ahead(1) != KwIn) return false;
      bump();
      op = CmpOperator::NotIn;
      break;
    case KwIs:
      if (code_ahead(1) == KwNot) {
        bump();
        op = CmpOperator::IsNot;
      } else {
        op = CmpOperator::Is;
      }
      break;
    default:
      return false;
  }
  bump();
  return true;
}

Expr* Parser::comparison() {
  std::size_t start = pos_;
  Expr* left = binary(1);
  CmpOperator op = CmpOperator::Eq;
  std::size_t before = pos_;
  if (left && barry_ && at(NotEqual)) return error("with Barry as BDFL, use '<>' instead of '!='");
  if (!left || !comparison_operator(op)) return left;
  Collect<CmpOperator> ops(cmp_ops_);
  Collect<Expr*> comparators(exprs_);
  do {
    Expr* right = binary(1);
    if (!right) {
      if (lenient_ && rewind(before)) break;
      return nullptr;
    }
    ops.push(op);
    comparators.push(right);
    before = pos_;
    if (barry_ && at(NotEqual)) return error("with Barry as BDFL, use '<>' instead of '!='");
  } while (comparison_operator(op));
  if (ops.empty()) return left;
  return node<Compare>(span(start), left, finish(ops), finish(comparators));
}

Expr* Parser::binary(int min_precedence) {
  std::size_t start = pos_;
  Expr* left = factor();
  if (!left) return nullptr;
  std::size_t chain = 0;
  Operator op = Operator::Add;
  for (int precedence; (precedence = binary_operator(code(), op)) >= min_precedence && precedence > 0;) {
    const std::size_t before = pos_;
    if (diagnose_ && precedence >= 5 && code_ahead(1) == KwNot && !check_not_after_operator(true)) return nullptr;
    bump();
    Expr* right = binary(precedence + 1);
    if (!right) {
      if (lenient_ && rewind(before)) break;
      return nullptr;
    }
    left = node<BinOp>(span(start), left, op, right);
    ++chain;
  }
  add_links(chain);
  return left;
}

Expr* Parser::factor() {
  if (marking_quiet_) mark_quiet_read(pos_);
  else if (diagnose_ && read_quietly_at(pos_)) return quietly([&] { return factor(); });
  Code c = code();
  if (c == Plus || c == Minus || c == Tilde) return unary_expression();
  std::size_t start = pos_;
  Expr* base = await_expression();
  if (!base || !at(DoubleStar)) return base;
  Nest nest(*this, COST_LIGHT);
  if (nest.too_deep()) return nullptr;
  const std::size_t before = pos_;
  bump();
  Expr* exponent = factor();
  if (!exponent) return lenient_ && rewind(before) ? base : nullptr;
  return node<BinOp>(span(start), base, Operator::Pow, exponent);
}

Expr* Parser::unary_expression() {
  Nest nest(*this, COST_LIGHT);
  if (nest.too_deep()) return nullptr;
  std::size_t start = pos_;
  UnaryOperator op = at(Plus) ? UnaryOperator::UAdd : at(Minus) ? UnaryOperator::USub : UnaryOperator::Invert;
  if (diagnose_ && code_ahead(1) == KwNot && !check_not_after_operator(false)) return nullptr;
  bump();
  Expr* operand = factor();
  if (!operand) return nullptr;
  return node<UnaryOp>(span(start), op, operand);
}

Expr* Parser::await_expression() {
  std::size_t start = pos_;
  bool awaited = eat(KwAwait);
  std::size_t primary_start = pos_;
  Expr* a = atom();
  if (!a) return nullptr;
  Expr* p = primary(primary_start, a);
  if (!p || !awaited) return p;
  return node<Await>(span(start), p);
}

Expr* Parser::primary(std::size_t start, Expr* e) {
  std::size_t chain = 0;
  while (true) {
    Code c = code();
    const std::size_t before = pos_;
    Expr* previous = e;
    if (c == Dot) {
      bump();
      auto name = expect_name();
      if (!name) e = nullptr;
      else e = node<Attribute>(span(start), e, std::move(*name), ExprContext::Load);
    } else if (c == LPar) {
      e = call(start, e);
    } else if (c == LSqb) {
      bump();
      Expr* s = slices();
      if (!s || !expect_op(RSqb)) e = nullptr;
      else e = node<Subscript>(span(start), e, s, ExprContext::Load);
    } else {
      break;
    }
    if (!e) {
      // Read leniently, a trailer that does not read ends the primary before it.
      if (lenient_ && rewind(before)) {
        e = previous;
        break;
      }
      return nullptr;
    }
    ++chain;
  }
  add_links(chain);
  return e;
}

// ------------------------------------------------------------------ calls and slices

Expr* Parser::call(std::size_t start, Expr* func) {
  std::size_t open = pos_;
  bump();
  Collect<Expr*> args(exprs_);
  Collect<Keyword*> keywords(keywords_);
  if (!call_arguments(args, keywords, open, true) || !expect_op(RPar)) return nullptr;
  return node<Call>(span(start), func, finish(args), finish(keywords));
}

bool Parser::call_arguments(Collect<Expr*>& args, Collect<Keyword*>& keywords, std::size_t open,
                            bool allow_generator) {
  // The diagnostic pass words misplaced arguments before they are read.
  if (diagnose_ && !leniently([&] { return check_call_arguments(allow_generator); })) return false;
  bool seen_keyword = false;
  bool seen_double_star = false;
  while (!at(RPar)) {
    std::size_t start = pos_;
    if (at(Star)) {
      if (seen_double_star) return syntax_error();
      bump();
      Expr* value = expression();
      if (!value) return false;
      args.push(node<Starred>(span(start), value, ExprContext::Load));
    } else if (at(DoubleStar)) {
      bump();
      Expr* value = expression();
      if (!value) return false;
      keywords.push(make<Keyword>(OptName{}, value, span(start)));
      seen_double_star = true;
    } else if (at_name() && code_ahead(1) == Equal) {
      SmallStr name = name_text(pos_);
      bump();
      bump();
      Expr* value = expression();
      if (!value) return false;
      keywords.push(make<Keyword>(OptName(std::move(name)), value, span(start)));
      seen_keyword = true;
    } else {
      // A positional argument after keyword arguments does not read (the grammar
      // looks no further than a possible `name=` there).
      if (seen_keyword || seen_double_star) {
        if (at_name()) kind_ahead(1);
        return syntax_error();
      }
      Expr* e = named_expression_arg();
      if (!e) return false;
      if (at_comprehension()) {
        // Class bases take no generator.
        if (!allow_generator) return syntax_error();
        Array<Comprehension*> generators;
        if (!comprehensions(generators)) return false;
        if (!args.empty() || !keywords.empty() || !at(RPar)) return syntax_error();
        // A lone generator argument takes the call's parentheses as its own.
        const Loc& from = toks_.loc(open);
        const Loc& to = toks_.loc(pos_);
        args.push(node_of<SeqComp>(ExprKind::GeneratorExp, Loc{from.line, from.col, to.end_line, to.end_col},
                                   e, generators));
        continue;
      }
      args.push(e);
    }
    if (!eat(Comma)) break;
  }
  return true;
}

Expr* Parser::slices() {
  std::size_t start = pos_;
  Expr* first = slice();
  if (!first) return nullptr;
  // A single slice stands alone; a starred one is always a tuple element.
  if (!at(Comma) && first->kind != ExprKind::Starred) return first;
  Collect<Expr*> elts(exprs_);
  elts.push(first);
  while (eat(Comma)) {
    if (at(RSqb)) break;
    Expr* e = slice();
    if (!e) return nullptr;
    elts.push(e);
  }
  return node<Tuple>(span(start), finish(elts), ExprContext::Load);
}

Expr* Parser::slice() {
  std::size_t start = pos_;
  if (at(Star)) {
    // `*x = y` is worded at any element of a subscript.
    if (diagnose_ && !(check_star_assignment() && check_star_element())) return nullptr;
    bump();
    Expr* value = expression();
    if (!value) return nullptr;
    return node<Starred>(span(start), value, ExprContext::Load);
  }
  Expr* lower = nullptr;
  if (!at(Colon)) {
    if (diagnose_ && !check_named_expression(false)) return nullptr;
    lower = named_expression_arg();
    if (!lower || !at(Colon)) return lower;
    // A lower bound is a plain expression: `a[x := 1 : 2]` does not read.
    if (is_bare_walrus(start)) return syntax_error();
  }
  bump();
  Expr* upper = nullptr;
  Expr* step = nullptr;
  if (!slice_bound(upper)) return nullptr;
  if (eat(Colon) && !slice_bound(step)) return nullptr;
  return node<Slice>(span(start), lower, upper, step);
}

bool Parser::slice_bound(Expr*& out) {
  Code c = code();
  if (c == Colon || c == Comma || c == RSqb) {
    out = nullptr;
    return true;
  }
  out = expression();
  return out != nullptr;
}

// ------------------------------------------------------------------ atoms

Expr* Parser::atom() {
  std::size_t start = pos_;
  switch (kind()) {
    case Kind::Name:
      switch (code()) {
        case KwTrue:
          bump();
          return node<ConstantExpr>(span(start), Constant::boolean(true), OptText{});
        case KwFalse:
          bump();
          return node<ConstantExpr>(span(start), Constant::boolean(false), OptText{});
        case KwNone:
          bump();
          return node<ConstantExpr>(span(start), Constant::none(), OptText{});
        default:
          if (is_hard_keyword(code())) return syntax_error();
          {
            SmallStr id = name_text(pos_);
            bump();
            return node<Name>(span(start), std::move(id), ExprContext::Load);
          }
      }
    case Kind::Number:
      return number_atom();
    case Kind::String:
    case Kind::FStringStart:
    case Kind::TStringStart:
      return strings();
    case Kind::Op:
      switch (code()) {
        case LPar:
          return paren_atom();
        case LSqb:
          return list_atom();
        case LBrace:
          return brace_atom();
        case Ellipsis:
          bump();
          return node<ConstantExpr>(span(start), Constant::ellipsis(), OptText{});
        default:
          return syntax_error();
      }
    default:
      return syntax_error();
  }
}

Expr* Parser::number_atom() {
  std::size_t start = pos_;
  auto value = number(text_at(pos_), arena());
  if (!value) return error(std::move(value.error()));
  bump();
  return node<ConstantExpr>(span(start), *value, OptText{});
}

Expr* Parser::comprehension_of(ExprKind kind, std::size_t start, Expr* elt, Code closer) {
  if (elt->kind == ExprKind::Starred) {
    if (diagnose_) return check_unpacking_comprehension(elt), nullptr;
    return syntax_error();
  }
  Array<Comprehension*> generators;
  if (!comprehensions(generators) || !expect_op(closer)) return nullptr;
  return node_of<SeqComp>(kind, span(start), elt, generators);
}

Expr* Parser::paren_atom() {
  std::size_t start = pos_;
  bump();
  if (eat(RPar)) return node<Tuple>(span(start), Array<Expr*>{}, ExprContext::Load);
  if (at(KwYield)) {
    Expr* y = yield_expression();
    if (!y || !expect_op(RPar)) return nullptr;
    return y;
  }
  if (diagnose_ && at(DoubleStar)) {
    // `(**x)`: a double star where only a dictionary display or a call takes one.
    const std::size_t star = pos_;
    bump();
    if (expression() && at(RPar)) return error_at_token(star, "cannot use double starred expression here");
    if (!rewind(star)) return nullptr;
  }
  Expr* first = star_named_expression();
  if (!first) return nullptr;
  if (at_comprehension()) return comprehension_of(ExprKind::GeneratorExp, start, first, RPar);
  if (at(RPar)) {
    if (first->kind == ExprKind::Starred)
      return demote("cannot use starred expression here", first->loc.line, first->loc.col);
    bump();
    return first;
  }
  if (!at(Comma)) return syntax_error();
  Collect<Expr*> elts(exprs_);
  elts.push(first);
  while (eat(Comma)) {
    if (at(RPar)) break;
    Expr* e = star_named_expression();
    if (!e) return nullptr;
    elts.push(e);
  }
  if (!expect_op(RPar)) return nullptr;
  return node<Tuple>(span(start), finish(elts), ExprContext::Load);
}

Expr* Parser::list_atom() {
  std::size_t start = pos_;
  bump();
  if (eat(RSqb)) return node<List>(span(start), Array<Expr*>{}, ExprContext::Load);
  Expr* first = star_named_expression();
  if (!first) return nullptr;
  if (at_comprehension()) return comprehension_of(ExprKind::ListComp, start, first, RSqb);
  Collect<Expr*> elts(exprs_);
  elts.push(first);
  while (eat(Comma)) {
    if (at(RSqb)) break;
    if (diagnose_ && at_comprehension() && !check_comprehension_target(first)) return nullptr;
    Expr* e = star_named_expression();
    if (!e) return nullptr;
    elts.push(e);
  }
  if (diagnose_ && at_comprehension() && !check_comprehension_target(first)) return nullptr;
  if (!expect_op(RSqb)) return nullptr;
  return node<List>(span(start), finish(elts), ExprContext::Load);
}

Expr* Parser::brace_atom() {
  std::size_t start = pos_;
  bump();
  if (eat(RBrace)) return node<Dict>(span(start), Array<Expr*>{}, Array<Expr*>{});
  if (at(DoubleStar)) return dict_display(start, nullptr);
  std::size_t first_start = pos_;
  Expr* first = star_named_expression();
  if (!first) return nullptr;
  if (at(Colon)) {
    // A key is a plain expression.
    if (first->kind == ExprKind::Starred || is_bare_walrus(first_start)) return syntax_error();
    return dict_display(start, first);
  }
  return set_display(start, first);
}

Expr* Parser::set_display(std::size_t start, Expr* first) {
  if (at_comprehension()) return comprehension_of(ExprKind::SetComp, start, first, RBrace);
  Collect<Expr*> elts(exprs_);
  elts.push(first);
  while (eat(Comma)) {
    if (at(RBrace)) break;
    if (diagnose_ && at_comprehension() && !check_comprehension_target(first)) return nullptr;
    Expr* e = star_named_expression();
    if (!e) return nullptr;
    elts.push(e);
  }
  if (diagnose_ && at_comprehension() && !check_comprehension_target(first)) return nullptr;
  if (!expect_op(RBrace)) return nullptr;
  return node<Set>(span(start), finish(elts));
}

Expr* Parser::dict_display(std::size_t start, Expr* first_key) {
  Collect<Expr*> keys(exprs_);
  Collect<Expr*> values(values_);
  if (first_key) {
    std::size_t colon = pos_;
    bump();
    Expr* value = expression();
    if (!value) {
      check_dict_value(colon);
      return nullptr;
    }
    if (at_comprehension()) {
      Array<Comprehension*> generators;
      if (!comprehensions(generators) || !expect_op(RBrace)) return nullptr;
      return node<DictComp>(span(start), first_key, value, generators);
    }
    keys.push(first_key);
    values.push(value);
  } else {
    std::size_t double_star = pos_;
    bump();
    Expr* value = binary(1);
    if (!value) return nullptr;
    if (at_comprehension()) {
      if (diagnose_ && !check_dict_unpacking_comprehension(double_star)) return nullptr;
      return syntax_error();
    }
    keys.push(nullptr);
    values.push(value);
  }
  while (eat(Comma)) {
    if (at(RBrace)) break;
    if (eat(DoubleStar)) {
      Expr* value = binary(1);
      if (!value) return nullptr;
      keys.push(nullptr);
      values.push(value);
      continue;
    }
    // CPython words a later key without `:` in both passes, before any check of the
    // diagnostic pass runs in it: the key is the longest expression that reads there,
    // read without those checks; when none reads, the key is read again with them.
    std::size_t key_start = pos_;
    Expr* key = quietly([&] { return leniently([&] { return expression(); }); });
    if (!key) {
      if (raised()) return nullptr;
      pos_ = key_start;
      error_.reset();
      key = expression();
      if (!key) return nullptr;
    }
    std::size_t colon = pos_;
    if (!eat(Colon)) {
      const Loc& a = key->loc;
      return specific("':' expected after dictionary key", a.line, a.end_col > 0 ? a.end_col - 1 : 0);
    }
    Expr* value = expression();
    if (!value) {
      check_dict_value(colon);
      return nullptr;
    }
    keys.push(key);
    values.push(value);
  }
  if (!expect_op(RBrace)) return nullptr;
  return node<Dict>(span(start), finish(keys), finish(values));
}

// ------------------------------------------------------------------ comprehensions

bool Parser::at_comprehension() {
  Code c = code();
  return c == KwFor || (c == KwAsync && code_ahead(1) == KwFor);
}

bool Parser::comprehensions(Array<Comprehension*>& out) {
  Collect<Comprehension*> generators(comprehensions_);
  while (at_comprehension()) {
    bool is_async = eat(KwAsync);
    bump();  // for
    std::size_t targets = pos_;
    Expr* target = diagnose_ ? quietly([&] { return star_targets(); }) : star_targets();
    if (!target || !at(KwIn)) {
      if (diagnose_ && !check_for_targets(targets, true)) return false;
      if (target) return syntax_error();
      return false;
    }
    bump();
    Expr* iter = disjunction();
    if (!iter) return false;
    Collect<Expr*> ifs(exprs_);
    while (eat(KwIf)) {
      Expr* condition = disjunction();
      if (!condition) return false;
      ifs.push(condition);
    }
    generators.push(make<Comprehension>(target, iter, finish(ifs), std::int64_t{is_async ? 1 : 0}));
  }
  out = finish(generators);
  return true;
}

// ------------------------------------------------------------------ lambda and yield

Expr* Parser::lambda_expression() {
  std::size_t start = pos_;
  bump();
  Arguments* args = parameters(Colon, true);
  if (!args || !expect_op(Colon)) return nullptr;
  light_expression_ = true;
  Expr* body = expression();
  if (!body) return nullptr;
  return node<Lambda>(span(start), args, body);
}

Expr* Parser::yield_expression() {
  std::size_t start = pos_;
  bump();
  if (eat(KwFrom)) {
    Expr* value = expression();
    if (!value) return nullptr;
    return node<YieldFrom>(span(start), value);
  }
  Expr* value = nullptr;
  if (can_start_expression(pos_)) {
    value = star_expressions();
    if (!value) return nullptr;
  }
  return node<Yield>(span(start), value);
}

}  // namespace tw::parser
