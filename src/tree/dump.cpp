#include "tree/dump.h"

#include "tree/repr.h"

namespace tw::tree {

namespace {

class Dumper {
 public:
  Dumper(std::string& out, Grammar grammar, const TreeEdits* edits = nullptr)
      : out_(out), grammar_(grammar), edits_(edits) {}

  void stmt(const Stmt& s);
  void expr(const Expr& e);
  void pattern(const Pattern& p);

  void body(const Array<Stmt*>& stmts, bool module = false) {
    if (!edits_ || (edits_->stmts.empty() && edits_->splits.empty())) {
      list(stmts, [&](const Stmt* s) { stmt(*s); });
      return;
    }
    out_ += '[';
    bool first = true;
    for (const Stmt* s : stmts) {
      if (auto split = edits_->splits.find(s); split != edits_->splits.end()) {
        for (const Stmt* part : split->second) {
          if (!first) out_ += ", ";
          first = false;
          stmt(*part);
        }
        continue;
      }
      auto it = edits_->stmts.find(s);
      if (it != edits_->stmts.end()) s = it->second;
      if (!s) continue;
      if (!first) out_ += ", ";
      first = false;
      stmt(*s);
    }
    if (first && !module && !stmts.empty()) out_ += "Pass()";
    out_ += ']';
  }

 private:
  // "Name(" ... ")" with fields separated by ", ": each field() writes the separator
  // unless it is the node's first field written.
  class Node {
   public:
    Node(Dumper& d, const char* name) : d_(d) {
      d_.out_ += name;
      d_.out_ += '(';
    }
    ~Node() { d_.out_ += ')'; }
    Dumper& field(const char* name) {
      if (!first_) d_.out_ += ", ";
      first_ = false;
      d_.out_ += name;
      d_.out_ += '=';
      return d_;
    }

   private:
    Dumper& d_;
    bool first_ = true;
  };

  template <class T, class F>
  void list(const Array<T>& items, F each) {
    out_ += '[';
    bool first = true;
    for (const T& item : items) {
      if (!first) out_ += ", ";
      first = false;
      each(item);
    }
    out_ += ']';
  }
  void exprs(const Array<Expr*>& items) {
    list(items, [&](const Expr* e) {
      if (e)
        expr(*e);
      else
        out_ += "None";
    });
  }
  void patterns(const Array<Pattern*>& items) {
    list(items, [&](const Pattern* p) { pattern(*p); });
  }
  void idents(const Array<SmallStr>& items) {
    list(items, [&](const SmallStr& s) { ident(s); });
  }
  void ident(const SmallStr& s) { write_ident(out_, s.as_str(), grammar_); }
  template <class K>
  void op(K kind) {
    out_ += kind_name(kind);
    out_ += "()";
  }
  void integer(std::int64_t v) { out_ += std::to_string(v); }
  void text(OptText t) {
    // Optional texts (type comments, a constant's kind) are ASCII-safe identifiers or
    // comments; they are written as strings.
    write_ident(out_, t.view(), grammar_);
  }

  // Optional fields: written only when present.
  void opt_expr(Node& n, const char* name, const Expr* e) {
    if (e) {
      n.field(name);
      expr(*e);
    }
  }
  void opt_ident(Node& n, const char* name, const OptName& s) {
    if (s) {
      n.field(name);
      ident(*s);
    }
  }
  void opt_text(Node& n, const char* name, OptText t) {
    if (t) {
      n.field(name);
      text(t);
    }
  }

  void arguments(const Arguments& a);
  void arg(const Arg& a);
  void keyword(const Keyword& k);
  void alias(const Alias& a);
  void withitem(const WithItem& w);
  void match_case(const MatchCase& c);
  void excepthandler(const ExceptHandler& h);
  void type_param(const TypeParam& t);
  void comprehension(const Comprehension& c);
  void args(const Array<Arg*>& items) {
    list(items, [&](const Arg* a) { arg(*a); });
  }
  void keywords(const Array<Keyword*>& items) {
    list(items, [&](const Keyword* k) { keyword(*k); });
  }
  void type_params(const Array<TypeParam*>& items) {
    list(items, [&](const TypeParam* t) { type_param(*t); });
  }
  void generators(const Array<Comprehension*>& items) {
    list(items, [&](const Comprehension* c) { comprehension(*c); });
  }

