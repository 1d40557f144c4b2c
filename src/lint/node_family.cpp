#include "lint/node_family.h"

namespace tw::lint {
namespace {

using namespace tw::tree;

// Tells each family about the nodes of the kinds it names.
struct Fanout {
  std::span<NodeFamily* const> families;

  void stmt(const Stmt& s) {
    std::uint64_t bit = std::uint64_t{1} << static_cast<unsigned>(s.kind);
    for (NodeFamily* f : families)
      if (f->stmt_kinds & bit) f->stmt(s);
  }
  void expr(const Expr& e) {
    std::uint64_t bit = std::uint64_t{1} << static_cast<unsigned>(e.kind);
    for (NodeFamily* f : families)
      if (f->expr_kinds & bit) f->expr(e);
  }
  void handler(const ExceptHandler& h) {
    for (NodeFamily* f : families)
      if (f->wants_handlers) f->handler(h);
  }
  void arg(const Arg& a) {
    for (NodeFamily* f : families)
      if (f->wants_args) f->arg(a);
  }
};

}  // namespace

void walk_families(const Module& module, std::span<NodeFamily* const> families) {
  if (families.empty()) return;
  Fanout fanout{families};
  walk_family(module, fanout);
}

}  // namespace tw::lint
