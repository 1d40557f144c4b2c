// The Collector: one walk over the module that keeps the current block of the symbol
// tables (matching each def, class, lambda, generator expression and type alias to
// its block), the enclosing comprehensions' target names, and records reads and
// imports.
#include "lint/lexical_collect.h"

#include <string>

#include "tree/visitor.h"

namespace tw::lint {

using namespace tw::tree;
using compile::BlockKind;
using compile::SymbolTables;
using compile::Table;

void collect_names(const Expr& target, std::vector<SmallStr>& out) {
  switch (target.kind) {
    case ExprKind::Name:
      out.push_back(target.as<Name>().id);
      return;
    case ExprKind::Tuple:
      for (const Expr* e : target.as<Tuple>().elts) collect_names(*e, out);
      return;
    case ExprKind::List:
      for (const Expr* e : target.as<List>().elts) collect_names(*e, out);
      return;
    case ExprKind::Starred:
      collect_names(*target.as<Starred>().value, out);
      return;
    default:
      return;
  }
}

bool is_dynamic_namespace_name(std::string_view id) {
  return id == "exec" || id == "eval" || id == "vars" || id == "locals" || id == "globals";
}

bool is_wildcard_import(const Array<Alias*>& names) {
  for (const Alias* a : names)
    if (a->name.as_str() == "*") return true;
  return false;
}

bool has_type_parameter_scope(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::FunctionDef:
    case StmtKind::AsyncFunctionDef:
      return !s.as<FunctionDef>().type_params.empty();
    case StmtKind::ClassDef:
      return !s.as<ClassDef>().type_params.empty();
    case StmtKind::TypeAlias:
      return true;
    default:
      return false;
  }
}

namespace {

class Collector final : public Visitor {
 public:
  Collector(const SymbolTables& tables, Collected& out, bool stop_at_limit)
      : tables_(tables), out_(out), claimed_(tables.tables.size()), searches_(tables.tables.size()), stop_at_limit_(stop_at_limit) {
    out_.parent.assign(tables.tables.size(), -1);
    out_.entered.push_back(0);
    claimed_[0] = true;
    frames_.push_back({0, 0, std::nullopt});
  }

  bool failed() const { return out_.error.has_value() || out_.limited; }

  void visit_stmt(const Stmt& s) override {
    if (failed()) return;
    if (stop_at_limit_ && has_type_parameter_scope(s)) {
      out_.limited = true;
      return;
    }
    switch (s.kind) {
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef:
        function(s.as<FunctionDef>());
        return;
      case StmtKind::ClassDef:
        class_def(s.as<ClassDef>());
        return;
      case StmtKind::TypeAlias:
        type_alias(s.as<TypeAlias>());
        return;
      case StmtKind::AnnAssign: {
        const auto& n = s.as<AnnAssign>();
        visit_expr(*n.target);
        annotation(n.annotation);
        if (n.value) visit_expr(*n.value);
        return;
      }
      case StmtKind::Import:
        imports(s.as<Import>().names);
        return;
      case StmtKind::ImportFrom: {
        const auto& n = s.as<ImportFrom>();
        if (stop_at_limit_ && is_wildcard_import(n.names)) {
          out_.limited = true;
          return;
        }
        if (n.module && n.module->as_str() == "__future__") return;
        imports(n.names);
        return;
      }
      default:
        walk_stmt(*this, s);
    }
  }