  std::string& out_;
  Grammar grammar_;
  const TreeEdits* edits_;
};

void Dumper::arguments(const Arguments& a) {
  Node n(*this, "arguments");
  n.field("posonlyargs").args(a.posonlyargs);
  n.field("args").args(a.args);
  if (a.vararg) n.field("vararg").arg(*a.vararg);
  n.field("kwonlyargs").args(a.kwonlyargs);
  n.field("kw_defaults").exprs(a.kw_defaults);
  if (a.kwarg) n.field("kwarg").arg(*a.kwarg);
  n.field("defaults").exprs(a.defaults);
}

void Dumper::arg(const Arg& a) {
  Node n(*this, "arg");
  n.field("arg").ident(a.arg);
  opt_expr(n, "annotation", a.annotation);
  opt_text(n, "type_comment", a.type_comment);
}

void Dumper::keyword(const Keyword& k) {
  Node n(*this, "keyword");
  opt_ident(n, "arg", k.arg);
  n.field("value").expr(*k.value);
}

void Dumper::alias(const Alias& a) {
  Node n(*this, "alias");
  n.field("name").ident(a.name);
  opt_ident(n, "asname", a.asname);
}

void Dumper::withitem(const WithItem& w) {
  Node n(*this, "withitem");
  n.field("context_expr").expr(*w.context_expr);
  opt_expr(n, "optional_vars", w.optional_vars);
}

void Dumper::match_case(const MatchCase& c) {
  Node n(*this, "match_case");
  n.field("pattern").pattern(*c.pattern);
  opt_expr(n, "guard", c.guard);
  n.field("body").body(c.body);
}

void Dumper::excepthandler(const ExceptHandler& h) {
  Node n(*this, "ExceptHandler");
  opt_expr(n, "type", h.type);
  opt_ident(n, "name", h.name);
  n.field("body").body(h.body);
}

void Dumper::type_param(const TypeParam& t) {
  Node n(*this, kind_name(t.kind));
  n.field("name").ident(t.name);
  if (t.kind == TypeParamKind::TypeVar) opt_expr(n, "bound", t.bound);
  opt_expr(n, "default_value", t.default_value);
}

void Dumper::comprehension(const Comprehension& c) {
  Node n(*this, "comprehension");
  n.field("target").expr(*c.target);
  n.field("iter").expr(*c.iter);
  n.field("ifs").exprs(c.ifs);
  n.field("is_async").integer(c.is_async);
}

void Dumper::stmt(const Stmt& s) {
  Node n(*this, kind_name(s.kind));
  switch (s.kind) {
    case StmtKind::FunctionDef:
    case StmtKind::AsyncFunctionDef: {
      const auto& f = static_cast<const FunctionDef&>(s);
      n.field("name").ident(f.name);
      n.field("args").arguments(*f.args);
      n.field("body").body(f.body);
      n.field("decorator_list").exprs(f.decorator_list);
      opt_expr(n, "returns", f.returns);
      opt_text(n, "type_comment", f.type_comment);
      n.field("type_params").type_params(f.type_params);
      return;
    }
    case StmtKind::ClassDef: {
      const auto& c = static_cast<const ClassDef&>(s);
      n.field("name").ident(c.name);
      n.field("bases").exprs(c.bases);
      n.field("keywords").keywords(c.keywords);
      n.field("body").body(c.body);
      n.field("decorator_list").exprs(c.decorator_list);
      n.field("type_params").type_params(c.type_params);
      return;
    }
    case StmtKind::Return:
      opt_expr(n, "value", static_cast<const Return&>(s).value);
      return;
    case StmtKind::Delete:
      n.field("targets").exprs(static_cast<const Delete&>(s).targets);
      return;
    case StmtKind::Assign: {
      const auto& a = static_cast<const Assign&>(s);
      n.field("targets").exprs(a.targets);
      n.field("value").expr(*a.value);
      opt_text(n, "type_comment", a.type_comment);
      return;
    }
    case StmtKind::TypeAlias: {
      const auto& t = static_cast<const TypeAlias&>(s);
      n.field("name").expr(*t.name);
      n.field("type_params").type_params(t.type_params);
      n.field("value").expr(*t.value);
      return;
    }
    case StmtKind::AugAssign: {
      const auto& a = static_cast<const AugAssign&>(s);
      n.field("target").expr(*a.target);
      n.field("op").op(a.op);
      n.field("value").expr(*a.value);
      return;
    }
    case StmtKind::AnnAssign: {
      const auto& a = static_cast<const AnnAssign&>(s);
      n.field("target").expr(*a.target);
      n.field("annotation").expr(*a.annotation);
      opt_expr(n, "value", a.value);
      n.field("simple").integer(a.simple);
      return;
    }
    case StmtKind::For:
    case StmtKind::AsyncFor: {
      const auto& f = static_cast<const For&>(s);
      n.field("target").expr(*f.target);
      n.field("iter").expr(*f.iter);
      n.field("body").body(f.body);
      n.field("orelse").body(f.orelse);
      opt_text(n, "type_comment", f.type_comment);
      return;
    }
    case StmtKind::While: {
      const auto& w = static_cast<const While&>(s);
      n.field("test").expr(*w.test);
      n.field("body").body(w.body);
      n.field("orelse").body(w.orelse);
      return;
    }
    case StmtKind::If: {
      const auto& i = static_cast<const If&>(s);
      n.field("test").expr(*i.test);
      n.field("body").body(i.body);
      n.field("orelse").body(i.orelse);
      return;
    }
    case StmtKind::With:
    case StmtKind::AsyncWith: {
      const auto& w = static_cast<const With&>(s);
      n.field("items").list(w.items, [&](const WithItem* item) { withitem(*item); });
      n.field("body").body(w.body);
      opt_text(n, "type_comment", w.type_comment);
      return;
    }
    case StmtKind::Match: {
      const auto& m = static_cast<const Match&>(s);
      n.field("subject").expr(*m.subject);
      n.field("cases").list(m.cases, [&](const MatchCase* c) { match_case(*c); });
      return;
    }
    case StmtKind::Raise: {
      const auto& r = static_cast<const Raise&>(s);
      opt_expr(n, "exc", r.exc);
      opt_expr(n, "cause", r.cause);
      return;
    }
    case StmtKind::Try:
    case StmtKind::TryStar: {
      const auto& t = static_cast<const Try&>(s);
      n.field("body").body(t.body);
      n.field("handlers").list(t.handlers, [&](const ExceptHandler* h) { excepthandler(*h); });
      n.field("orelse").body(t.orelse);
      n.field("finalbody").body(t.finalbody);
      return;
    }
    case StmtKind::Assert: {
      const auto& a = static_cast<const Assert&>(s);
      n.field("test").expr(*a.test);
      opt_expr(n, "msg", a.msg);
      return;
    }
    case StmtKind::Import:
      n.field("names").list(static_cast<const Import&>(s).names, [&](const Alias* a) { alias(*a); });
      return;
    case StmtKind::ImportFrom: {
      const auto& i = static_cast<const ImportFrom&>(s);
      opt_ident(n, "module", i.module);
      n.field("names").list(i.names, [&](const Alias* a) { alias(*a); });
      n.field("level").integer(i.level);
      return;
    }
    case StmtKind::Global:
      n.field("names").idents(static_cast<const Global&>(s).names);
      return;
    case StmtKind::Nonlocal:
      n.field("names").idents(static_cast<const Nonlocal&>(s).names);
      return;
    case StmtKind::Expr:
      n.field("value").expr(*static_cast<const ExprStmt&>(s).value);
      return;
    case StmtKind::Pass:
    case StmtKind::Break:
    case StmtKind::Continue:
      return;
  }
}

void Dumper::expr(const Expr& given) {
  const Expr* replaced = &given;
  if (edits_ && !edits_->exprs.empty()) {
    auto it = edits_->exprs.find(&given);
    if (it != edits_->exprs.end()) replaced = it->second;
  }
  const Expr& e = *replaced;
  Node n(*this, kind_name(e.kind));
  switch (e.kind) {
    case ExprKind::BoolOp: {
      const auto& b = static_cast<const BoolOp&>(e);
      n.field("op").op(b.op);
      n.field("values").exprs(b.values);
      return;
    }
    case ExprKind::NamedExpr: {
      const auto& x = static_cast<const NamedExpr&>(e);
      n.field("target").expr(*x.target);
      n.field("value").expr(*x.value);
      return;
    }
    case ExprKind::BinOp: {
      const auto& b = static_cast<const BinOp&>(e);
      n.field("left").expr(*b.left);
      n.field("op").op(b.op);
      n.field("right").expr(*b.right);
      return;
    }
    case ExprKind::UnaryOp: {
      const auto& u = static_cast<const UnaryOp&>(e);
      n.field("op").op(u.op);
      n.field("operand").expr(*u.operand);
      return;
    }
    case ExprKind::Lambda: {
      const auto& l = static_cast<const Lambda&>(e);
      n.field("args").arguments(*l.args);
      n.field("body").expr(*l.body);
      return;
    }
    case ExprKind::IfExp: {
      const auto& i = static_cast<const IfExp&>(e);
      n.field("test").expr(*i.test);
      n.field("body").expr(*i.body);
      n.field("orelse").expr(*i.orelse);
      return;
    }
    case ExprKind::Dict: {
      const auto& d = static_cast<const Dict&>(e);
      n.field("keys").exprs(d.keys);
      n.field("values").exprs(d.values);
      return;
    }
    case ExprKind::Set:
      n.field("elts").exprs(static_cast<const Set&>(e).elts);
      return;
    case ExprKind::ListComp:
    case ExprKind::SetComp:
    case ExprKind::GeneratorExp: {
      const auto& c = static_cast<const SeqComp&>(e);
      n.field("elt").expr(*c.elt);
      n.field("generators").generators(c.generators);
      return;
    }
    case ExprKind::DictComp: {
      const auto& c = static_cast<const DictComp&>(e);
      n.field("key").expr(*c.key);
      n.field("value").expr(*c.value);
      n.field("generators").generators(c.generators);
      return;
    }
    case ExprKind::Await:
      n.field("value").expr(*static_cast<const Await&>(e).value);
      return;
    case ExprKind::Yield:
      opt_expr(n, "value", static_cast<const Yield&>(e).value);
      return;
    case ExprKind::YieldFrom:
      n.field("value").expr(*static_cast<const YieldFrom&>(e).value);
      return;
    case ExprKind::Compare: {
      const auto& c = static_cast<const Compare&>(e);
      n.field("left").expr(*c.left);
      n.field("ops").list(c.ops, [&](CmpOperator o) { op(o); });
      n.field("comparators").exprs(c.comparators);
      return;
    }
    case ExprKind::Call: {
      const auto& c = static_cast<const Call&>(e);
      n.field("func").expr(*c.func);
      n.field("args").exprs(c.args);
      n.field("keywords").keywords(c.keywords);
      return;
    }
    case ExprKind::FormattedValue: {
      const auto& f = static_cast<const FormattedValue&>(e);
      n.field("value").expr(*f.value);
      n.field("conversion").integer(f.conversion);
      opt_expr(n, "format_spec", f.format_spec);
      return;
    }
    case ExprKind::Interpolation: {
      const auto& i = static_cast<const Interpolation&>(e);
      n.field("value").expr(*i.value);
      write_constant(n.field("str").out_, i.str, grammar_);
      n.field("conversion").integer(i.conversion);
      opt_expr(n, "format_spec", i.format_spec);
      return;
    }
    case ExprKind::JoinedStr:
      n.field("values").exprs(static_cast<const JoinedStr&>(e).values);
      return;
    case ExprKind::TemplateStr:
      n.field("values").exprs(static_cast<const TemplateStr&>(e).values);
      return;
    case ExprKind::Constant: {
      const auto& c = static_cast<const ConstantExpr&>(e);
      write_constant(n.field("value").out_, c.value, grammar_);
      opt_text(n, "kind", c.kind_text);
      return;
    }
    case ExprKind::Attribute: {
      const auto& a = static_cast<const Attribute&>(e);
      n.field("value").expr(*a.value);
      n.field("attr").ident(a.attr);
      n.field("ctx").op(a.ctx);
      return;
    }
    case ExprKind::Subscript: {
      const auto& s = static_cast<const Subscript&>(e);
      n.field("value").expr(*s.value);
      n.field("slice").expr(*s.slice);
      n.field("ctx").op(s.ctx);
      return;
    }
    case ExprKind::Starred: {
      const auto& s = static_cast<const Starred&>(e);
      n.field("value").expr(*s.value);
      n.field("ctx").op(s.ctx);
      return;
    }
    case ExprKind::Name: {
      const auto& x = static_cast<const Name&>(e);
      n.field("id").ident(x.id);
      n.field("ctx").op(x.ctx);
      return;
    }
    case ExprKind::List: {
      const auto& l = static_cast<const List&>(e);
      n.field("elts").exprs(l.elts);
      n.field("ctx").op(l.ctx);
      return;
    }
    case ExprKind::Tuple: {
      const auto& t = static_cast<const Tuple&>(e);
      n.field("elts").exprs(t.elts);
      n.field("ctx").op(t.ctx);
      return;
    }
    case ExprKind::Slice: {
      const auto& s = static_cast<const Slice&>(e);
      opt_expr(n, "lower", s.lower);
      opt_expr(n, "upper", s.upper);
      opt_expr(n, "step", s.step);
      return;
    }
  }
}

void Dumper::pattern(const Pattern& p) {
  Node n(*this, kind_name(p.kind));
  switch (p.kind) {
    case PatternKind::MatchValue:
      n.field("value").expr(*static_cast<const MatchValue&>(p).value);
      return;
    case PatternKind::MatchSingleton:
      write_constant(n.field("value").out_, static_cast<const MatchSingleton&>(p).value, grammar_);
      return;
    case PatternKind::MatchSequence:
      n.field("patterns").patterns(static_cast<const MatchSequence&>(p).patterns);
      return;
    case PatternKind::MatchMapping: {
      const auto& m = static_cast<const MatchMapping&>(p);
      n.field("keys").exprs(m.keys);
      n.field("patterns").patterns(m.patterns);
      opt_ident(n, "rest", m.rest);
      return;
    }
    case PatternKind::MatchClass: {
      const auto& c = static_cast<const MatchClass&>(p);
      n.field("cls").expr(*c.cls);
      n.field("patterns").patterns(c.patterns);
      n.field("kwd_attrs").idents(c.kwd_attrs);
      n.field("kwd_patterns").patterns(c.kwd_patterns);
      return;
    }
    case PatternKind::MatchStar:
      opt_ident(n, "name", static_cast<const MatchStar&>(p).name);
      return;
    case PatternKind::MatchAs: {
      const auto& a = static_cast<const MatchAs&>(p);
      if (a.pattern) n.field("pattern").pattern(*a.pattern);
      opt_ident(n, "name", a.name);
      return;
    }
    case PatternKind::MatchOr:
      n.field("patterns").patterns(static_cast<const MatchOr&>(p).patterns);
      return;
  }
}

}  // namespace

std::string dump_module(const Array<Stmt*>& body, Grammar grammar) {
  std::string out;
  out.reserve(4096);
  out += "Module(body=";
  Dumper(out, grammar).body(body);
  out += ", type_ignores=[])";
  return out;
}

std::string dump_module(const Array<Stmt*>& body, Grammar grammar, const TreeEdits& edits) {
  std::string out;
  out.reserve(4096);
  out += "Module(body=";
  Dumper(out, grammar, &edits).body(body, /*module=*/true);
  out += ", type_ignores=[])";
  return out;
}

std::string dump_module(const Module& module, Grammar grammar) { return dump_module(module.body, grammar); }

void write_stmt(std::string& out, const Stmt& s, Grammar grammar) { Dumper(out, grammar).stmt(s); }
void write_expr(std::string& out, const Expr& e, Grammar grammar) { Dumper(out, grammar).expr(e); }
void write_pattern(std::string& out, const Pattern& p, Grammar grammar) { Dumper(out, grammar).pattern(p); }

}  // namespace tw::tree
