#include "cli/locations.h"

#include "tree/visitor.h"

namespace tw::cli {

namespace {

using namespace tw::tree;

class Locations : public Visitor {
 public:
  std::string out;

  void visit_stmt(const Stmt& s) override {
    line(kind_name(s.kind), s.loc);
    ++depth_;
    if (const auto* i = s.dyn<Import>()) {
      for (const Alias* a : i->names) line("alias", a->loc);
    } else if (const auto* f = s.dyn<ImportFrom>()) {
      for (const Alias* a : f->names) line("alias", a->loc);
    }
    walk_stmt(*this, s);
    --depth_;
  }
  void visit_expr(const Expr& e) override { nested(kind_name(e.kind), e.loc, [&] { walk_expr(*this, e); }); }
  void visit_pattern(const Pattern& p) override {
    nested(kind_name(p.kind), p.loc, [&] { walk_pattern(*this, p); });
  }
  void visit_arg(const Arg& a) override { nested("arg", a.loc, [&] { walk_arg(*this, a); }); }
  void visit_keyword(const Keyword& k) override { nested("keyword", k.loc, [&] { walk_keyword(*this, k); }); }
  void visit_excepthandler(const ExceptHandler& h) override {
    nested("ExceptHandler", h.loc, [&] { walk_excepthandler(*this, h); });
  }
  void visit_type_param(const TypeParam& t) override {
    nested(kind_name(t.kind), t.loc, [&] { walk_type_param(*this, t); });
  }

 private:
  template <class F>
  void nested(const char* kind, const Loc& loc, F&& children) {
    line(kind, loc);
    ++depth_;
    children();
    --depth_;
  }
  void line(const char* kind, const Loc& loc) {
    if (!out.empty()) out += '\n';
    out.append(2 * depth_, ' ');
    out += kind;
    for (std::uint32_t v : {loc.line, loc.col, loc.end_line, loc.end_col}) {
      out += ' ';
      out += std::to_string(v);
    }
  }
  std::size_t depth_ = 0;
};

}  // namespace

std::string node_locations(const tree::Module& module) {
  Locations v;
  v.visit_module(module);
  return std::move(v.out);
}

}  // namespace tw::cli
