// How often each name is bound at module level: a module constant is a name bound
// exactly once. A `global` declaration anywhere counts twice, so that a name a function
// rebinds is never taken for a constant.
#include "rules/facts.h"
#include "rules/walk.h"
#include "tree/visitor.h"

namespace tw::rules {

using namespace tree;

namespace {

void add(NameCounts& counts, std::string_view name, std::size_t amount) { counts[name] += amount; }

// Inside a comprehension only assignment-expression targets bind at module level.
class WalrusCounter final : public Visitor {
 public:
  explicit WalrusCounter(NameCounts& counts) : counts_(counts) {}
  void visit_expr(const Expr& e) override {
    if (e.is<Lambda>()) return;
    if (const auto* n = e.dyn<NamedExpr>())
      if (const auto* target = n->target->dyn<Name>()) add(counts_, target->id.as_str(), 1);
    walk_expr(*this, e);
  }

 private:
  NameCounts& counts_;
};

class ModuleCounter final : public Visitor {
 public:
  explicit ModuleCounter(NameCounts& counts) : counts_(counts) {}

  void visit_stmt(const Stmt& s) override {
    switch (s.kind) {
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef:
        add(counts_, s.as<FunctionDef>().name.as_str(), 1);
        return;
      case StmtKind::ClassDef:
        add(counts_, s.as<ClassDef>().name.as_str(), 1);
        return;
      case StmtKind::Import:
        for (const Alias* a : s.as<Import>().names) add(counts_, alias_binding(*a), 1);
        return;
      case StmtKind::ImportFrom:
        for (const Alias* a : s.as<ImportFrom>().names) add(counts_, alias_binding(*a), 1);
        return;
      default:
        walk_stmt(*this, s);
    }
  }

  void visit_expr(const Expr& e) override {
    switch (e.kind) {
      case ExprKind::Name:
        if (e.as<Name>().ctx == ExprContext::Store) add(counts_, e.as<Name>().id.as_str(), 1);
        return;
      case ExprKind::Lambda:
        return;
      case ExprKind::ListComp:
      case ExprKind::SetComp:
      case ExprKind::GeneratorExp:
      case ExprKind::DictComp: {
        WalrusCounter walrus(counts_);
        walrus.visit_expr(e);
        return;
      }
      default:
        walk_expr(*this, e);
    }
  }

 private:
  NameCounts& counts_;
};

// Every name of every `global` statement, in function and class bodies too.
void count_globals(const Array<Stmt*>& body, NameCounts& counts) {
  for (const Stmt* s : body) {
    switch (s->kind) {
      case StmtKind::Global:
        for (const SmallStr& n : s->as<Global>().names) add(counts, n.as_str(), 2);
        break;
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef:
        count_globals(s->as<FunctionDef>().body, counts);
        break;
      case StmtKind::ClassDef:
        count_globals(s->as<ClassDef>().body, counts);
        break;
      default:
        for_each_block(*s, [&](const Array<Stmt*>& inner) { count_globals(inner, counts); });
        break;
    }
  }
}

}  // namespace

NameCounts count_module_bindings(const Array<Stmt*>& statements) {
  NameCounts counts;
  ModuleCounter counter(counts);
  for (const Stmt* s : statements) counter.visit_stmt(*s);
  count_globals(statements, counts);
  return counts;
}

}  // namespace tw::rules
