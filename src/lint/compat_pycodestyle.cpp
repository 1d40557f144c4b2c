// The pycodestyle-compatible checks decided on the syntax tree (E401, E711-E714, E721,
// E722, E731, E741-E743), and the tree helpers of the driver's token scan and E402 rule.
#include <string>
#include <string_view>

#include "lint/compat_internal.h"
#include "lint/lexical.h"
#include "tree/visitor.h"

namespace tw::lint {
namespace {

using namespace tw::tree;
using lexer::Kind;
using lexer::TokenSpan;

constexpr std::string_view AMBIGUOUS = "Ambiguous variable name; l, O and I look like 1 and 0.";

bool is_ambiguous(std::string_view name) { return name == "l" || name == "O" || name == "I"; }

// Names of the built-in classes.
constexpr std::string_view BUILTIN_TYPE_NAMES =
    "ArithmeticError\nAssertionError\nAttributeError\nBaseException\nBaseExceptionGroup\nBlockingIOError\n"
    "BrokenPipeError\nBufferError\nBytesWarning\nChildProcessError\nConnectionAbortedError\nConnectionError\n"
    "ConnectionRefusedError\nConnectionResetError\nDeprecationWarning\nEOFError\nEncodingWarning\n"
    "EnvironmentError\nException\nExceptionGroup\nFileExistsError\nFileNotFoundError\nFloatingPointError\n"
    "FutureWarning\nGeneratorExit\nIOError\nImportError\nImportWarning\nIndentationError\nIndexError\n"
    "InterruptedError\nIsADirectoryError\nKeyError\nKeyboardInterrupt\nLookupError\nMemoryError\n"
    "ModuleNotFoundError\nNameError\nNotADirectoryError\nNotImplementedError\nOSError\nOverflowError\n"
    "PendingDeprecationWarning\nPermissionError\nProcessLookupError\nRecursionError\nReferenceError\n"
    "ResourceWarning\nRuntimeError\nRuntimeWarning\nStopAsyncIteration\nStopIteration\nSyntaxError\n"
    "SyntaxWarning\nSystemError\nSystemExit\nTabError\nTimeoutError\nTypeError\nUnboundLocalError\n"
    "UnicodeDecodeError\nUnicodeEncodeError\nUnicodeError\nUnicodeTranslateError\nUnicodeWarning\n"
    "UserWarning\nValueError\nWarning\nWindowsError\nZeroDivisionError\nbool\nbytearray\nbytes\nclassmethod\n"
    "complex\ndict\nenumerate\nfilter\nfloat\nfrozenset\nint\nlist\nmap\nmemoryview\nobject\nproperty\n"
    "range\nreversed\nset\nslice\nstaticmethod\nstr\nsuper\ntuple\ntype\nzip";

const FastSet<std::string_view>& builtin_types() {
  static const FastSet<std::string_view> set = [] {
    FastSet<std::string_view> s;
    std::size_t i = 0;
    while (i <= BUILTIN_TYPE_NAMES.size()) {
      std::size_t j = BUILTIN_TYPE_NAMES.find('\n', i);
      if (j == std::string_view::npos) j = BUILTIN_TYPE_NAMES.size();
      s.insert(BUILTIN_TYPE_NAMES.substr(i, j - i));
      i = j + 1;
    }
    return s;
  }();
  return set;
}

bool is_singleton(const Expr* e) {
  auto* c = e->dyn<ConstantExpr>();
  return c && (c->value.is(ConstantKind::None) || c->value.is(ConstantKind::True) || c->value.is(ConstantKind::False));
}
bool is_other_constant(const Expr* e) { return e->is<ConstantExpr>() && !is_singleton(e); }

bool is_type_call(const Expr* e) {
  auto* c = e->dyn<Call>();
  auto* n = c ? c->func->dyn<Name>() : nullptr;
  return n && n->id == "type";
}

// Every name the module binds anywhere.
struct Bound : Visitor {
  FastSet<std::string_view> names;
  void visit_stmt(const Stmt& s) override {
    if (auto* f = s.dyn<FunctionDef>()) names.insert(f->name.as_str());
    if (auto* c = s.dyn<ClassDef>()) names.insert(c->name.as_str());
    if (s.is<Import>() || s.is<ImportFrom>()) {
      for (const Alias* a : s.is<Import>() ? s.as<Import>().names : s.as<ImportFrom>().names) {
        std::string_view n = a->asname ? a->asname->as_str() : a->name.as_str();
        names.insert(n.substr(0, n.find('.')));
      }
    }
    walk_stmt(*this, s);
  }
  void visit_expr(const Expr& e) override {
    if (auto* n = e.dyn<Name>(); n && n->ctx != ExprContext::Load) names.insert(n->id.as_str());
    walk_expr(*this, e);
  }
  void visit_arg(const Arg& a) override {
    names.insert(a.arg.as_str());
    walk_arg(*this, a);
  }
  void visit_pattern(const Pattern& p) override {
    if (std::string_view n = pattern_capture(p); !n.empty()) names.insert(n);
    walk_pattern(*this, p);
  }
};

class NodeChecks final : public NodeFamily {
 public:
  NodeChecks(const CompatInput& in, Findings& out) : in_(in), out_(out) {
    // Exactly the kinds that the switches of stmt() and expr() below handle.
    stmt_kinds = kinds(StmtKind::FunctionDef, StmtKind::AsyncFunctionDef, StmtKind::ClassDef, StmtKind::Assign,
                       StmtKind::AnnAssign, StmtKind::Import, StmtKind::Global, StmtKind::Nonlocal);
    expr_kinds = kinds(ExprKind::Name, ExprKind::UnaryOp, ExprKind::Compare);
  }