  void visit_expr(const Expr& e) override {
    if (failed()) return;
    switch (e.kind) {
      case ExprKind::Name: {
        const auto& n = e.as<Name>();
        if (n.ctx == ExprContext::Load) read(n);
        return;
      }
      case ExprKind::Lambda: {
        const auto& n = e.as<Lambda>();
        defaults(*n.args);
        if (!enter("lambda", n.loc.line)) return;
        visit_expr(*n.body);
        leave();
        return;
      }
      case ExprKind::NamedExpr: {
        const auto& n = e.as<NamedExpr>();
        if (const auto* target = n.target->dyn<Name>()) {
          const Frame& f = frames_.back();
          compile::Scope scope = compile::scope_of(tables_.tables[f.read_block].lookup(mangled(target->id)));
          if (f.read_block == 0 || scope == compile::Scope::GlobalExplicit || scope == compile::Scope::GlobalImplicit)
            out_.module_walrus.insert(target->id);
        }
        walk_expr(*this, e);
        return;
      }
      case ExprKind::ListComp:
      case ExprKind::SetComp:
      case ExprKind::GeneratorExp: {
        const auto& n = e.as<SeqComp>();
        comprehension(e, n.generators, n.elt, nullptr);
        return;
      }
      case ExprKind::DictComp: {
        const auto& n = e.as<DictComp>();
        comprehension(e, n.generators, n.key, n.value);
        return;
      }
      default:
        walk_expr(*this, e);
    }
  }

 private:
  struct Frame {
    std::uint32_t block;       // the block whose children the scope nodes inside match
    std::uint32_t read_block;  // the block reads are resolved in
    OptName private_name;      // the class name that mangles private names
  };

  SmallStr mangled(const SmallStr& id) const { return compile::mangle(frames_.back().private_name, id); }

  void read(const Name& n) {
    if (stop_at_limit_ && is_dynamic_namespace_name(n.id.as_str())) {
      out_.limited = true;
      return;
    }
    bool in_comprehension = !comprehension_targets_.empty() && comprehension_targets_.contains(n.id);
    std::string_view as_symbol = n.id.as_str();
    // Only a name that starts with two underscores is ever mangled.
    if (const OptName& private_name = frames_.back().private_name;
        private_name && as_symbol.starts_with("__") && compile::is_mangled(private_name, as_symbol))
      as_symbol = out_.mangled_names.emplace_back(compile::mangle(private_name, n.id)).as_str();
    out_.reads.push_back(
        RawRead{as_symbol, &n.id, n.loc, frames_.back().read_block, in_annotation_ > 0, in_comprehension});
  }

  void imports(const Array<Alias*>& names) {
    for (const Alias* a : names) {
      SmallStr bound;
      if (a->asname) {
        bound = *a->asname;
      } else {
        std::string_view n = a->name.as_str();
        bound = SmallStr(n.substr(0, n.find('.')));
      }
      bool re_export = a->asname && *a->asname == a->name;
      out_.imports.push_back(RawImport{bound, mangled(bound), a->loc, frames_.back().read_block, re_export});
    }
  }

  void annotation(const Expr* e) {
    if (!e) return;
    ++in_annotation_;
    visit_expr(*e);
    --in_annotation_;
  }

  void defaults(const Arguments& a) {
    for (const Expr* d : a.defaults) visit_expr(*d);
    for (const Expr* d : a.kw_defaults)
      if (d) visit_expr(*d);
  }

  void parameter_annotations(const Arguments& a) {
    for (const Arg* x : a.posonlyargs) annotation(x->annotation);
    for (const Arg* x : a.args) annotation(x->annotation);
    if (a.vararg) annotation(a.vararg->annotation);
    for (const Arg* x : a.kwonlyargs) annotation(x->annotation);
    if (a.kwarg) annotation(a.kwarg->annotation);
  }

  // A block the walk never enters (an inlined comprehension, an annotation or
  // type-variable scope): its children stand in its place.
  static bool transparent(const Table& t) {
    return t.inlined_comprehension() || t.kind == BlockKind::Annotation || t.kind == BlockKind::TypeVariable;
  }

  static bool matches(const Table& t, std::string_view name, std::uint32_t line, bool type_params) {
    return t.name.as_str() == name && t.line == line && (t.kind == BlockKind::TypeParameters) == type_params &&
           !t.inlined_comprehension();
  }

