// Statements: the module, blocks, compound statements, simple statements and
// assignments. (Function parameters and type parameters: definitions.cpp; match
// statements: patterns.cpp.)
#include <string>

#include "parser/parser.h"

namespace tw::parser {

using lexer::Kind;
using enum Code;

// ------------------------------------------------------------------ module and blocks

bool Parser::module(Collect<Stmt*>& body) {
  while (true) {
    Kind k = kind();
    if (k == Kind::EndMarker) return true;
    if (k == Kind::Newline) {
      bump();
      continue;
    }
    std::size_t before = body.size();
    if (!statement(body)) return false;
    if (!check_height(body, before)) return false;
  }
}

bool Parser::statement(Collect<Stmt*>& out) {
  Nest nest(*this, COST_BLOCK);
  if (nest.too_deep()) return false;
  if (kind() == Kind::Indent) {
    error_at_token(pos_, "unexpected indent");
    return false;
  }
  Stmt* s = nullptr;
  switch (code()) {
    case At:
      s = decorated();
      break;
    case KwAsync: {
      std::size_t start = pos_;
      Code next = code_ahead(1);
      bump();
      if (next == KwDef) {
        s = function_def(start, true, {});
      } else if (next == KwFor) {
        s = for_statement(start, true);
      } else if (next == KwWith) {
        s = with_statement(start, true);
      } else {
        return syntax_error();
      }
      break;
    }
    case KwClass:
      s = class_def({});
      break;
    case KwDef:
      s = function_def(pos_, false, {});
      break;
    case KwFor:
      s = for_statement(pos_, false);
      break;
    case KwIf:
      s = if_statement(false);
      break;
    case KwTry:
      s = try_statement();
      break;
    case KwWhile:
      s = while_statement();
      break;
    case KwWith:
      s = with_statement(pos_, false);
      break;
    case SoftMatch: {
      bool not_match = false;
      s = try_match_statement(not_match);
      if (not_match) return simple_statements(out);
      break;
    }
    default:
      return simple_statements(out);
  }
  if (!s) return false;
  out.push(s);
  return true;
}

bool Parser::simple_statements(Collect<Stmt*>& out) {
  Stmt* s = simple_statement();
  if (!s) return false;
  out.push(s);
  while (eat(Semi)) {
    Kind k = kind();
    if (k == Kind::Newline || k == Kind::EndMarker) break;
    s = simple_statement();
    if (!s) return false;
    out.push(s);
  }
  Kind k = kind();
  if (k == Kind::Newline) {
    bump();
    return true;
  }
  if (k == Kind::EndMarker) return true;
  return syntax_error();
}

bool Parser::block(Array<Stmt*>& body, const char* description, std::size_t keyword) {
  if (kind() == Kind::Newline) {
    if (kind_ahead(1) != Kind::Indent) {
      std::size_t after = index_ahead(1);
      if (!diagnose_) return error_at_token(after, "invalid syntax");
      if (!description) return error_at_token(after, "expected an indented block");
      return error_at_token(after, std::string("expected an indented block after ") + description + " on line " +
                                       std::to_string(toks_.loc(keyword).line));
    }
    bump();
    bump();
    Collect<Stmt*> stmts(stmts_);
    while (true) {
      Kind k = kind();
      if (k == Kind::Dedent) {
        bump();
        break;
      }
      if (k == Kind::EndMarker) break;
      if (!statement(stmts)) return false;
    }
    body = finish(stmts);
    return true;
  }
  Collect<Stmt*> stmts(stmts_);
  if (!simple_statements(stmts)) return false;
  body = finish(stmts);
  return true;
}

bool Parser::expect_colon(bool hard) {
  if (eat(Colon)) return true;
  if (hard || (diagnose_ && kind() == Kind::Newline)) return error("expected ':'");
  return syntax_error();
}

bool Parser::else_block(Array<Stmt*>& body) {
  if (!at(KwElse)) {
    body = {};
    return true;
  }
  std::size_t keyword = pos_;
  bump();
  if (!eat(Colon)) return error("expected ':'");
  if (!block(body, "'else' statement", keyword)) return false;
  return !diagnose_ || check_elif_after_else();
}

// ------------------------------------------------------------------ compound statements

Stmt* Parser::decorated() {
  Collect<Expr*> decorators(exprs_);
  while (at(At)) {
    bump();
    if (diagnose_ && !check_named_expression(false)) return nullptr;
    Expr* d = named_expression_arg();
    if (!d) return nullptr;
    if (kind() != Kind::Newline) return syntax_error();
    bump();
    decorators.push(d);
  }
  Array<Expr*> list = finish(decorators);
  switch (code()) {
    case KwClass:
      return class_def(list);
    case KwDef:
      return function_def(pos_, false, list);
    case KwAsync:
      if (code_ahead(1) == KwDef) {
        std::size_t start = pos_;
        bump();
        return function_def(start, true, list);
      }
      bump();
      return syntax_error();
    default:
      return syntax_error();
  }
}

Stmt* Parser::if_statement(bool elif) {
  // An elif chain nests one If per elif.
  Nest nest(*this, COST_LIGHT);
  if (nest.too_deep()) return nullptr;
  std::size_t start = pos_;
  bump();
  if (diagnose_ && !check_named_expression(false)) return nullptr;
  Expr* test = named_expression_arg();
  if (!test || !expect_colon(false)) return nullptr;
  Array<Stmt*> body;
  if (!block(body, elif ? "'elif' statement" : "'if' statement", start)) return nullptr;
  Array<Stmt*> orelse;
  if (at(KwElif)) {
    Stmt* inner = if_statement(true);
    if (!inner) return nullptr;
    orelse = arena().list({inner});
  } else if (!else_block(orelse)) {
    return nullptr;
  }
  return node<If>(stmt_span(start), test, body, orelse);
}

Stmt* Parser::while_statement() {
  std::size_t start = pos_;
  bump();
  if (diagnose_ && !check_named_expression(false)) return nullptr;
  Expr* test = named_expression_arg();
  if (!test || !expect_colon(false)) return nullptr;
  Array<Stmt*> body, orelse;
  if (!block(body, "'while' statement", start) || !else_block(orelse)) return nullptr;
  return node<While>(stmt_span(start), test, body, orelse);
}

Stmt* Parser::for_statement(std::size_t start, bool is_async) {
  std::size_t keyword = pos_;
  bump();
  std::size_t targets = pos_;
  Expr* target = diagnose_ ? quietly([&] { return star_targets(); }) : star_targets();
  if (!target || !at(KwIn)) {
    if (diagnose_ && !check_for_targets(targets, false)) return nullptr;
    if (target) return syntax_error();
    return nullptr;
  }
  bump();
  Expr* iter = star_expressions();
  if (!iter || !expect_colon(false)) return nullptr;
  Array<Stmt*> body, orelse;
  if (!block(body, "'for' statement", keyword) || !else_block(orelse)) return nullptr;
  return node_of<For>(is_async ? StmtKind::AsyncFor : StmtKind::For, stmt_span(start), target, iter,
                      body, orelse, OptText{});
}

bool Parser::with_item(Collect<WithItem*>& items, bool /*parenthesized*/) {
  Expr* e = expression();
  if (!e) return false;
  Expr* target = nullptr;
  if (eat(KwAs)) {
    std::size_t after_as = pos_;
    target = diagnose_ ? quietly([&] { return star_target(); }) : star_target();
    Code c = target ? code() : None;
    if (c != Comma && c != RPar && c != Colon) {
      if (diagnose_ && !check_with_target(after_as)) return false;
      if (target) return syntax_error();
      return false;
    }
  }
  items.push(make<WithItem>(e, target));
  return true;
}

Stmt* Parser::with_statement(std::size_t start, bool is_async) {
  std::size_t keyword = pos_;
  bump();
  Collect<WithItem*> items(with_items_);
  bool parenthesized = false;
  if (at(LPar)) {
    // `with (a, b):` lists two items; `with (a, b) as c:` and `with (a) + b:` are
    // one item whose expression starts with the parenthesis.
    std::size_t saved = pos_;
    bump();
    bool ok = true;
    while (true) {
      if (!with_item(items, true)) {
        ok = false;
        break;
      }
      if (!eat(Comma) || at(RPar)) break;
    }
    if (ok && eat(RPar) && at(Colon)) {
      parenthesized = true;
    } else {
      if (declined()) return nullptr;
      backtrack(saved);
      items.clear();
    }
  }
  if (!parenthesized) {
    do {
      if (!with_item(items, false)) {
        if (diagnose_) check_with_colon(keyword);
        return nullptr;
      }
    } while (eat(Comma));
  }
  if (!expect_colon(false)) return nullptr;
  Array<Stmt*> body;
  if (!block(body, "'with' statement", keyword)) return nullptr;
  return node_of<With>(is_async ? StmtKind::AsyncWith : StmtKind::With, stmt_span(start),
                       finish(items), body, OptText{});
}

Stmt* Parser::try_statement() {
  std::size_t start = pos_;
  bump();
  if (!expect_colon(true)) return nullptr;
  Array<Stmt*> body;
  if (!block(body, "'try' statement", start)) return nullptr;
  Collect<ExceptHandler*> handlers(handlers_);
  int star_kind = -1;  // -1: no handler yet; 0: except; 1: except*
  while (at(KwExcept)) {
    bool star = false;
    std::size_t at_except = pos_;
    if (star_kind >= 0 && (code_ahead(1) == Star) != (star_kind == 1)) {
      // `except` and `except*` cannot be mixed in one statement.
      if (diagnose_ && !check_mixed_handlers(star_kind == 1)) return nullptr;
      return error_at_token(at_except, "invalid syntax");
    }
    ExceptHandler* h = except_handler(star);
    if (!h) return nullptr;
    star_kind = star ? 1 : 0;
    handlers.push(h);
  }
  Array<Stmt*> orelse, finalbody;
  if (!handlers.empty() && !else_block(orelse)) return nullptr;
  bool has_finally = false;
  if (at(KwFinally)) {
    std::size_t keyword = pos_;
    bump();
    if (!expect_colon(true) || !block(finalbody, "'finally' statement", keyword)) return nullptr;
    has_finally = true;
  }
  if (handlers.empty() && !has_finally) return demote_at_token(pos_, "expected 'except' or 'finally' block");
  return node_of<Try>(star_kind == 1 ? StmtKind::TryStar : StmtKind::Try, stmt_span(start), body,
                      finish(handlers), orelse, finalbody);
}

ExceptHandler* Parser::except_handler(bool& star) {
  std::size_t start = pos_;
  bump();
  star = eat(Star);
  if (star && diagnose_ && !check_except_star_types()) return nullptr;
  Expr* type = nullptr;
  OptName name;
  if (!star && diagnose_ && kind() == Kind::Newline) return error("expected ':'");
  if (star || !at(Colon)) {
    type = except_types(star);
    if (!type) return nullptr;
    if (at(KwAs)) {
      bump();
      // (A name at the end of the line is a name missing its `:`.)
      if (grammar_ >= Grammar::Py314 && !(at_name() && (code_ahead(1) == Colon || kind_ahead(1) == Kind::Newline))) {
        if (diagnose_ && !check_except_target(star)) return nullptr;
        return syntax_error();
      }
      auto n = expect_name();
      if (!n) return nullptr;
      name = std::move(*n);
    }
  }
  // 3.14's unparenthesised exception types have neither a missing `:` nor a
  // missing block worded after the clause.
  // (A tuple that starts where its first element starts has no parenthesis; `()` has
  // no elements.)
  bool bare_types = false;
  if (type && type->kind == ExprKind::Tuple && !type->as<Tuple>().elts.empty()) {
    const Loc& first = type->as<Tuple>().elts[0]->loc;
    bare_types = type->loc.line == first.line && type->loc.col == first.col;
  }
  if (bare_types && !at(Colon)) return syntax_error();
  if (!expect_colon(false)) return nullptr;
  Array<Stmt*> body;
  if (!block(body, bare_types ? nullptr : star ? "'except*' statement" : "'except' statement", start))
    return nullptr;
  auto [line, col] = last_content_end();
  const Loc& a = toks_.loc(start);
  return make<ExceptHandler>(type, std::move(name), body, Loc{a.line, a.col, line, col});
}

Expr* Parser::except_types(bool /*star*/) {
  std::size_t start = pos_;
  Expr* first = expression();
  if (!first || !at(Comma)) return first;
  if (diagnose_ && !check_except_types(first)) return nullptr;
  if (grammar_ < Grammar::Py314) return syntax_error();
  // 3.14 takes unparenthesised types, but not together with `as`.
  Collect<Expr*> types(exprs_);
  types.push(first);
  while (eat(Comma)) {
    if (at(Colon)) break;
    Expr* e = expression();
    if (!e) return nullptr;
    types.push(e);
  }
  if (at(KwAs)) return syntax_error();
  return node<Tuple>(span(start), finish(types), ExprContext::Load);
}

Stmt* Parser::class_def(Array<Expr*> decorators) {
  std::size_t start = pos_;
  bump();
  auto name = expect_name();
  if (!name) return nullptr;
  Array<TypeParam*> type_params;
  if (!optional_type_params(type_params)) return nullptr;
  Array<Expr*> bases;
  Array<Keyword*> keywords;
  if (at(LPar)) {
    std::size_t open = pos_;
    bump();
    Collect<Expr*> args(exprs_);
    Collect<Keyword*> kws(keywords_);
    if (!call_arguments(args, kws, open, false) || !expect_op(RPar)) return nullptr;
    bases = finish(args);
    keywords = finish(kws);
  }
  if (!expect_colon(false)) return nullptr;
  Array<Stmt*> body;
  if (!block(body, "class definition", start)) return nullptr;
  return node<ClassDef>(stmt_span(start), std::move(*name), bases, keywords, body, decorators,
                        type_params);
}

// ------------------------------------------------------------------ simple statements

Stmt* Parser::simple_statement() {
  std::size_t start = pos_;
  switch (code()) {
    case KwReturn:
      return return_statement();
    case KwRaise:
      return raise_statement();
    case KwAssert:
      return assert_statement();
    case KwDel:
      return del_statement();
    case KwGlobal:
      return global_statement(false);
    case KwNonlocal:
      return global_statement(true);
    case KwImport:
      return import_statement();
    case KwFrom:
      return from_statement();
    case KwPass:
      bump();
      return node<Pass>(span(start));
    case KwBreak:
      bump();
      return node<Break>(span(start));
    case KwContinue:
      bump();
      return node<Continue>(span(start));
    case SoftType:
      if (at_type_alias()) {
        // The grammar tries an assignment first: its diagnostics read `type` as a
        // name and what follows as expressions (`A[T = int]` a subscript).
        if (diagnose_ && !check_assignment()) return nullptr;
        // What does not read as a type alias may still be an expression statement.
        Stmt* alias = type_alias();
        if (alias || raised()) return alias;
        backtrack(start);
      }
      break;
    default:
      break;
  }
  return expression_statement();
}

namespace {

bool augmented_operator(Code c, Operator& op) {
  switch (c) {
    case PlusEqual: op = Operator::Add; return true;
    case MinEqual: op = Operator::Sub; return true;
    case StarEqual: op = Operator::Mult; return true;
    case AtEqual: op = Operator::MatMult; return true;
    case SlashEqual: op = Operator::Div; return true;
    case PercentEqual: op = Operator::Mod; return true;
    case AmperEqual: op = Operator::BitAnd; return true;
    case VBarEqual: op = Operator::BitOr; return true;
    case CircumflexEqual: op = Operator::BitXor; return true;
    case LeftShiftEqual: op = Operator::LShift; return true;
    case RightShiftEqual: op = Operator::RShift; return true;
    case DoubleStarEqual: op = Operator::Pow; return true;
    case DoubleSlashEqual: op = Operator::FloorDiv; return true;
    default: return false;
  }
}

bool is_single_target(const Expr* e) {
  return e->kind == ExprKind::Name || e->kind == ExprKind::Attribute || e->kind == ExprKind::Subscript;
}

}  // namespace

Stmt* Parser::expression_statement() {
  std::size_t start = pos_;
  if (diagnose_ && !check_assignment()) return nullptr;
  Expr* e = at(KwYield) ? yield_expression() : star_expressions();
  if (!e) return nullptr;
  Code c = code();
  if (c == Equal) return assignment(start, e);
  if (c == Colon) return annotated_assignment(start, e);
  Operator op = Operator::Add;
  if (augmented_operator(c, op)) return aug_assignment(start, e);
  return node<ExprStmt>(span(start), e);
}

Expr* Parser::assignment_value() { return at(KwYield) ? yield_expression() : star_expressions(); }

Stmt* Parser::assignment(std::size_t start, Expr* first) {
  Collect<Expr*> parts(exprs_);
  parts.push(first);
  // Each target is checked when its `=` is met, before the value after it is read:
  // CPython's grammar stops at the `=` after something it cannot assign to.
  while (at(Equal)) {
    if (!set_context(parts[parts.size() - 1], ExprContext::Store)) return nullptr;
    bump();
    Expr* v = assignment_value();
    if (!v) return nullptr;
    parts.push(v);
  }
  std::size_t targets = parts.size() - 1;
  return node<Assign>(span(start), parts.slice(arena(), 0, targets), parts[targets], OptText{});
}

Stmt* Parser::annotated_assignment(std::size_t start, Expr* target) {
  if (!is_single_target(target)) return syntax_error();
  bump();
  Expr* annotation = expression();
  if (!annotation) return nullptr;
  Expr* value = nullptr;
  if (eat(Equal)) {
    value = assignment_value();
    if (!value) return nullptr;
  }
  set_context(target, ExprContext::Store);
  std::int64_t simple = target->kind == ExprKind::Name && toks_.code(start) != LPar ? 1 : 0;
  return node<AnnAssign>(span(start), target, annotation, value, simple);
}

Stmt* Parser::aug_assignment(std::size_t start, Expr* target) {
  Operator op = Operator::Add;
  augmented_operator(code(), op);
  if (!is_single_target(target)) return syntax_error();
  bump();
  Expr* value = assignment_value();
  if (!value) return nullptr;
  set_context(target, ExprContext::Store);
  return node<AugAssign>(span(start), target, op, value);
}

Stmt* Parser::return_statement() {
  std::size_t start = pos_;
  bump();
  Expr* value = nullptr;
  if (can_start_expression(pos_)) {
    value = star_expressions();
    if (!value) return nullptr;
  }
  return node<Return>(span(start), value);
}

Stmt* Parser::raise_statement() {
  std::size_t start = pos_;
  bump();
  Expr* exc = nullptr;
  Expr* cause = nullptr;
  if (can_start_expression(pos_)) {
    exc = expression();
    if (!exc) return nullptr;
    if (eat(KwFrom)) {
      cause = expression();
      if (!cause) return nullptr;
    }
  }
  return node<Raise>(span(start), exc, cause);
}

Stmt* Parser::assert_statement() {
  std::size_t start = pos_;
  bump();
  Expr* test = expression();
  if (!test) return nullptr;
  Expr* msg = nullptr;
  if (eat(Comma)) {
    msg = expression();
    if (!msg) return nullptr;
  }
  return node<Assert>(span(start), test, msg);
}

Stmt* Parser::del_statement() {
  std::size_t start = pos_;
  bump();
  std::size_t first = pos_;
  Collect<Expr*> targets(exprs_);
  auto read = [&]() -> bool {
    do {
      if (kind() == Kind::Newline || at(Semi)) {
        if (targets.empty()) return syntax_error();
        break;  // a trailing comma
      }
      // A target, not an expression: what follows it ends the statement.
      Expr* t = target_atom();
      if (!t) return false;
      if (!set_context(t, ExprContext::Del)) return false;
      targets.push(t);
    } while (eat(Comma));
    if (kind() != Kind::Newline && !at(Semi)) return syntax_error();
    return true;
  };
  if (!(diagnose_ ? quietly(read) : read())) {
    if (diagnose_ && !raised()) check_del_targets(first);
    return nullptr;
  }
  return node<Delete>(span(start), finish(targets));
}

Stmt* Parser::global_statement(bool nonlocal) {
  std::size_t start = pos_;
  bump();
  Collect<SmallStr> names(names_);
  do {
    auto n = expect_name();
    if (!n) return nullptr;
    names.push(std::move(*n));
  } while (eat(Comma));
  Array<SmallStr> list = finish_names(names);
  if (nonlocal) return node<Nonlocal>(span(start), list);
  return node<Global>(span(start), list);
}

std::optional<SmallStr> Parser::dotted_name() {
  auto first = expect_name();
  if (!first || !at(Dot)) return first;
  std::string joined(first->as_str());
  while (eat(Dot)) {
    auto part = expect_name();
    if (!part) return std::nullopt;
    joined += '.';
    joined += part->as_str();
  }
  return arena().str(joined);
}

Alias* Parser::import_alias(bool dotted) {
  std::size_t start = pos_;
  auto name = dotted ? dotted_name() : expect_name();
  if (!name) return nullptr;
  OptName asname;
  if (eat(KwAs)) {
    if (diagnose_ && !check_import_target()) return nullptr;
    auto n = expect_name();
    if (!n) return nullptr;
    asname = std::move(*n);
  }
  return make<Alias>(std::move(*name), std::move(asname), span(start));
}

Stmt* Parser::import_statement() {
  std::size_t start = pos_;
  if (diagnose_ && !check_import()) return nullptr;
  bump();
  Collect<Alias*> names(aliases_);
  do {
    Alias* a = import_alias(true);
    if (!a) return nullptr;
    names.push(a);
  } while (eat(Comma));
  return node<Import>(span(start), finish(names));
}

Stmt* Parser::from_statement() {
  std::size_t start = pos_;
  bump();
  std::int64_t level = 0;
  while (true) {
    if (eat(Dot)) {
      level += 1;
    } else if (eat(Ellipsis)) {
      level += 3;
    } else {
      break;
    }
  }
  OptName module;
  if (level == 0 || !at(KwImport)) {
    module = dotted_name();
    if (!module) return nullptr;
  }
  if (!eat(KwImport)) return syntax_error();
  if (diagnose_ && !check_import_names()) return nullptr;
  Collect<Alias*> names(aliases_);
  if (at(Star)) {
    std::size_t star = pos_;
    bump();
    names.push(make<Alias>(SmallStr("*"), OptName{}, span(star)));
  } else if (eat(LPar)) {
    do {
      if (at(RPar) && !names.empty()) break;
      Alias* a = import_alias(false);
      if (!a) return nullptr;
      names.push(a);
    } while (eat(Comma));
    if (!expect_op(RPar)) return nullptr;
  } else {
    do {
      if (!names.empty() && (kind() == Kind::Newline || kind() == Kind::EndMarker))
        return demote_at_token(pos_, "trailing comma not allowed without surrounding parentheses");
      Alias* a = import_alias(false);
      if (!a) return nullptr;
      names.push(a);
    } while (eat(Comma));
  }
  // From 3.14 on, `from __future__ import barry_as_FLUFL` switches `<>` on for the
  // rest of the text (and `!=` off).
  if (grammar_ >= Grammar::Py314 && level == 0 && module && *module == "__future__") {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i]->name == "barry_as_FLUFL") barry_ = true;
  }
  return node<ImportFrom>(span(start), std::move(module), finish(names), level);
}

bool Parser::at_type_alias() {
  if (!name_ahead(1)) return false;
  Code third = code_ahead(2);
  return third == Equal || third == LSqb;
}

Stmt* Parser::type_alias() {
  std::size_t start = pos_;
  bump();
  std::size_t name_start = pos_;
  SmallStr name = name_text(pos_);
  bump();
  Expr* target = node<Name>(span(name_start), std::move(name), ExprContext::Store);
  Array<TypeParam*> type_params;
  if (!optional_type_params(type_params)) return nullptr;
  if (!expect_op(Equal)) return nullptr;
  Expr* value = expression();
  if (!value) return nullptr;
  return node<TypeAlias>(span(start), target, type_params, value);
}

}  // namespace tw::parser