  void stmt(const Stmt& s) override {
    switch (s.kind) {
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef: {
        const auto& f = s.as<FunctionDef>();
        if (is_ambiguous(f.name.as_str()))
          report("E743", in_.source.definition_name(s.loc.line, s.loc.col, f.name.as_str()), AMBIGUOUS);
        break;
      }
      case StmtKind::ClassDef: {
        const auto& c = s.as<ClassDef>();
        if (is_ambiguous(c.name.as_str()))
          report("E742", in_.source.definition_name(s.loc.line, s.loc.col, c.name.as_str()), AMBIGUOUS);
        break;
      }
      case StmtKind::Assign: {
        const auto& a = s.as<Assign>();
        if (a.targets.size() == 1 && a.targets[0]->is<Name>() && a.value->is<Lambda>()) e731(s);
        break;
      }
      case StmtKind::AnnAssign: {
        const auto& a = s.as<AnnAssign>();
        if (a.target->is<Name>() && a.value && a.value->is<Lambda>()) e731(s);
        break;
      }
      case StmtKind::Import:
        if (s.as<Import>().names.size() > 1) report("E401", start_of(in_.source, s.loc), "Multiple imports on one line.");
        break;
      case StmtKind::Global:
      case StmtKind::Nonlocal:
        for (const SmallStr& n : s.is<Global>() ? s.as<Global>().names : s.as<Nonlocal>().names)
          if (is_ambiguous(n.as_str())) report("E741", identifier_position(in_.source, s.loc, n.as_str()), AMBIGUOUS);
        break;
      default:
        break;
    }
  }

  void expr(const Expr& e) override {
    switch (e.kind) {
      case ExprKind::Name: {
        const auto& n = e.as<Name>();
        if (n.ctx == ExprContext::Store && is_ambiguous(n.id.as_str())) report("E741", at(e), AMBIGUOUS);
        break;
      }
      case ExprKind::UnaryOp: {
        const auto& u = e.as<UnaryOp>();
        auto* c = u.operand->dyn<Compare>();
        if (u.op == UnaryOperator::Not && c && c->ops.size() == 1) {
          if (c->ops[0] == CmpOperator::In) report("E713", at(*c), "Membership tests should use 'not in'.");
          if (c->ops[0] == CmpOperator::Is) report("E714", at(*c), "Identity tests should use 'is not'.");
        }
        break;
      }
      case ExprKind::Compare:
        compare(e.as<Compare>());
        break;
      default:
        break;
    }
  }

  void handler(const ExceptHandler& h) override {
    if (!h.type) {
      bool reraises = false;
      for (const Stmt* s : h.body)
        if (auto* r = s->dyn<Raise>(); r && !r->exc) reraises = true;
      if (!reraises) report("E722", start_of(in_.source, h.loc), "Do not use a bare except.");
    }
    if (h.name && is_ambiguous(h.name->as_str()))
      report("E741", identifier_position(in_.source, h.loc, h.name->as_str()), AMBIGUOUS);
  }

  void arg(const Arg& a) override {
    if (is_ambiguous(a.arg.as_str())) report("E741", start_of(in_.source, a.loc), AMBIGUOUS);
  }

 private:
  text::Position at(const Expr& e) const { return start_of(in_.source, e.loc); }
  void report(std::string_view code, text::Position p, std::string_view message) {
    add_finding(out_, code, p, std::string(message));
  }
  void e731(const Stmt& s) {
    report("E731", start_of(in_.source, s.loc), "Do not assign a lambda expression; use a def.");
  }

  // Does the name read the builtin? Asked only about a type compared with == or !=:
  // the first such question (when E721 is wanted) indexes the reads of the lexical
  // report (the file's, or one made here). Without a lexical index (E721 not wanted, or
  // a module the analysis does not see through): the module binds the name nowhere.
  bool is_builtin_read(const Name& n) {
    if (!statuses_) {
      statuses_.emplace();
      if (is_enabled(in_.settings, "E721"))
        *statuses_ = index_reads(in_.lexical ? *in_.lexical
                                             : analyze_with(in_.module.body, in_.source, {}, in_.tables, false, true));
    }
    if (!statuses_->empty()) {
      text::Position p = at(n);
      return status_at(*statuses_, p.line, p.column) == ReadStatus::BuiltinOrImplicit;
    }
    if (!bound_) {
      Bound b;
      b.visit_module(in_.module);
      bound_ = std::move(b.names);
    }
    return !bound_->contains(n.id.as_str());
  }

