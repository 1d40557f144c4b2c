#pragma once
// Checks that look at a module's nodes one at a time, each node before its children,
// written as families of one shared walk: the walk visits every node once and tells
// each family about it in turn, so that several families cost one traversal.
#include <span>

#include "tree/ast.h"

namespace tw::lint {

class NodeFamily {
 public:
  virtual ~NodeFamily() = default;
  virtual void stmt(const tree::Stmt&) {}
  virtual void expr(const tree::Expr&) {}
  virtual void handler(const tree::ExceptHandler&) {}
  virtual void arg(const tree::Arg&) {}
};

// Walks the module's statements and everything below them in source order.
void walk_families(const tree::Module& module, std::span<NodeFamily* const> families);

}  // namespace tw::lint
