#pragma once
// Checks that look at a module's nodes one at a time, each node before its children,
// written as families of one shared walk: the walk visits every node once and tells
// each family about it in turn, so that several families cost one traversal.
#include <cstdint>
#include <span>

#include "tree/ast.h"
#include "tree/visitor.h"

namespace tw::lint {

class NodeFamily {
 public:
  virtual ~NodeFamily() = default;
  virtual void stmt(const tree::Stmt&) {}
  virtual void expr(const tree::Expr&) {}
  virtual void handler(const tree::ExceptHandler&) {}
  virtual void arg(const tree::Arg&) {}

  // The statement and expression kinds the family looks at (one bit per kind): the
  // shared walk calls it for no other, so most nodes cost it nothing.
  std::uint64_t stmt_kinds = ~std::uint64_t{0};
  std::uint64_t expr_kinds = ~std::uint64_t{0};
  bool wants_handlers = true;
  bool wants_args = true;

  // One bit per kind: every kind's number stays below 64.
  static_assert(static_cast<unsigned>(tree::StmtKind::Continue) < 64 && static_cast<unsigned>(tree::ExprKind::Slice) < 64);
  template <class... Kinds>
  static constexpr std::uint64_t kinds(Kinds... k) {
    return ((std::uint64_t{1} << static_cast<unsigned>(k)) | ...);
  }
};

// Walks the module's statements and everything below them in source order.
void walk_families(const tree::Module& module, std::span<NodeFamily* const> families);

// The walk for one family of a known type (a final class, or any type with the four
// calls), whose calls are then direct.
template <class Family>
void walk_family(const tree::Module& module, Family& family) {
  struct Walk final : tree::Visitor {
    Family& family;
    explicit Walk(Family& f) : family(f) {}
    void visit_stmt(const tree::Stmt& s) override {
      family.stmt(s);
      tree::walk_stmt(*this, s);
    }
    void visit_expr(const tree::Expr& e) override {
      family.expr(e);
      tree::walk_expr(*this, e);
    }
    void visit_excepthandler(const tree::ExceptHandler& h) override {
      family.handler(h);
      tree::walk_excepthandler(*this, h);
    }
    void visit_arg(const tree::Arg& a) override {
      family.arg(a);
      tree::walk_arg(*this, a);
    }
  } walk(family);
  walk.visit_module(module);
}

}  // namespace tw::lint
