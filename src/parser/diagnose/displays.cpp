// Checks of displays and comprehensions: unpacking where a comprehension's element
// stands, elements that need parentheses to be one target (diagnostic pass), and
// dictionary values that are starred or missing (both passes, as in CPython).
#include "parser/parser.h"

namespace tw::parser {

using enum Code;

bool Parser::check_unpacking_comprehension(const Expr* element) {
  if (!comprehension_clauses_read()) return false;
  return specific("iterable unpacking cannot be used in comprehension", element->loc.line, element->loc.col);
}

bool Parser::check_comprehension_target(const Expr* first) {
  const std::size_t start = pos_;
  if (comprehension_clauses_read())
    return specific("did you forget parentheses around the comprehension target?", first->loc.line, first->loc.col);
  return rewind(start);
}

bool Parser::check_dict_unpacking_comprehension(std::size_t double_star) {
  const std::size_t start = pos_;
  if (comprehension_clauses_read() && at(RBrace))
    return error_at_token(double_star, "dict unpacking cannot be used in dict comprehension");
  return rewind(start);
}

void Parser::check_dict_value(std::size_t colon) {
  if (raised()) return;
  ParseError missed = *error_;
  const std::size_t value = colon + 1;
  pos_ = value;
  error_.reset();
  if (at(Star)) {
    bump();
    if (binary(1)) {
      error_at_token(value, "cannot use a starred expression in a dictionary value");
      return;
    }
    if (raised()) return;
    pos_ = value;
  }
  if (at(RBrace) || at(Comma)) {
    error_at_token(colon, "expression expected after dictionary key and ':'");
    return;
  }
  error_ = std::move(missed);
}

}  // namespace tw::parser
