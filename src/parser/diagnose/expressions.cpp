// Diagnostic-pass checks at the start of expressions and named expressions: a comma
// forgotten between two expressions in brackets, Python 2's print and exec
// statements, statements used as the branches of a conditional expression (3.14),
// and `=` or `:=` after something that cannot be assigned.
#include <string>

#include "parser/parser.h"

namespace tw::parser {

using lexer::Kind;
using enum Code;

namespace {

constexpr std::string_view INVALID_SYNTAX = "invalid syntax";

bool is_name(const Expr& e, std::string_view id) {
  return e.kind == ExprKind::Name && e.as<Name>().id.as_str() == id;
}

}  // namespace

bool Parser::raised() const { return error_ && (error_->too_deep || error_->message != INVALID_SYNTAX); }

bool Parser::rewind(std::size_t saved) {
  if (raised()) return false;
  pos_ = saved;
  error_.reset();
  return true;
}

bool Parser::first_check(Check check) {
  if (checked_.size() <= last_) checked_.assign(last_ + 1, 0);
  auto bit = static_cast<std::uint8_t>(check);
  if (checked_[pos_] & bit) return false;
  checked_[pos_] |= bit;
  return true;
}

bool Parser::check_expression() {
  return check_string_gap() && check_missing_comma() && check_lambda_in_fstring() && check_legacy_call() &&
         check_statement_in_conditional();
}

bool Parser::check_string_gap() {
  // A string right after the string is part of it: no gap there.
  if (grammar_ < Grammar::Py314 || kind() != Kind::String || kind_ahead(1) == Kind::String) return true;
  if (!first_check(Check::StringGap)) return true;
  const std::size_t start = pos_;
  bump();
  // CPython reads this expression without its diagnostics and remembers that read
  // at every operand it began, so the operands after `'a' + ...` or `'a'[0] - ...`
  // stay silent when the statement's own parse reaches them later.
  const bool was_marking = marking_quiet_;
  marking_quiet_ = true;
  const std::size_t furthest_before = std::exchange(furthest_, pos_);
  Expr* middle = quietly([&] { return leniently([&] { return expression(); }); });
  marking_quiet_ = was_marking;
  // The string itself is decoded later, when the furthest token read is the one this
  // read ended at: a bad escape in it is reported there.
  gap_reads_.emplace_back(start, furthest_);
  furthest_ = std::max(furthest_, furthest_before);
  if (middle && kind() == Kind::String)
    return specific("invalid syntax. Is this intended to be part of the string?", middle->loc.line, middle->loc.col);
  return rewind(start);
}

bool Parser::check_not_after_operator(bool binary_operator) {
  if (grammar_ < Grammar::Py313) return true;
  const std::size_t start = pos_;
  bump();
  const std::size_t at_not = pos_;
  bump();
  // An arithmetic operator takes a whole inversion after `not`, a sign a factor.
  if (binary_operator ? not_expression() : factor())
    return error_at_token(at_not, "'not' after an operator must be parenthesized");
  return rewind(start);
}

char Parser::string_letter_at(std::size_t i) const {
  std::size_t closed = 0;
  while (i-- > 0) {
    Kind k = toks_.kind(i);
    if (k == Kind::FStringEnd || k == Kind::TStringEnd) {
      ++closed;
    } else if (k == Kind::FStringStart || k == Kind::TStringStart) {
      if (closed == 0) return k == Kind::TStringStart ? 't' : 'f';
      --closed;
    }
  }
  return 'f';
}

bool Parser::check_lambda_in_fstring() {
  if (!at(KwLambda)) return true;
  const std::size_t start = pos_;
  bump();
  if (!at(Colon) && !parameters(Colon, true)) return rewind(start);
  if (at(Colon)) {
    // The `:` began a format spec with text (a `{` after it is no reason: outside an
    // f-string it opens a display, and CPython does not take it for a nested field).
    Kind next = kind_ahead(1);
    if (next == Kind::FStringMiddle || next == Kind::TStringMiddle)
      return error_at_token(start, std::string(1, string_letter_at(start)) +
                                       "-string: lambda expressions are not allowed without parentheses");
  }
  return rewind(start);
}

bool Parser::check_field_expression(bool is_t) {
  if (at(KwYield)) return true;
  if (at(KwLambda) && !check_lambda_in_fstring()) return false;
  const std::size_t start = pos_;
  bool reads;
  if (at(Star)) {
    bump();
    reads = operand_prefix();
    pos_ = start;
  } else {
    reads = expression_prefix();
  }
  if (raised()) return false;
  if (reads) return true;
  // From 3.14 on the grammar looks past a `pass`, `break` or `continue` for an `if`
  // (a statement used as a conditional expression's branch) before it gives up.
  if (grammar_ >= Grammar::Py314 && (at(KwPass) || at(KwBreak) || at(KwContinue))) code_ahead(1);
  return error(std::string(is_t ? "t" : "f") + "-string: expecting a valid expression after '{'");
}

bool Parser::check_missing_comma() {
  const std::size_t start = pos_;
  if (!first_check(Check::MissingComma)) return true;
  if (at_name()) {
    // A plain string right after a name is a string prefix gone wrong or a legacy
    // print, which other checks word (an f- or t-string is not exempt); soft keywords
    // start statements of their own (before 3.14 CPython takes any name that begins a
    // soft keyword for one).
    if (kind_ahead(1) == Kind::String) return true;
    if (soft_keyword_like(text_at(pos_))) return true;
  }
  Expr* first = leniently([&] { return disjunction(); });
  // An error raised inside the disjunction (a comma missing there, say) wins.
  if (!first) return rewind(start);
  if (!can_start_expression(pos_) || at(Star)) return rewind(start);
  mark_quiet_read(pos_);
  Expr* second = quietly([&] { return leniently([&] { return expression(); }); });
  if (!second) return rewind(start);
  if (is_name(*first, "print") || is_name(*first, "exec") || toks_.depth(pos_ - 1) == 0) return rewind(start);
  return specific("invalid syntax. Perhaps you forgot a comma?", first->loc.line, first->loc.col);
}

bool Parser::soft_keyword_like(std::string_view name) const {
  for (std::string_view soft : {"_", "case", "match", "type"}) {
    if (grammar_ >= Grammar::Py314 ? name == soft : !name.empty() && soft.starts_with(name)) return true;
  }
  return false;
}

bool Parser::check_legacy_call() {
  if (!at_name() || code_ahead(1) == LPar) return true;
  std::string_view name = text_at(pos_);
  const std::size_t start = pos_;
  if (name != "print" && name != "exec") {
    // CPython reads the expressions after any name here before it looks at the
    // name, and so reads the tokens after them: when an operand follows the name
    // (an error already), read them too, as the errors reported at the furthest
    // token place themselves there.
    lexer::Kind next = kind_ahead(1);
    Code c = code_ahead(1);
    bool operand = next == Kind::Name ? !is_hard_keyword(c) || c == KwTrue || c == KwFalse || c == KwNone ||
                                            c == KwLambda || c == KwNot || c == KwAwait
                                      : next == Kind::Number || next == Kind::String || next == Kind::FStringStart ||
                                            next == Kind::TStringStart || c == LSqb || c == LBrace;
    // Such reads repeat what the parse reads anyway; a budget keeps long chains of
    // them linear.
    if (!operand || legacy_budget_ == 0) return true;
    bump();
    leniently([&] { return star_expressions(); });
    const std::size_t read = pos_ > start ? pos_ - start : 0;
    legacy_budget_ = read < legacy_budget_ ? legacy_budget_ - read : 0;
    return rewind(start);
  }
  bump();
  // The grammar takes the longest expressions that read here, whatever follows them.
  if (!leniently([&] { return star_expressions(); })) return rewind(start);
  const Loc& at = toks_.loc(start);
  return specific("Missing parentheses in call to '" + std::string(name) + "'. Did you mean " +
                      std::string(name) + "(...)?",
                  at.line, at.col);
}

bool Parser::read_quietly_at(std::size_t i) const {
  return checked_.size() > i && (checked_[i] & static_cast<std::uint8_t>(Check::QuietRead));
}

void Parser::mark_quiet_read(std::size_t i) {
  if (checked_.size() <= last_) checked_.assign(last_ + 1, 0);
  checked_[i] |= static_cast<std::uint8_t>(Check::QuietRead);
}

bool Parser::check_statement_in_conditional() {
  if (grammar_ < Grammar::Py314) return true;
  Code c = code();
  if ((c != KwPass && c != KwBreak && c != KwContinue) || code_ahead(1) != KwIf) return true;
  const std::size_t start = pos_;
  bump();
  bump();
  if (!disjunction()) return rewind(start);
  if (!at(KwElse)) return rewind(start);
  return error_at_token(start, "expected expression before 'if', but statement is given");
}

void Parser::check_else_branch(std::size_t after_else) {
  if (raised()) return;
  ParseError missed = *error_;
  pos_ = after_else;
  error_.reset();
  if (!expression_prefix()) {
    if (!raised()) error_at_token(after_else, "expected expression after 'else', but statement is given");
    return;
  }
  error_ = std::move(missed);
}

bool Parser::check_named_expression(bool statement_level) {
  const std::size_t start = pos_;
  if (!first_check(Check::NamedExpression)) return true;
  // CPython looks for a named expression's target as an expression, whose checks
  // (the string gap first) run before the target is read.
  if (!check_string_gap()) return false;
  // `x := ...` is a named expression; anything else followed by `:=` is not.
  if (!(at_name() && code_ahead(1) == ColonEqual)) {
    Expr* target = quietly([&] { return expression(); });
    // The value is the longest expression that reads after the `:=` (its own
    // diagnostics speak first).
    if (target && eat(ColonEqual) && leniently([&] { return expression(); })) {
      return specific("cannot use assignment expressions with " + std::string(expr_name(*target)),
                      target->loc.line, target->loc.col);
    }
    if (!rewind(start)) return false;
  }
  if (!statement_level && at_name() && code_ahead(1) == Equal) {
    bump();
    bump();
    if (binary(1) && !at(Equal) && !at(ColonEqual)) {
      const Loc& at = toks_.loc(start);
      return specific("invalid syntax. Maybe you meant '==' or ':=' instead of '='?", at.line, at.col);
    }
    if (!rewind(start)) return false;
  }
  Code c = code();
  bool excluded = c == KwTrue || c == KwNone || c == KwFalse;
  if (c == LSqb || c == LPar) {
    // A list, tuple or generator expression here is left alone (a list or a
    // parenthesised group that is something else is not, nor is a group around a
    // tuple or a generator expression: the display must begin at this bracket).
    Expr* display = atom();
    const Loc& bracket = toks_.loc(start);
    excluded = display && display->loc.line == bracket.line && display->loc.col == bracket.col &&
               (display->kind == ExprKind::List || display->kind == ExprKind::Tuple ||
                display->kind == ExprKind::GeneratorExp);
    if (!rewind(start)) return false;
  }
  if (!excluded) {
    Expr* target = binary(1);
    if (target && eat(Equal) && binary(1) && !at(Equal) && !at(ColonEqual)) {
      ExprKind k = target->kind;
      bool plain_target = k == ExprKind::Attribute || k == ExprKind::Subscript || k == ExprKind::Starred ||
                          k == ExprKind::Name;
      if (!(statement_level && plain_target)) {
        return specific("cannot assign to " + std::string(expr_name(*target)) +
                            " here. Maybe you meant '==' instead of '='?",
                        target->loc.line, target->loc.col);
      }
    }
    if (!rewind(start)) return false;
  }
  return true;
}

}  // namespace tw::parser
