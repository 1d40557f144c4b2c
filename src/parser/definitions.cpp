// Function definitions, parameters (shared with lambda) and type parameters.
#include "parser/parser.h"

namespace tw::parser {

using lexer::Kind;
using enum Code;

Stmt* Parser::function_def(std::size_t start, bool is_async, Array<Expr*> decorators) {
  std::size_t keyword = pos_;
  bump();
  auto name = expect_name();
  if (!name) return nullptr;
  Array<TypeParam*> type_params;
  std::size_t after_name = pos_;
  if (!optional_type_params(type_params)) {
    // Type parameters that do not read leave the `[` to the check for `(`.
    if (raised()) return nullptr;
    backtrack(after_name);
  }
  if (!at(LPar)) return error("expected '('");
  bump();
  Arguments* args = parameters(RPar, false);
  if (!args || !expect_op(RPar)) return nullptr;
  Expr* returns = nullptr;
  if (at(RArrow)) {
    std::size_t arrow = pos_;
    bump();
    // The annotation is the longest expression that reads there (the check for ':'
    // then stands after it); one that does not read at all leaves the `->` to it.
    returns = leniently([&] { return expression(); });
    if (!returns) {
      if (declined() || error_->message != "invalid syntax") return nullptr;
      backtrack(arrow);
    }
  }
  if (!expect_colon(true)) return nullptr;
  Array<Stmt*> body;
  if (!block(body, "function definition", keyword)) return nullptr;
  return node_of<FunctionDef>(is_async ? StmtKind::AsyncFunctionDef : StmtKind::FunctionDef,
                              stmt_span(start), std::move(*name), args, body, decorators, returns,
                              OptText{}, type_params);
}

Arg* Parser::parameter(bool lambda, bool star_annotation) {
  std::size_t start = pos_;
  auto name = expect_name();
  if (!name) return nullptr;
  Expr* annotation = nullptr;
  if (!lambda && eat(Colon)) {
    annotation = star_annotation ? star_expression() : expression();
    if (!annotation) return nullptr;
  }
  return make<Arg>(std::move(*name), annotation, OptText{}, span(start));
}

Arguments* Parser::parameters(Code closer, bool lambda) {
  // Positional parameters (positional-only first), then after `*` the keyword-only
  // ones, then `**name` last. Each list is built on a scratch stack and frozen when
  // the next one starts on the same stack.
  Collect<Arg*> positional(args_);
  Collect<Expr*> defaults(exprs_);
  std::size_t posonly = 0;
  bool slash = false;
  enum { Positional, KeywordOnly, AfterKwarg } phase = Positional;
  Arg* vararg = nullptr;
  Arg* kwarg = nullptr;
  std::optional<Collect<Arg*>> keyword_only;
  std::optional<Collect<Expr*>> kw_defaults;
  auto start_keyword_only = [&] {
    positional.freeze();
    defaults.freeze();
    keyword_only.emplace(args_);
    kw_defaults.emplace(exprs_);
  };

  if (diagnose_ && !check_parameters(closer, lambda)) return nullptr;
  while (!at(closer)) {
    // The diagnostic pass words misplaced parameters before they are read.
    if (phase == AfterKwarg) return syntax_error();
    if (at(Slash)) {
      if (phase != Positional || slash || positional.empty()) return syntax_error();
      slash = true;
      posonly = positional.size();
      bump();
    } else if (at(Star)) {
      if (diagnose_ && phase == Positional && !check_star_parameter(closer, lambda)) return nullptr;
      if (phase != Positional) return syntax_error();
      bump();
      start_keyword_only();
      phase = KeywordOnly;
      if (at(closer)) return syntax_error();
      if (at(Comma)) {
        Code after = code_ahead(1);
        if (after == closer || after == DoubleStar) return syntax_error();
      } else {
        vararg = parameter(lambda, !lambda);
        if (!vararg) return nullptr;
      }
    } else if (at(DoubleStar)) {
      if (diagnose_ && !check_double_star_parameter(closer, lambda)) return nullptr;
      bump();
      if (phase == Positional) start_keyword_only();
      kwarg = parameter(lambda, false);
      if (!kwarg) return nullptr;
      phase = AfterKwarg;
    } else {
      Arg* a = parameter(lambda, false);
      if (!a) return nullptr;
      Expr* value = nullptr;
      if (eat(Equal)) {
        value = expression();
        if (!value) return nullptr;
      }
      if (phase == Positional) {
        if (value) {
          defaults.push(value);
        } else if (!defaults.empty()) {
          return syntax_error();
        }
        positional.push(a);
      } else {
        keyword_only->push(a);
        kw_defaults->push(value);
      }
    }
    if (!eat(Comma)) {
      if (!at(closer)) return syntax_error();
      break;
    }
  }
  Arguments* args = make<Arguments>();
  args->posonlyargs = positional.slice(arena(), 0, posonly);
  args->args = positional.slice(arena(), posonly, positional.size() - posonly);
  args->vararg = vararg;
  if (keyword_only) {
    args->kwonlyargs = finish(*keyword_only);
    args->kw_defaults = finish(*kw_defaults);
  }
  args->kwarg = kwarg;
  args->defaults = finish(defaults);
  return args;
}

bool Parser::optional_type_params(Array<TypeParam*>& out) {
  if (!at(LSqb)) return true;
  bump();
  if (at(RSqb)) {
    if (diagnose_ && grammar_ >= Grammar::Py313) return error("Type parameter list cannot be empty");
    return syntax_error();
  }
  Collect<TypeParam*> params(type_params_);
  do {
    if (at(RSqb)) break;
    TypeParam* t = type_param();
    if (!t) return false;
    params.push(t);
  } while (eat(Comma));
  if (!expect_op(RSqb)) return false;
  out = finish(params);
  return true;
}

TypeParam* Parser::type_param() {
  std::size_t start = pos_;
  TypeParamKind kind = TypeParamKind::TypeVar;
  if (eat(Star)) {
    kind = TypeParamKind::TypeVarTuple;
  } else if (eat(DoubleStar)) {
    kind = TypeParamKind::ParamSpec;
  }
  auto name = expect_name();
  if (!name) return nullptr;
  Expr* bound = nullptr;
  if (at(Colon)) {
    if (kind != TypeParamKind::TypeVar) {
      // Worded in both passes: CPython 3.12 raises it while reading.
      if (!check_type_param_bound(kind)) return nullptr;
      return syntax_error();
    }
    bump();
    bound = expression();
    if (!bound) return nullptr;
  }
  Expr* default_value = nullptr;
  if (grammar_ >= Grammar::Py313 && eat(Equal)) {
    default_value = kind == TypeParamKind::TypeVarTuple ? star_expression() : expression();
    if (!default_value) return nullptr;
  }
  return make<TypeParam>(kind, std::move(*name), bound, default_value, span(start));
}

}  // namespace tw::parser
