// Diagnostic-pass checks of match patterns: what follows `as` when it is not a
// capture name, and positional patterns after keyword patterns in a class pattern.
#include <string>

#include "parser/parser.h"

namespace tw::parser {

using enum Code;

bool Parser::check_as_pattern_target() {
  if (at(SoftUnderscore)) return error("cannot use '_' as a target");
  Code after = code_ahead(1);
  bool capture = at_name() && after != Dot && after != LPar && after != Equal;
  // Before 3.14 only a target that does not begin with a name is worded.
  if (grammar_ < Grammar::Py314 ? at_name() : capture) return true;
  const std::size_t start = pos_;
  // The longest expression that reads: `1 as 2 if x:` words the `2`.
  if (Expr* e = leniently([&] { return expression(); })) {
    if (grammar_ < Grammar::Py314) return specific("invalid pattern target", e->loc.line, e->loc.col);
    return specific("cannot use " + std::string(expr_name(*e)) + " as pattern target", e->loc.line, e->loc.col);
  }
  return rewind(start);
}

bool Parser::check_class_pattern_order() {
  const std::size_t start = pos_;
  if (Pattern* first = pattern()) {
    // CPython (3.12.7 on) reads the positional patterns to their end first, and so
    // the token after them (where an unclosed bracket's end of text may stand).
    while (eat(Comma) && pattern()) {
    }
    if (raised()) return false;
    touch(pos_);
    return specific("positional patterns follow keyword patterns", first->loc.line, first->loc.col);
  }
  return rewind(start);
}

}  // namespace tw::parser
