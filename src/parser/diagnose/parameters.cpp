// Diagnostic-pass checks of parameter lists (def and lambda) and type parameters.
//
// A parameter list is first scanned as a whole for the misplacements CPython words
// (a `/` first, twice, or after `*`; a parameter without default after one with a
// default; parenthesised parameters; `/` and `*` without a comma between them); the
// scans follow the shapes of the grammar's parameter forms, a parameter being a name
// with an optional annotation (none in a lambda), then an optional default, ending at
// a `,` or before the closer. Then, during the normal parse, `*` and `**` are checked
// where they stand.
#include <string>

#include "parser/parser.h"

namespace tw::parser {

using lexer::Kind;
using enum Code;

// ------------------------------------------------------------------ parameter shapes

bool Parser::param_shape(const ParamScan& s) {
  if (!at_name()) return false;
  bump();
  if (!s.lambda && eat(Colon)) return (s.star_annotation ? star_expression() : expression()) != nullptr;
  return true;
}

bool Parser::default_shape() {
  if (!at(Equal)) return false;
  std::size_t equal = pos_;
  bump();
  if (at(RPar) || at(Comma)) return error_at_token(equal, "expected default value expression");
  return expression() != nullptr;
}

// A parameter in one of three forms, followed by `,` or standing before the closer.
bool Parser::param_form(const ParamScan& s, DefaultForm form) {
  std::size_t start = pos_;
  if (!param_shape(s)) return miss(start);
  if (form != DefaultForm::None) {
    std::size_t before = pos_;
    if (!default_shape()) {
      if (raised() || form == DefaultForm::Required) return miss(start);
      rewind(before);
    }
  }
  if (eat(Comma) || at(s.closer)) return true;
  return miss(start);
}

std::size_t Parser::param_forms(const ParamScan& s, DefaultForm form) {
  std::size_t n = 0;
  while (param_form(s, form)) ++n;
  return n;
}

// `/` after parameters, followed by `,` or standing before the closer.
bool Parser::slash_form(const ParamScan& s) {
  if (!at(Slash)) return false;
  bump();
  return eat(Comma) || at(s.closer);
}

// Parameters without defaults and then `/`; with `defaults`, some parameters with
// defaults must come before the `/`.
bool Parser::slash_group(const ParamScan& s, bool defaults) {
  std::size_t start = pos_;
  std::size_t plain = param_forms(s, DefaultForm::None);
  if (raised()) return false;
  if (defaults) {
    if (!param_forms(s, DefaultForm::Required)) return miss(start);
  } else if (!plain) {
    return miss(start);
  }
  if (!slash_form(s)) return miss(start);
  return true;
}

// ------------------------------------------------------------------ whole lists

bool Parser::check_parameters(Code closer, bool lambda) {
  const ParamScan s{closer, lambda};
  const std::size_t start = pos_;
  auto fail = [&](std::size_t at, const char* message) { return error_at_token(at, message); };

  // `/` first.
  if (at(Slash) && code_ahead(1) == Comma) return fail(pos_, "at least one argument must precede /");

  // `/` twice.
  if (slash_group(s, false) || (!raised() && slash_group(s, true))) {
    param_forms(s, DefaultForm::Optional);
    if (raised()) return false;
    if (at(Slash)) return fail(pos_, "/ may appear only once");
  }
  if (!rewind(start)) return false;

  // A parameter without default after one with a default.
  if (!slash_group(s, false) && raised()) return false;
  param_forms(s, DefaultForm::None);
  if (raised()) return false;
  if (slash_group(s, true) || (!raised() && param_forms(s, DefaultForm::Required))) {
    std::size_t at = pos_;
    if (param_form(s, DefaultForm::None))
      return fail(at, "parameter without a default follows parameter with a default");
  }
  if (!rewind(start)) return false;

  // Parameters in parentheses.
  param_forms(s, DefaultForm::None);
  if (raised()) return false;
  if (at(LPar)) {
    std::size_t open = pos_;
    bump();
    const ParamScan inner{RPar, lambda};
    if (param_forms(inner, DefaultForm::None) && at(RPar))
      return fail(open, lambda ? "Lambda expression parameters cannot be parenthesized"
                               : "Function parameters cannot be parenthesized");
    if (raised()) return false;
  }
  if (!rewind(start)) return false;

  // `/` after `*`.
  if (!slash_group(s, false) && !raised()) slash_group(s, true);
  if (raised()) return false;
  param_forms(s, DefaultForm::Optional);
  if (raised()) return false;
  if (eat(Star)) {
    if (eat(Comma) || param_form(s, DefaultForm::None)) {
      param_forms(s, DefaultForm::Optional);
      if (raised()) return false;
      if (at(Slash)) return fail(pos_, "/ must be ahead of *");
    }
    if (raised()) return false;
  }
  if (!rewind(start)) return false;

  // `/` and `*` without a comma.
  if (param_forms(s, DefaultForm::Optional) && eat(Slash) && at(Star))
    return fail(pos_, "expected comma between / and *");
  return rewind(start);
}

bool Parser::check_star_parameter(Code closer, bool lambda) {
  const ParamScan s{closer, lambda};
  const std::size_t star = pos_;
  // A bare `*` needs keyword-only parameters after it. (CPython places the lambda
  // form of this error at the furthest token read.)
  Code next = code_ahead(1);
  if (next == closer || (next == Comma && (code_ahead(2) == closer || code_ahead(2) == DoubleStar))) {
    if (lambda) return error_at_token(furthest_, "named arguments must follow bare *");
    return error_at_token(star, "named arguments must follow bare *");
  }
  bump();
  if (param_shape(s) && at(Equal)) return error("var-positional argument cannot have default value");
  if (!rewind(star)) return false;
  bump();
  if (eat(Comma) || param_form(s, DefaultForm::None)) {
    param_forms(s, DefaultForm::Optional);
    if (raised()) return false;
    if (at(Star)) {
      std::size_t second = pos_;
      bump();
      if (eat(Comma) || param_form(s, DefaultForm::None)) return error_at_token(second, "* argument may appear only once");
      if (raised()) return false;
    }
  }
  if (!rewind(star)) return false;
  // `*args: *Ts` and the parameters after it, read for their own errors (a missing
  // default value).
  bump();
  if (!lambda && param_form(ParamScan{closer, lambda, true}, DefaultForm::None)) {
    param_forms(s, DefaultForm::Optional);
    if (raised()) return false;
  }
  return rewind(star);
}

bool Parser::check_double_star_parameter(Code closer, bool lambda) {
  const ParamScan s{closer, lambda};
  const std::size_t start = pos_;
  bump();
  if (param_shape(s)) {
    if (at(Equal)) return error("var-keyword argument cannot have default value");
    if (eat(Comma)) {
      Code c = code();
      if (c == Star || c == DoubleStar || c == Slash) return error("arguments cannot follow var-keyword argument");
      std::size_t at = pos_;
      if (param_shape(s)) return error_at_token(at, "arguments cannot follow var-keyword argument");
    }
  }
  return rewind(start);
}

// ------------------------------------------------------------------ type parameters

bool Parser::check_type_param_bound(TypeParamKind kind) {
  const std::size_t colon = pos_;
  bump();
  Expr* bound = expression();
  if (!bound) return rewind(colon);
  const char* what = bound->kind == ExprKind::Tuple ? "constraints" : "bound";
  const char* with = kind == TypeParamKind::TypeVarTuple ? "TypeVarTuple" : "ParamSpec";
  return error_at_token(colon, std::string("cannot use ") + what + " with " + with);
}

}  // namespace tw::parser