  bool is_type_expression(const Expr* e) {
    if (auto* n = e->dyn<Name>()) return builtin_types().contains(n->id.as_str()) && is_builtin_read(*n);
    if (is_type_call(e)) return is_builtin_read(e->as<Call>().func->as<Name>());
    return false;
  }

  static bool is_dtype(const Expr* e) {
    if (auto* c = e->dyn<Call>()) e = c->func;
    auto* a = e->dyn<Attribute>();
    return a && a->attr == "dtype";
  }

  void compare(const Compare& c) {
    auto operand = [&](std::uint32_t i) { return i == 0 ? c.left : c.comparators[i - 1]; };
    for (std::uint32_t i = 0; i < c.ops.size(); ++i) {
      if (c.ops[i] != CmpOperator::Eq && c.ops[i] != CmpOperator::NotEq) continue;
      const Expr* t = operand(i);
      const Expr* u = operand(i + 1);
      if (is_other_constant(t)) continue;
      auto judge = [&](const Expr* x) {
        auto* k = x->dyn<ConstantExpr>();
        if (!k) return;
        if (k->value.is(ConstantKind::None))
          report("E711", at(*x), "Comparison to None should use 'is' or 'is not'.");
        else if (k->value.is(ConstantKind::True) || k->value.is(ConstantKind::False))
          report("E712", at(c), "Avoid equality comparisons to True or False; test the value itself.");
      };
      if (i == 0 && !is_other_constant(u)) judge(t);
      judge(u);
    }
    for (std::uint32_t i = 0; i < c.ops.size(); ++i) {
      if (c.ops[i] != CmpOperator::Eq && c.ops[i] != CmpOperator::NotEq) continue;
      const Expr* s = operand(i);
      const Expr* r = operand(i + 1);
      if (!is_type_expression(s) && !is_type_expression(r)) continue;
      if (is_dtype(s) || is_dtype(r)) continue;
      report("E721", at(c), "Use 'is' or isinstance() to compare types.");
      return;
    }
  }

  const CompatInput& in_;
  Findings& out_;
  std::optional<ReadIndex> statuses_;  // on the first question
  std::optional<FastSet<std::string_view>> bound_;
};

struct Soft : Visitor {
  SoftSet& out;
  const text::SourceFile& source;
  Soft(SoftSet& o, const text::SourceFile& s) : out(o), source(s) {}
  void add(const Loc& loc) {
    text::Position p = start_of(source, loc);
    out.insert({p.line, p.column - 1});
  }
  void visit_stmt(const Stmt& s) override {
    if (auto* m = s.dyn<Match>()) {
      add(s.loc);
      for (const MatchCase* c : m->cases) add(c->pattern->loc);
    }
    walk_stmt(*this, s);
  }
};

}  // namespace

std::unique_ptr<NodeFamily> style_family(const CompatInput& input, Findings& out) {
  return std::make_unique<NodeChecks>(input, out);
}

SoftSet soft_compound_set(const tree::Module& module, const text::SourceFile& source) {
  SoftSet set;
  Soft soft(set, source);
  soft.visit_module(module);
  return set;
}

void check_compound_colon(std::span<const TokenSpan> tokens, std::size_t index, std::string_view text,
                          const text::SourceFile& source, std::string_view keyword, Findings& out) {
  auto next = [&](std::size_t i) {
    for (++i; i < tokens.size(); ++i)
      if (tokens[i].kind != Kind::Nl && tokens[i].kind != Kind::Comment) return i;
    return tokens.size();
  };
  auto ends_line = [&](std::size_t i) {
    return i == tokens.size() || tokens[i].kind == Kind::Newline || tokens[i].kind == Kind::EndMarker;
  };
  std::size_t n = next(index);
  if (ends_line(n)) return;
  if (keyword == "class" && text.substr(tokens[n].start, tokens[n].end - tokens[n].start) == "..." &&
      ends_line(next(n)))
    return;
  if (keyword == "def") return;
  add_finding(out, "E701", locate_of(source, tokens[index].start), "Multiple statements on one line (colon).");
}

std::string resolve_dotted(const tree::Expr& expr, const AliasMap& aliases) {
  std::vector<std::string_view> parts;
  const Expr* e = &expr;
  while (auto* a = e->dyn<Attribute>()) {
    parts.push_back(a->attr.as_str());
    e = a->value;
  }
  auto* n = e->dyn<Name>();
  if (!n) return {};
  auto it = aliases.find(n->id.as_str());
  if (it == aliases.end()) return {};
  std::string out = it->second;
  for (auto p = parts.rbegin(); p != parts.rend(); ++p) {
    out += '.';
    out += *p;
  }
  return out;
}

}  // namespace tw::lint
