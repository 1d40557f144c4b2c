#include "lint/node_family.h"

#include "tree/visitor.h"

namespace tw::lint {
namespace {

using namespace tw::tree;

class SharedWalk final : public Visitor {
 public:
  explicit SharedWalk(std::span<NodeFamily* const> families) : families_(families) {}

  void visit_stmt(const Stmt& s) override {
    std::uint64_t bit = std::uint64_t{1} << static_cast<unsigned>(s.kind);
    for (NodeFamily* f : families_)
      if (f->stmt_kinds & bit) f->stmt(s);
    walk_stmt(*this, s);
  }
  void visit_expr(const Expr& e) override {
    std::uint64_t bit = std::uint64_t{1} << static_cast<unsigned>(e.kind);
    for (NodeFamily* f : families_)
      if (f->expr_kinds & bit) f->expr(e);
    walk_expr(*this, e);
  }
  void visit_excepthandler(const ExceptHandler& h) override {
    for (NodeFamily* f : families_)
      if (f->wants_handlers) f->handler(h);
    walk_excepthandler(*this, h);
  }
  void visit_arg(const Arg& a) override {
    for (NodeFamily* f : families_)
      if (f->wants_args) f->arg(a);
    walk_arg(*this, a);
  }

 private:
  std::span<NodeFamily* const> families_;
};

}  // namespace

void walk_families(const Module& module, std::span<NodeFamily* const> families) {
  if (families.empty()) return;
  SharedWalk walk(families);
  walk.visit_module(module);
}

}  // namespace tw::lint