  // The first unclaimed child of `block` with this name and line, looking through the
  // transparent blocks as if their children stood in their place. A block searched
  // often (a module of many functions) gets an index of its candidates by name and
  // line, so that the walk stays linear in the number of scopes.
  std::int32_t find_child(std::uint32_t block, std::string_view name, std::uint32_t line, bool type_params) {
    if (++searches_[block] <= SCANS_BEFORE_INDEX) return scan_children(block, name, line, type_params);
    auto [it, fresh] = indexes_.try_emplace(block);
    if (fresh) index_children(block, it->second);
    auto found = it->second.find(candidate_key(name, line, type_params));
    if (found == it->second.end()) return -1;
    Candidates& c = found->second;
    while (c.next < c.blocks.size() && claimed_[c.blocks[c.next]]) ++c.next;
    for (std::size_t i = c.next; i < c.blocks.size(); ++i) {
      const std::uint32_t child = c.blocks[i];
      if (!claimed_[child] && matches(tables_.tables[child], name, line, type_params))
        return static_cast<std::int32_t>(child);
    }
    return -1;
  }

  std::int32_t scan_children(std::uint32_t block, std::string_view name, std::uint32_t line, bool type_params) const {
    for (std::uint32_t child : tables_.tables[block].children) {
      const Table& t = tables_.tables[child];
      if (!claimed_[child] && matches(t, name, line, type_params)) return static_cast<std::int32_t>(child);
      if (transparent(t)) {
        std::int32_t inner = scan_children(child, name, line, type_params);
        if (inner >= 0) return inner;
      }
    }
    return -1;
  }

  // The blocks one search may match, in the order scan_children meets them, under the
  // line, the type-parameter flag and the name's hash (names that share a hash share a
  // list; the search still compares the name). Claimed blocks never become free again,
  // so each list keeps a cursor past its claimed front.
  struct Candidates {
    std::vector<std::uint32_t> blocks;
    std::size_t next = 0;
  };
  using CandidateKey = std::pair<std::uint64_t, std::uint64_t>;
  using CandidateIndex = FastMap<CandidateKey, Candidates>;

  static CandidateKey candidate_key(std::string_view name, std::uint32_t line, bool type_params) {
    return {(std::uint64_t{line} << 1) | std::uint64_t{type_params}, FastHash()(name)};
  }

  void index_children(std::uint32_t block, CandidateIndex& index) const {
    for (std::uint32_t child : tables_.tables[block].children) {
      const Table& t = tables_.tables[child];
      if (!t.inlined_comprehension())
        index[candidate_key(t.name.as_str(), t.line, t.kind == BlockKind::TypeParameters)].blocks.push_back(child);
      if (transparent(t)) index_children(child, index);
    }
  }

  bool enter(std::string_view name, std::uint32_t line, bool type_params = false, OptName private_name = {}) {
    const Frame& f = frames_.back();
    std::int32_t found = find_child(f.block, name, line, type_params);
    if (found < 0) {
      out_.error = std::string(type_params ? "Unresolved type parameter scope at line " : "Unresolved compiler scope at line ") +
                   std::to_string(line);
      return false;
    }
    auto block = static_cast<std::uint32_t>(found);
    claimed_[block] = true;
    out_.parent[block] = static_cast<std::int32_t>(f.block);
    out_.entered.push_back(block);
    frames_.push_back({block, block, private_name ? private_name : f.private_name});
    return true;
  }

  void leave() { frames_.pop_back(); }

  // Enters the type-parameter block of a generic and walks its parameters; false when
  // the walk failed. `entered` tells whether a block was pushed.
  bool type_parameters(const Array<TypeParam*>& params, std::string_view name, std::uint32_t line, bool& entered,
                       OptName private_name = {}) {
    entered = false;
    if (params.empty()) return true;
    if (!enter(name, line, true, private_name)) return false;
    entered = true;
    for (const TypeParam* t : params) walk_type_param(*this, *t);
    return !failed();
  }

