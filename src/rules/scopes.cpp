// The binding collector: every name bound in every scope of a file (module, class
// body, function body, lambda, comprehension), each scope keeping its first binding of
// a name in source order. Names declared global or nonlocal in a scope are bound
// elsewhere and are not recorded there.
#include <algorithm>
#include <optional>
#include <unordered_set>

#include "rules/facts.h"
#include "rules/walk.h"
#include "tree/visitor.h"

namespace tw::rules {

using namespace tree;

namespace {

// Scopes point to their parent by index into scopes_ rather than by reference, because scopes_
// grows by push_back, which can move earlier elements.
struct Scope {
  ScopeKind kind;
  // Empty only for the module scope at index 0.
  std::optional<std::size_t> parent;
  // Names from this scope's global and nonlocal statements; record drops any binding of them here.
  std::unordered_set<std::string_view> declared;
  std::vector<Binding> bindings;  // first binding per name, in recording order
  // Maps each name to its slot in bindings; record keeps the two in step.
  std::unordered_map<std::string_view, std::size_t> index;
};

// The names of `global` and `nonlocal` statements of a body, its nested compound
// statements included, nested definitions excluded.
void declared_names(const Array<Stmt*>& body, std::unordered_set<std::string_view>& out) {
  // Recursion goes through for_each_block, which yields no blocks for function or class
  // definitions, so their declarations stay with their own scopes; handler bodies and loop, if,
  // with, match and try parts are searched.
  for (const Stmt* s : body) {
    switch (s->kind) {
      case StmtKind::Global:
        for (const SmallStr& n : s->as<Global>().names) out.insert(n.as_str());
        break;
      case StmtKind::Nonlocal:
        for (const SmallStr& n : s->as<Nonlocal>().names) out.insert(n.as_str());
        break;
      default:
        for_each_block(*s, [&](const Array<Stmt*>& inner) { declared_names(inner, out); });
        break;
    }
  }
}

// Walks the tree once, tracking the open scope in current_; each function, class, lambda and
// comprehension opens a scope and returns to the parent after its body, and every binding passes
// through record.
class BindingCollector final : public Visitor {
 public:
  explicit BindingCollector(const SourceFile& source) : source_(source) {
    scopes_.push_back(Scope{ScopeKind::Module, std::nullopt, {}, {}, {}});
  }

  std::vector<Binding> take() {
    std::vector<Binding> all;
    for (Scope& scope : scopes_) all.insert(all.end(), scope.bindings.begin(), scope.bindings.end());
    // Scopes are concatenated in the order they were opened, and stable_sort keeps that order
    // among bindings with equal line, column and name.
    std::stable_sort(all.begin(), all.end(), [](const Binding& a, const Binding& b) {
      if (a.line != b.line) return a.line < b.line;
      if (a.column != b.column) return a.column < b.column;
      return a.name < b.name;
    });
    return all;
  }

  void visit_stmt(const Stmt& s) override {
    switch (s.kind) {
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef: {
        const auto& f = s.as<FunctionDef>();
        // Decorators and defaults are visited before the function scope opens, so a walrus in a
        // default binds in the enclosing scope.
        visit_all(f.decorator_list);
        visit_all(f.args->defaults);
        visit_all(f.args->kw_defaults);
        // The name binds in the enclosing scope, at the position definition_name finds for the
        // name rather than at the start of the statement.
        record_definition(s, f.name.as_str(), BindingKind::Function);
        std::size_t scope = open(ScopeKind::Function);
        // declared must be filled before the parameters and body are recorded; otherwise record
        // would keep names that global or nonlocal send elsewhere.
        declared_names(f.body, scopes_[scope].declared);
        record_parameters(*f.args);
        for (const Stmt* x : f.body) visit_stmt(*x);
        close();
        return;
      }
      case StmtKind::ClassDef: {
        const auto& c = s.as<ClassDef>();
        visit_all(c.decorator_list);
        visit_all(c.bases);
        for (const Keyword* k : c.keywords) visit_expr(*k->value);
        record_definition(s, c.name.as_str(), BindingKind::Class);
        open(ScopeKind::Class);
        for (const Stmt* x : c.body) visit_stmt(*x);
        close();
        return;
      }
      case StmtKind::Assign: {
        const auto& a = s.as<Assign>();
        visit_expr(*a.value);
        // Only a single plain name target keeps its value: x = f() records x with f(), while a = b
        // = 1 or a, b = t record each stored name with no value.
        if (const Name* n = a.targets.size() == 1 ? a.targets[0]->dyn<Name>() : nullptr)
          record(current_, variable(*n, a.value));
        else
          visit_all(a.targets);
        return;
      }
      case StmtKind::AnnAssign: {
        const auto& a = s.as<AnnAssign>();
        if (a.value) visit_expr(*a.value);
        visit_expr(*a.annotation);
        // A bare annotation such as x: int still records x, with a null value.
        if (const Name* n = a.target->dyn<Name>())
          record(current_, variable(*n, a.value));
        else
          visit_expr(*a.target);
        return;
      }
      case StmtKind::Import:
      case StmtKind::ImportFrom: {
        const Array<Alias*>& names = s.is<Import>() ? s.as<Import>().names : s.as<ImportFrom>().names;
        for (const Alias* alias : names) {
          if (alias->name.as_str() == "*") continue;
          // import a.b.c binds a with imported c; from m import x as y binds y with imported x.
          Binding b = at(alias->loc, alias_binding(*alias), BindingKind::Import);
          b.imported = imported_component(*alias);
          record(current_, b);
        }
        return;
      }
      default:
        walk_stmt(*this, s);
    }
  }

