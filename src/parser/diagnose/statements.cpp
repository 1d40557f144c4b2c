// Diagnostic-pass checks of statements: imports written backwards or without names,
// import targets that are not names (3.14), `except` clauses (several types without
// parentheses, no type after `*`, targets that are not names, `except` mixed with
// `except*`), and `elif` after `else` (3.14).
#include <string>

#include "parser/parser.h"

namespace tw::parser {

using lexer::Kind;
using enum Code;

// ------------------------------------------------------------------ imports

bool Parser::check_import() {
  const std::size_t start = pos_;
  bump();
  // `import a, b from c`.
  bool names = false;
  while (dotted_name()) {
    names = true;
    if (!eat(Comma)) break;
  }
  if (names && eat(KwFrom) && dotted_name())
    return error_at_token(start, "Did you mean to use 'from ... import ...' instead?");
  if (!rewind(start)) return false;
  if (grammar_ >= Grammar::Py313 && kind_ahead(1) == Kind::Newline)
    return error_at_token(start + 1, "Expected one or more names after 'import'");
  return true;
}

bool Parser::check_import_names() {
  if (grammar_ >= Grammar::Py313 && kind() == Kind::Newline) return error("Expected one or more names after 'import'");
  return true;
}

bool Parser::check_import_target() {
  if (grammar_ < Grammar::Py314) return true;
  Code after = code_ahead(1);
  if (at_name() && (after == Comma || after == RPar || after == Semi || kind_ahead(1) == Kind::Newline)) return true;
  const std::size_t start = pos_;
  // The longest expression that reads here, whatever follows it.
  if (Expr* e = leniently([&] { return expression(); }))
    return specific("cannot use " + std::string(expr_name(*e)) + " as import target", e->loc.line, e->loc.col);
  return rewind(start);
}

void Parser::check_with_colon(std::size_t keyword) {
  if (raised()) return;
  std::optional<ParseError> failure = std::move(error_);
  const std::size_t failed_at = pos_;
  // The items as they stand, then the same inside one pair of parentheses.
  for (bool parenthesized : {false, true}) {
    pos_ = keyword + 1;
    error_.reset();
    bool read = quietly([&] {
      if (parenthesized && !eat(LPar)) return false;
      do {
        if (parenthesized && at(RPar)) break;
        if (!expression()) return false;
        if (eat(KwAs) && !star_target()) return false;
      } while (eat(Comma));
      return !parenthesized || eat(RPar);
    });
    if (read && kind() == Kind::Newline) {
      error_at_token(furthest_, "expected ':'");  // where CPython places it: the furthest token read
      return;
    }
    if (raised()) return;
  }
  pos_ = failed_at;
  error_ = std::move(failure);
}

// ------------------------------------------------------------------ except clauses

bool Parser::check_except_star_types() {
  if (at(Colon) || kind() == Kind::Newline) return error_at_token(furthest_, "expected one or more exception types");
  return true;
}

bool Parser::check_except_types(const Expr* first) {
  const std::size_t comma = pos_;
  bump();
  bool read = false;
  while (!at(Colon) && !at(KwAs)) {
    if (!expression()) break;
    read = true;
    if (!eat(Comma)) break;
  }
  if (raised()) return false;
  bool as = false;
  if (read && at(KwAs)) {
    bump();
    as = at_name();
    if (as) bump();
    else read = false;
  }
  if (read && at(Colon) && (grammar_ < Grammar::Py314 || as)) {
    return specific(grammar_ < Grammar::Py314 ? "multiple exception types must be parenthesized"
                                 : "multiple exception types must be parenthesized when using 'as'",
                    first->loc.line, first->loc.col);
  }
  pos_ = comma;
  error_.reset();
  return true;
}

bool Parser::check_except_target(bool star) {
  const std::size_t start = pos_;
  if (Expr* e = expression(); e && at(Colon)) {
    std::string message = star ? "cannot use except* statement with " : "cannot use except statement with ";
    message += expr_name(*e);
    return specific(std::move(message), e->loc.line, e->loc.col);
  }
  return rewind(start);
}

bool Parser::check_mixed_handlers(bool star_block) {
  const std::size_t start = pos_;
  bump();
  const bool star = eat(Star);
  // `except* type [as name]:` after `except` clauses; `except [type [as name]]:`
  // after `except*` clauses.
  bool read = true;
  if (star || !at(Colon)) {
    read = expression() != nullptr;
    if (read && eat(KwAs)) {
      read = at_name();
      if (read) bump();
    }
  }
  if (read && star != star_block && at(Colon))
    return error_at_token(start, "cannot have both 'except' and 'except*' on the same 'try'");
  return rewind(start);
}

// ------------------------------------------------------------------ else

bool Parser::check_elif_after_else() {
  if (grammar_ >= Grammar::Py314 && at(KwElif)) return error("'elif' block follows an 'else' block");
  return true;
}

}  // namespace tw::parser