  void function(const FunctionDef& n) {
    detail::visit_exprs(*this, n.decorator_list);
    defaults(*n.args);
    bool generic = false;
    if (!type_parameters(n.type_params, n.name.as_str(), n.loc.line, generic)) return;
    parameter_annotations(*n.args);
    annotation(n.returns);
    if (!failed() && enter(n.name.as_str(), n.loc.line)) {
      detail::visit_body(*this, n.body);
      leave();
    }
    if (generic) leave();
  }

  void class_def(const ClassDef& n) {
    detail::visit_exprs(*this, n.decorator_list);
    bool generic = false;
    if (!type_parameters(n.type_params, n.name.as_str(), n.loc.line, generic, n.name)) return;
    detail::visit_exprs(*this, n.bases);
    for (const Keyword* k : n.keywords) visit_expr(*k->value);
    if (!failed() && enter(n.name.as_str(), n.loc.line, false, n.name)) {
      detail::visit_body(*this, n.body);
      leave();
    }
    if (generic) leave();
  }

  void type_alias(const TypeAlias& n) {
    visit_expr(*n.name);
    std::string_view name = n.name->is<Name>() ? n.name->as<Name>().id.as_str() : std::string_view{};
    bool generic = false;
    if (!type_parameters(n.type_params, name, n.loc.line, generic)) return;
    if (enter(name, n.loc.line)) {
      visit_expr(*n.value);
      leave();
    }
    if (generic) leave();
  }

  void comprehension(const Expr& e, const Array<Comprehension*>& generators, const Expr* elt, const Expr* value) {
    visit_expr(*generators.front()->iter);
    if (failed()) return;
    std::vector<SmallStr> names;
    for (const Comprehension* c : generators) collect_names(*c->target, names);
    bool generator = e.kind == ExprKind::GeneratorExp;
    if (generator) {
      if (!enter("genexpr", e.loc.line)) return;
    } else {
      // Inside a class body, a comprehension does not see the class's names: its
      // reads belong to the nearest enclosing block that is not a class.
      Frame f = frames_.back();
      if (tables_.tables[f.read_block].kind == BlockKind::Class) {
        for (std::size_t k = frames_.size(); k-- > 0;) {
          if (tables_.tables[frames_[k].read_block].kind != BlockKind::Class) {
            f.read_block = frames_[k].read_block;
            break;
          }
        }
      }
      frames_.push_back(f);
    }
    for (const SmallStr& x : names) ++comprehension_targets_[x];
    visit_expr(*elt);
    if (value) visit_expr(*value);
    for (std::size_t i = 0; i < generators.size(); ++i) {
      const Comprehension& c = *generators[i];
      visit_expr(*c.target);
      if (i > 0) visit_expr(*c.iter);
      detail::visit_exprs(*this, c.ifs);
    }
    for (const SmallStr& x : names)
      if (--comprehension_targets_[x] == 0) comprehension_targets_.erase(x);
    leave();
  }

  const SymbolTables& tables_;
  Collected& out_;
  std::vector<bool> claimed_;
  // How often each block's children were searched, and the indexes of those searched
  // more than SCANS_BEFORE_INDEX times.
  static constexpr std::uint32_t SCANS_BEFORE_INDEX = 32;
  std::vector<std::uint32_t> searches_;
  FastMap<std::uint32_t, CandidateIndex> indexes_;
  std::vector<Frame> frames_;
  bool stop_at_limit_;
  // The target names of the enclosing comprehensions, with how many bind each.
  FastMap<SmallStr, std::uint32_t> comprehension_targets_;
  int in_annotation_ = 0;
};

}  // namespace

Collected collect(const Array<Stmt*>& body, const SymbolTables& tables, bool stop_at_limit) {
  Collected out;
  Collector collector(tables, out, stop_at_limit);
  for (const Stmt* s : body) {
    collector.visit_stmt(*s);
    if (collector.failed()) break;
  }
  return out;
}

}  // namespace tw::lint