  void visit_excepthandler(const ExceptHandler& h) override {
    // The binding sits at the handler's position, not at the position of the name.
    if (h.name) record(current_, at(h.loc, h.name->as_str(), BindingKind::Handler));
    if (h.type) visit_expr(*h.type);
    for (const Stmt* x : h.body) visit_stmt(*x);
  }

  void visit_expr(const Expr& e) override {
    switch (e.kind) {
      case ExprKind::Name: {
        const auto& n = e.as<Name>();
        // Only stores bind; loads and deletions of a name are ignored.
        if (n.ctx == ExprContext::Store) record(current_, variable(n, nullptr));
        return;
      }
      case ExprKind::NamedExpr: {
        const auto& n = e.as<NamedExpr>();
        visit_expr(*n.value);
        if (const Name* target = n.target->dyn<Name>()) {
          std::size_t scope = current_;
          while (scopes_[scope].kind == ScopeKind::Comprehension && scopes_[scope].parent) scope = *scopes_[scope].parent;
          record(scope, variable(*target, n.value));
        } else {
          visit_expr(*n.target);
        }
        return;
      }
      case ExprKind::Lambda: {
        const auto& l = e.as<Lambda>();
        visit_all(l.args->defaults);
        visit_all(l.args->kw_defaults);
        open(ScopeKind::Lambda);
        record_parameters(*l.args);
        visit_expr(*l.body);
        close();
        return;
      }
      case ExprKind::ListComp:
      case ExprKind::SetComp:
      case ExprKind::GeneratorExp: {
        const auto& c = e.as<SeqComp>();
        comprehension(c.generators, [&] { visit_expr(*c.elt); });
        return;
      }
      case ExprKind::DictComp: {
        const auto& c = e.as<DictComp>();
        comprehension(c.generators, [&] {
          visit_expr(*c.key);
          visit_expr(*c.value);
        });
        return;
      }
      default:
        walk_expr(*this, e);
    }
  }

 private:
  template <class Element>
  void comprehension(const Array<Comprehension*>& generators, Element element) {
    // The first iterator is visited in the enclosing scope, before the scope opens; later
    // iterators are visited inside it. generators must be non-empty.
    visit_expr(*generators[0]->iter);
    open(ScopeKind::Comprehension);
    for (std::uint32_t i = 0; i < generators.size(); ++i) {
      visit_expr(*generators[i]->target);
      if (i > 0) visit_expr(*generators[i]->iter);
    }
    // Conditions come after all targets rather than interleaved; because record keeps the earliest
    // position, the visiting order does not change the result.
    for (const Comprehension* g : generators) visit_all(g->ifs);
    element();
    close();
  }

  // Null entries are skipped, so default lists with gaps can be passed unchanged.
  void visit_all(const Array<Expr*>& exprs) {
    for (const Expr* e : exprs)
      if (e) visit_expr(*e);
  }

  // Returns an index, because a later push_back may move the Scope objects.
  std::size_t open(ScopeKind kind) {
    scopes_.push_back(Scope{kind, current_, {}, {}, {}});
    current_ = scopes_.size() - 1;
    return current_;
  }
  // Must pair with one open; closing the module scope would dereference its empty parent.
  void close() { current_ = *scopes_[current_].parent; }

  Binding at(const Loc& loc, std::string_view name, BindingKind kind) const {
    text::Position p = source_.position(loc.line, loc.col);
    // record replaces the scope field with the kind of the scope it stores into.
    return Binding{name, {}, p.line, p.column, nullptr, kind, ScopeKind::Module};
  }
  Binding variable(const Name& n, const Expr* value) const {
    Binding b = at(n.loc, n.id.as_str(), BindingKind::Variable);
    b.value = value;
    return b;
  }
  void record_definition(const Stmt& s, std::string_view name, BindingKind kind) {
    text::Position p = source_.definition_name(s.loc.line, s.loc.col, name);
    record(current_, Binding{name, {}, p.line, p.column, nullptr, kind, ScopeKind::Module});
  }
  void record_parameters(const Arguments& a) {
    // Parameters go into the scope just opened, in signature order.
    auto one = [&](const Arg* x) { record(current_, at(x->loc, x->arg.as_str(), BindingKind::Parameter)); };
    for (const Arg* x : a.posonlyargs) one(x);
    for (const Arg* x : a.args) one(x);
    if (a.vararg) one(a.vararg);
    for (const Arg* x : a.kwonlyargs) one(x);
    if (a.kwarg) one(a.kwarg);
  }

  // Keeps the first binding of each name in a scope, by position.
  void record(std::size_t scope_index, Binding b) {
    Scope& scope = scopes_[scope_index];
    // A declared name is dropped before lookup, so it never takes a slot.
    if (scope.declared.count(b.name)) return;
    b.scope = scope.kind;
    auto [it, inserted] = scope.index.emplace(b.name, scope.bindings.size());
    if (inserted) {
      scope.bindings.push_back(b);
      return;
    }
    Binding& old = scope.bindings[it->second];
    // A repeat replaces the kept binding only if it starts strictly earlier: with the old one at
    // 4:8, a new one at 4:0 replaces it, while 4:8 or 5:0 is dropped. The slot is reused, so each
    // name keeps the position of its first-recorded slot.
    if (old.line < b.line || (old.line == b.line && old.column <= b.column)) return;
    old = b;
  }

  // Must outlive the collector, as it does inside collect_bindings.
  const SourceFile& source_;
  std::vector<Scope> scopes_;
  std::size_t current_ = 0;
};

}  // namespace

// Uses a fresh collector per call and visits each top-level statement in the module scope.
std::vector<Binding> collect_bindings(const SourceFile& source, const Array<Stmt*>& statements) {
  BindingCollector collector(source);
  for (const Stmt* s : statements) collector.visit_stmt(*s);
  return collector.take();
}

}  // namespace tw::rules
