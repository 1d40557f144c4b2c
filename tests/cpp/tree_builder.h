/*
 * Builds syntax-tree nodes for the tests in one Arena and stamps every node with the same
 * location, so two hand-built trees differ only in the fields the caller passes. The helpers
 * chain: num and str go through constant, arguments turns each initializer list into an arena
 * Array through list, and module moves the arena into the Module it returns.
 */
#pragma once
// Hand-built trees for the tests: short builders over new_node with a fixed location.
#include <initializer_list>
#include <string_view>
#include <vector>

#include "tree/ast.h"

namespace tw::tree::test {

struct TreeBuilder {
  Arena arena;
  // Every node gets this one location, so locations never make two built trees differ.
  Loc at{1, 0, 1, 1};

  template <class T>
  Array<T> list(std::initializer_list<T> items) { return arena.list(items); }

  Expr* name(std::string_view id, ExprContext ctx = ExprContext::Load) {
    return new_node<Name>(arena, at, arena.str(id), ctx);
  }
  Expr* constant(Constant value, OptText kind = {}) { return new_node<ConstantExpr>(arena, at, value, kind); }
  Expr* num(std::uint64_t v) { return constant(Constant::integer(v)); }
  Expr* str(std::u32string_view text) { return constant(Constant::str(arena, text)); }
  Arg* arg(std::string_view id, Expr* annotation = nullptr) {
    return arena.make<Arg>(arena.str(id), annotation, OptText{}, at);
  }
  Keyword* keyword(std::string_view id, Expr* value) {
    // An empty id gives a keyword with no name rather than one whose name is empty.
    return arena.make<Keyword>(id.empty() ? OptName{} : OptName{arena.str(id)}, value, at);
  }
  Arguments* arguments(std::initializer_list<Arg*> posonly = {}, std::initializer_list<Arg*> args = {},
                       Arg* vararg = nullptr, std::initializer_list<Arg*> kwonly = {},
                       std::initializer_list<Expr*> kw_defaults = {}, Arg* kwarg = nullptr,
                       std::initializer_list<Expr*> defaults = {}) {
    return arena.make<Arguments>(list(posonly), list(args), vararg, list(kwonly), list(kw_defaults), kwarg,
                                 list(defaults));
  }
  Stmt* expr_stmt(Expr* e) { return new_node<ExprStmt>(arena, at, e); }
  // Call this last: the arena is moved into the Module, so later builder calls do not add to it.
  Module module(std::initializer_list<Stmt*> body) {
    Array<Stmt*> b = list(body);
    return Module{std::move(arena), b};
  }
};

}  // namespace tw::tree::test
