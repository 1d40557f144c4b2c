// The match statement and its patterns. `match` and `case` are soft keywords: a line
// starting with `match` that does not read as a match statement is parsed again as
// ordinary statements.
#include <string>

#include "parser/literals.h"
#include "parser/parser.h"

namespace tw::parser {

using lexer::Kind;
using enum Code;

// Runs with `match` as the current token. Before the block is entered, a failure goes through
// give_up, which rewinds to `start` and sets not_match so that the caller parses the line again as
// ordinary statements. After `:`, NEWLINE and INDENT, or the diagnostic missing-colon error,
// errors are reported with no fallback.
Stmt* Parser::try_match_statement(bool& not_match) {
  std::size_t start = pos_;
  // In both paths give_up returns null; only not_match tells the caller to retry the line.
  auto give_up = [&]() -> Stmt* {
    // An error the diagnostic pass raised while reading the subject ends the parse
    // there: CPython reads a match statement first.
    if (declined() || (diagnose_ && raised())) return nullptr;
    backtrack(start);
    not_match = true;
    return nullptr;
  };
  Kind next_kind = kind_ahead(1);
  // These next tokens make `match` a name, as in `match(x)`, `match.x`, `match = 1` or `match[0]`;
  // so does a bare `match` at the end of a line.
  switch (code_ahead(1)) {
    case RPar: case Comma: case Dot: case Colon: case Semi: case Equal: case RSqb: case RBrace:
      return give_up();
    default:
      if (next_kind == Kind::Newline || next_kind == Kind::EndMarker) return give_up();
  }
  bump();
  std::size_t subject_start = pos_;
  Expr* subject = star_named_expression();
  if (!subject) return give_up();
  // `match a, b:` gives a tuple subject, and a trailing comma before the colon is allowed, as in
  // `match a,:`.
  if (at(Comma)) {
    Collect<Expr*> elts(exprs_);
    elts.push(subject);
    while (eat(Comma)) {
      if (at(Colon)) break;
      Expr* e = star_named_expression();
      if (!e) return give_up();
      elts.push(e);
    }
    subject = node<Tuple>(span(subject_start), finish(elts), ExprContext::Load);
  } else if (subject->kind == ExprKind::Starred) {
    return give_up();
  }
  // A subject and the end of the line: the `:` is missing (even where `match` could
  // have been a name: the diagnostic pass reads a match statement first).
  // Placed, as CPython places it, at the furthest token read so far.
  if (diagnose_ && kind() == Kind::Newline) return error_at_token(furthest_, "expected ':'");
  // The colon must end the line, because cases can only follow in an indented block.
  if (!at(Colon) || kind_ahead(1) != Kind::Newline) return give_up();
  bump();
  // Having read `subject:` and a newline, the parser has committed to a match statement, so a
  // missing indent is reported rather than retried.
  if (kind_ahead(1) != Kind::Indent) {
    std::size_t after = index_ahead(1);
    if (!diagnose_) return error_at_token(after, "invalid syntax");
    return error_at_token(after, "expected an indented block after 'match' statement on line " +
                                     std::to_string(toks_.loc(start).line));
  }
  // Consumes the NEWLINE and then the INDENT.
  bump();
  bump();
  Collect<MatchCase*> cases(cases_);
  while (at(SoftCase)) {
    // The position of the `case` keyword is passed to block for its error message.
    std::size_t keyword = pos_;
    bump();
    Pattern* p = case_patterns();
    if (!p) return nullptr;
    Expr* guard = nullptr;
    if (eat(KwIf)) {
      if (diagnose_ && !check_named_expression(false)) return nullptr;
      guard = named_expression_arg();
      if (!guard) return nullptr;
    }
    if (!expect_colon(false)) return nullptr;
    Array<Stmt*> body;
    if (!block(body, "'case' statement", keyword)) return nullptr;
    cases.push(make<MatchCase>(p, guard, body));
  }
  // A match block with no case clauses is a syntax error.
  if (cases.empty()) return syntax_error();
  // The cases end at the block's DEDENT or at the end of input; any other token is an error.
  if (kind() == Kind::Dedent) {
    bump();
  } else if (kind() != Kind::EndMarker) {
    return syntax_error();
  }
  return node<Match>(stmt_span(start), subject, finish(cases));
}

// At the top of a case, `case a, b:` builds a sequence without brackets. A trailing comma before
// `:` or `if` is allowed, so `case *rest,:` is a sequence.
Pattern* Parser::case_patterns() {
  std::size_t start = pos_;
  Pattern* first = maybe_star_pattern();
  if (!first) return nullptr;
  if (!at(Comma)) {
    // A lone star pattern needs a comma to make a sequence.
    if (first->kind == PatternKind::MatchStar) return syntax_error();
    return first;
  }
  Collect<Pattern*> items(patterns_);
  items.push(first);
  while (eat(Comma)) {
    if (at(Colon) || at(KwIf)) break;
    Pattern* p = maybe_star_pattern();
    if (!p) return nullptr;
    items.push(p);
  }
  return node<MatchSequence>(span(start), finish(items));
}

// Returns an empty OptName for the wildcard `_`. The `as` target and the `**` rest capture pass
// false, so `as _` and `**_` are errors.
std::optional<OptName> Parser::capture_target(bool wildcard_allowed) {
  // NAME not followed by '.', '(' or '=' (those make value and class patterns).
  if (!at_name()) {
    syntax_error();
    return std::nullopt;
  }
  bool wildcard = code() == SoftUnderscore;
  if (wildcard && !wildcard_allowed) {
    syntax_error();
    return std::nullopt;
  }
  SmallStr name = name_text(pos_);
  bump();
  Code c = code();
  // A following `.`, `(` or `=` makes the name invalid as a capture, which rejects forms such as
  // `as a.b`.
  if (c == Dot || c == LPar || c == Equal) {
    syntax_error();
    return std::nullopt;
  }
  if (wildcard) return OptName{};
  return OptName(std::move(name));
}

Pattern* Parser::pattern() {
  // The Nest guard charges each nesting level, so deeply nested patterns stop with null instead of
  // recursing further.
  Nest nest(*this, COST_BRACKET);
  if (nest.too_deep()) return nullptr;
  std::size_t start = pos_;
  Pattern* p = closed_pattern();
  if (!p) return nullptr;
  if (at(VBar)) {
    Collect<Pattern*> alternatives(patterns_);
    alternatives.push(p);
    while (eat(VBar)) {
      Pattern* q = closed_pattern();
      if (!q) return nullptr;
      alternatives.push(q);
    }
    p = node<MatchOr>(span(start), finish(alternatives));
  }
  // `as` binds looser than `|`, so `case 1 | 2 as x` gives a MatchAs around the MatchOr.
  if (!eat(KwAs)) return p;
  if (diagnose_ && !check_as_pattern_target()) return nullptr;
  auto name = capture_target(false);
  if (!name) return nullptr;
  return node<MatchAs>(span(start), p, std::move(*name));
}

Pattern* Parser::maybe_star_pattern() {
  // A star pattern is `*name` or `*_`; only sequences may contain it, which case_patterns and
  // sequence_pattern check.
  if (!at(Star)) return pattern();
  std::size_t start = pos_;
  bump();
  auto name = capture_target(true);
  if (!name) return nullptr;
  return node<MatchStar>(span(start), std::move(*name));
}

Pattern* Parser::closed_pattern() {
  std::size_t start = pos_;
  switch (kind()) {
    case Kind::Name:
      switch (code()) {
        // None, True and False are singletons, and they are tested before the name rules so they
        // never become captures.
        case KwNone:
          bump();
          return node<MatchSingleton>(span(start), Constant::none());
        case KwTrue:
          bump();
          return node<MatchSingleton>(span(start), Constant::boolean(true));
        case KwFalse:
          bump();
          return node<MatchSingleton>(span(start), Constant::boolean(false));
        default:
          break;
      }
      if (!at_name()) return syntax_error();
      // A name followed by `.` or `(` starts a value or class pattern: `Color.RED` is a value, and
      // `Point(` or `Color.Point(` is a class.
      if (code_ahead(1) == Dot || code_ahead(1) == LPar) {
        Expr* e = name_or_attribute();
        if (!e) return nullptr;
        if (at(LPar)) return class_pattern(start, e);
        if (at(Equal)) return syntax_error();
        return node<MatchValue>(span(start), e);
      } else {
        auto name = capture_target(true);
        if (!name) return nullptr;
        return node<MatchAs>(span(start), nullptr, std::move(*name));
      }
    case Kind::Number:
      // Numbers go through signed_sum, so `-1` and `1+2j` are values too.
      return value_pattern_from_expression(start, signed_sum());
    case Kind::String:
    case Kind::FStringStart:
    case Kind::TStringStart:
      return value_pattern_from_expression(start, strings());
    case Kind::Op:
      switch (code()) {
        case Minus:
          return value_pattern_from_expression(start, signed_sum());
        case LPar:
          return sequence_pattern(RPar);
        case LSqb:
          return sequence_pattern(RSqb);
        case LBrace:
          return mapping_pattern();
        default:
          return syntax_error();
      }
    default:
      return syntax_error();
  }
}

Pattern* Parser::value_pattern_from_expression(std::size_t start, Expr* value) {
  // A null value means the error has already been reported; it is passed on unchanged.
  if (!value) return nullptr;
  return node<MatchValue>(span(start), value);
}

Pattern* Parser::sequence_pattern(Code closer) {
  std::size_t start = pos_;
  bump();
  Collect<Pattern*> items(patterns_);
  bool comma = false;
  while (!at(closer)) {
    Pattern* p = maybe_star_pattern();
    if (!p) return nullptr;
    items.push(p);
    if (!eat(Comma)) break;
    comma = true;
  }
  if (!expect_op(closer)) return nullptr;
  // `(p)` is a group and returns p itself, while `()`, `(p,)` and any `[...]` are sequences.
  if (closer == RPar && items.size() == 1 && !comma) {
    // A parenthesised pattern is a group, unless it is a lone star pattern (which
    // would need a comma to make a sequence).
    if (items[0]->kind == PatternKind::MatchStar) return error_at_token(pos_ - 1, "invalid syntax");
    return items[0];
  }
  return node<MatchSequence>(span(start), finish(items));
}

// Keys may be numbers, strings, None, True, False or dotted names, and each is followed by `:` and
// a pattern. `**rest` may appear only once, last, with an optional trailing comma.
Pattern* Parser::mapping_pattern() {
  std::size_t start = pos_;
  bump();
  Collect<Expr*> keys(exprs_);
  Collect<Pattern*> values(patterns_);
  OptName rest;
  while (!at(RBrace)) {
    if (eat(DoubleStar)) {
      auto name = capture_target(false);
      if (!name) return nullptr;
      rest = std::move(*name);
      eat(Comma);
      // After the rest capture only `}` may follow; anything else fails at the closing check
      // below.
      break;  // the rest capture comes last
    }
    std::size_t key_start = pos_;
    Expr* key = nullptr;
    switch (kind()) {
      case Kind::Number:
        key = signed_sum();
        break;
      case Kind::String:
      case Kind::FStringStart:
      case Kind::TStringStart:
        key = strings();
        break;
      case Kind::Name:
        switch (code()) {
          case KwNone:
            bump();
            key = node<ConstantExpr>(span(key_start), Constant::none(), OptText{});
            break;
          case KwTrue:
            bump();
            key = node<ConstantExpr>(span(key_start), Constant::boolean(true), OptText{});
            break;
          case KwFalse:
            bump();
            key = node<ConstantExpr>(span(key_start), Constant::boolean(false), OptText{});
            break;
          default:
            // Only a dotted name is a key; a bare name would be a capture.
            if (!at_name() || code_ahead(1) != Dot) return syntax_error();
            key = name_or_attribute();
            break;
        }
        break;
      default:
        if (at(Minus)) {
          key = signed_sum();
          break;
        }
        return syntax_error();
    }
    if (!key || !expect_op(Colon)) return nullptr;
    Pattern* value = pattern();
    if (!value) return nullptr;
    keys.push(key);
    values.push(value);
    if (!eat(Comma)) break;
  }
  if (!expect_op(RBrace)) return nullptr;
  return node<MatchMapping>(span(start), finish(keys), finish(values), std::move(rest));
}

Pattern* Parser::class_pattern(std::size_t start, Expr* cls) {
  bump();
  Collect<Pattern*> positional(patterns_);
  std::optional<Collect<SmallStr>> names;
  std::optional<Collect<Pattern*>> keyword_patterns;
  while (!at(RPar)) {
    // The first `name=` switches the parse to keyword arguments, and both collections are created
    // at that point.
    if (at_name() && code_ahead(1) == Equal) {
      if (!names) {
        positional.freeze();
        names.emplace(names_);
        keyword_patterns.emplace(patterns_);
      }
      SmallStr name = name_text(pos_);
      bump();
      bump();
      Pattern* p = pattern();
      if (!p) return nullptr;
      names->push(std::move(name));
      keyword_patterns->push(p);
    } else {
      // A positional pattern after a keyword one is an error; the diagnostic pass first tries its
      // more specific message.
      if (names) {
        if (diagnose_ && !check_class_pattern_order()) return nullptr;
        return syntax_error();
      }
      Pattern* p = pattern();
      if (!p) return nullptr;
      positional.push(p);
    }
    if (!eat(Comma)) break;
  }
  if (!expect_op(RPar)) return nullptr;
  Array<SmallStr> kwd_attrs;
  Array<Pattern*> kwd_patterns;
  if (names) {
    kwd_attrs = finish_names(*names);
    kwd_patterns = finish(*keyword_patterns);
  }
  return node<MatchClass>(span(start), cls, finish(positional), kwd_attrs, kwd_patterns);
}

// `a.b.c` becomes Attribute(Attribute(Name a, b), c), and every node spans from the first name.
Expr* Parser::name_or_attribute() {
  std::size_t start = pos_;
  auto first = expect_name();
  if (!first) return nullptr;
  Expr* e = node<Name>(span(start), std::move(*first), ExprContext::Load);
  while (eat(Dot)) {
    auto part = expect_name();
    if (!part) return nullptr;
    e = node<Attribute>(span(start), e, std::move(*part), ExprContext::Load);
  }
  return e;
}

// ------------------------------------------------------------------ numeric literals

Expr* Parser::signed_number() {
  std::size_t start = pos_;
  // The minus is optional and becomes a USub around the number.
  bool negative = eat(Minus);
  if (kind() != Kind::Number) return syntax_error();
  Expr* number = number_atom();
  if (!number || !negative) return number;
  return node<UnaryOp>(span(start), UnaryOperator::USub, number);
}

namespace {

bool is_imaginary(const Expr* e) {
  // Looks through one unary operator, so `-2j` counts as imaginary.
  if (e->kind == ExprKind::UnaryOp) e = e->as<UnaryOp>().operand;
  return e->kind == ExprKind::Constant && e->as<ConstantExpr>().value.is(ConstantKind::Complex);
}

}  // namespace

Expr* Parser::signed_sum() {
  std::size_t start = pos_;
  Expr* left = signed_number();
  if (!left) return nullptr;
  Code c = code();
  // With no `+` or `-` after it, the signed number stands alone.
  if (c != Plus && c != Minus) return left;
  // A complex literal: a real part, then `+` or `-` and an imaginary number.
  if (is_imaginary(left)) {
    const Loc& a = left->loc;
    return specific("real number required in complex literal", a.line, a.col);
  }
  bump();
  // After the operator only a plain number may follow, so `1 + -2j` is a syntax error.
  if (kind() != Kind::Number) return syntax_error();
  Expr* right = number_atom();
  if (!right) return nullptr;
  // The right side must be imaginary: `1 + 2` is rejected with its own message.
  if (!is_imaginary(right)) {
    const Loc& a = right->loc;
    return specific("imaginary number required in complex literal", a.line, a.col);
  }
  return node<BinOp>(span(start), left, c == Plus ? Operator::Add : Operator::Sub, right);
}

}  // namespace tw::parser
