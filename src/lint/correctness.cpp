// The correctness checks over the tree: one visitor for the checks that look at single
// nodes, one linear scan per statement list, and the walk of each `finally` body.
#include "lint/correctness.h"

#include <cstddef>
#include <cstring>
#include <memory_resource>
#include <string>
#include <unordered_map>

#include "support/registry.h"
#include "tree/fast_hash.h"
#include "tree/visitor.h"

namespace tw::lint {

using namespace tw::tree;

namespace {

// Files a finding with the registry's message of `code`, filled with `values`.
void add(CorrectnessFindings& findings, std::string_view code, const Loc& loc,
         std::initializer_list<std::string_view> values = {}) {
  findings.push_back({code, loc, rule_message(code, values)});
}

// A constant other than None, True, False and Ellipsis, a tuple display, or a signed
// number: `is` against it compares with a fresh or interned object.
bool is_non_singleton_literal(const Expr& e) {
  if (const auto* c = e.dyn<ConstantExpr>()) {
    ConstantKind k = c->value.kind();
    return k != ConstantKind::None && k != ConstantKind::True && k != ConstantKind::False &&
           k != ConstantKind::Ellipsis;
  }
  if (e.is<Tuple>()) return true;
  if (const auto* u = e.dyn<UnaryOp>()) {
    if (u->op != UnaryOperator::UAdd && u->op != UnaryOperator::USub) return false;
    const auto* c = u->operand->dyn<ConstantExpr>();
    return c && (c->value.is(ConstantKind::Int) || c->value.is(ConstantKind::Float) ||
                 c->value.is(ConstantKind::Complex));
  }
  return false;
}

// Control flow that leaves one `finally` body: return anywhere, break and continue
// outside a loop of the body itself. Nested definitions are not entered.
struct Finally {
  CorrectnessFindings& findings;
  int loop_depth = 0;

  void body(const Array<Stmt*>& statements) {
    for (const Stmt* s : statements) stmt(*s);
  }

  void stmt(const Stmt& s) {
    switch (s.kind) {
      case StmtKind::Return:
        add(findings, "TC107", s.loc);
        return;
      case StmtKind::Break:
      case StmtKind::Continue:
        if (loop_depth == 0) add(findings, "TC107", s.loc);
        return;
      case StmtKind::For:
      case StmtKind::AsyncFor:
      case StmtKind::While: {
        const auto& inner = s.kind == StmtKind::While ? s.as<While>().body : s.as<For>().body;
        const auto& orelse = s.kind == StmtKind::While ? s.as<While>().orelse : s.as<For>().orelse;
        ++loop_depth;
        body(inner);
        --loop_depth;
        body(orelse);
        return;
      }
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef:
      case StmtKind::ClassDef:
        return;
      case StmtKind::If:
        body(s.as<If>().body);
        body(s.as<If>().orelse);
        return;
      case StmtKind::With:
      case StmtKind::AsyncWith:
        body(s.as<With>().body);
        return;
      case StmtKind::Try:
      case StmtKind::TryStar: {
        const auto& t = s.as<Try>();
        body(t.body);
        for (const ExceptHandler* h : t.handlers) body(h->body);
        body(t.orelse);
        body(t.finalbody);
        return;
      }
      case StmtKind::Match:
        for (const MatchCase* c : s.as<Match>().cases) body(c->body);
        return;
      default:
        return;
    }
  }
};

class Checks final : public NodeFamily {
 public:
  explicit Checks(CorrectnessFindings& findings) : findings_(findings) {
    // Exactly the kinds that the switches of stmt() and expr() below handle.
    stmt_kinds = kinds(StmtKind::FunctionDef, StmtKind::AsyncFunctionDef, StmtKind::ClassDef, StmtKind::For,
                       StmtKind::AsyncFor, StmtKind::While, StmtKind::If, StmtKind::With, StmtKind::AsyncWith,
                       StmtKind::Try, StmtKind::TryStar, StmtKind::Match, StmtKind::Assert);
    expr_kinds = kinds(ExprKind::Compare, ExprKind::Dict, ExprKind::Lambda);
    wants_args = false;
  }

  void stmt(const Stmt& s) override {
    switch (s.kind) {
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef:
        check_defaults(*s.as<FunctionDef>().args, findings_);
        check_statement_list(s.as<FunctionDef>().body, findings_);
        break;
      case StmtKind::ClassDef:
        check_statement_list(s.as<ClassDef>().body, findings_);
        break;
      case StmtKind::For:
      case StmtKind::AsyncFor:
        check_statement_list(s.as<For>().body, findings_);
        check_statement_list(s.as<For>().orelse, findings_);
        break;
      case StmtKind::While:
        check_statement_list(s.as<While>().body, findings_);
        check_statement_list(s.as<While>().orelse, findings_);
        break;
      case StmtKind::If:
        check_statement_list(s.as<If>().body, findings_);
        check_statement_list(s.as<If>().orelse, findings_);
        break;
      case StmtKind::With:
      case StmtKind::AsyncWith:
        check_statement_list(s.as<With>().body, findings_);
        break;
      case StmtKind::Try:
      case StmtKind::TryStar: {
        const auto& t = s.as<Try>();
        Finally{findings_}.body(t.finalbody);
        check_statement_list(t.body, findings_);
        check_statement_list(t.orelse, findings_);
        check_statement_list(t.finalbody, findings_);
        break;
      }
      case StmtKind::Match:
        for (const MatchCase* c : s.as<Match>().cases) check_statement_list(c->body, findings_);
        break;
      case StmtKind::Assert:
        if (const auto* t = s.as<Assert>().test->dyn<Tuple>()) {
          bool starred = false;
          for (const Expr* e : t->elts) starred = starred || e->is<Starred>();
          if (!t->elts.empty() && !starred) add(findings_, "TC106", t->loc);
        }
        break;
      default:
        break;
    }
  }

  void expr(const Expr& e) override {
    switch (e.kind) {
      case ExprKind::Compare:
        check_comparison(e.as<Compare>(), findings_);
        break;
      case ExprKind::Dict:
        check_dictionary(e.as<Dict>().keys, findings_);
        break;
      case ExprKind::Lambda:
        check_defaults(*e.as<Lambda>().args, findings_);
        break;
      default:
        break;
    }
  }

  void handler(const ExceptHandler& h) override {
    if (!h.type) add(findings_, "TC104", h.loc);
    check_statement_list(h.body, findings_);
  }

 private:
  CorrectnessFindings& findings_;
};

}  // namespace

CorrectnessFindings correctness_findings(const Module& module) {
  CorrectnessFindings findings;
  check_statement_list(module.body, findings);
  Checks checks(findings);
  walk_family(module, checks);
  return findings;
}

std::unique_ptr<NodeFamily> correctness_family(CorrectnessFindings& findings) {
  return std::make_unique<Checks>(findings);
}

void check_statement_list(const Array<Stmt*>& statements, CorrectnessFindings& findings) {
  for (std::size_t i = 0; i + 1 < statements.size(); ++i) {
    StmtKind k = statements[i]->kind;
    if (k == StmtKind::Return || k == StmtKind::Raise || k == StmtKind::Break || k == StmtKind::Continue) {
      add(findings, "TC105", statements[i + 1]->loc);
      return;
    }
  }
}

bool is_mutable_default(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Dict:
    case ExprKind::Set:
    case ExprKind::List:
    case ExprKind::ListComp:
    case ExprKind::SetComp:
    case ExprKind::DictComp:
      return true;
    case ExprKind::Tuple:
      for (const Expr* x : e.as<Tuple>().elts)
        if (is_mutable_default(*x)) return true;
      return false;
    default:
      return false;
  }
}

void check_defaults(const Arguments& arguments, CorrectnessFindings& findings) {
  for (const Expr* d : arguments.defaults)
    if (is_mutable_default(*d)) add(findings, "TC101", d->loc);
  for (const Expr* d : arguments.kw_defaults)
    if (d && is_mutable_default(*d)) add(findings, "TC101", d->loc);
}

void check_comparison(const Compare& compare, CorrectnessFindings& findings) {
  for (std::size_t i = 0; i < compare.ops.size(); ++i) {
    if (compare.ops[i] != CmpOperator::Is && compare.ops[i] != CmpOperator::IsNot) continue;
    const Expr& left = i == 0 ? *compare.left : *compare.comparators[i - 1];
    const Expr& right = *compare.comparators[i];
    if (is_non_singleton_literal(left) || is_non_singleton_literal(right)) {
      add(findings, "TC103", compare.loc);
      return;
    }
  }
}

namespace {

// A text that two keys share exactly when their KeyValues are equal: the variant, then
// the payload with its length, tuples item by item.
void append_sized(std::string_view payload, std::string& out) {
  out += std::to_string(payload.size());
  out += ':';
  out += payload;
}

void append_string_key_text(std::u32string_view code_points, std::string& out) {
  out += static_cast<char>('0' + static_cast<int>(KeyValue::Variant::String));
  append_sized(std::string_view(reinterpret_cast<const char*>(code_points.data()), code_points.size() * sizeof(char32_t)),
               out);
}

void append_key_text(const KeyValue& key, std::string& out) {
  if (key.variant == KeyValue::Variant::String) return append_string_key_text(key.code_points, out);
  out += static_cast<char>('0' + static_cast<int>(key.variant));
  auto sized = [&](std::string_view payload) { append_sized(payload, out); };
  switch (key.variant) {
    case KeyValue::Variant::Tuple:
      out += std::to_string(key.items.size());
      out += ':';
      for (const KeyValue& item : key.items) append_key_text(item, out);
      break;
    default:
      sized(key.text);
      break;
  }
}

}  // namespace

void check_dictionary(const Array<Expr*>& keys, CorrectnessFindings& findings) {
  if (keys.size() < 2) return;  // nothing to repeat
  // The literal keys since the last reset, by their key text: the line of the latest.
  // The texts and the table's nodes live in one buffer for the display (on the stack
  // while they fit).
  alignas(std::max_align_t) std::byte initial[4096];
  std::pmr::monotonic_buffer_resource pool(initial, sizeof initial);
  std::pmr::unordered_map<std::string_view, std::uint32_t, FastHash, std::equal_to<>> seen(&pool);
  std::string text;
  for (const Expr* key : keys) {
    // A `**` entry or a computed key may produce any key: later keys legitimately
    // override it, so the comparison starts afresh.
    if (!key || !is_literal_key(*key)) {
      seen.clear();
      continue;
    }
    text.clear();
    if (const auto* c = key->dyn<ConstantExpr>(); c && c->value.is(ConstantKind::Str)) {
      // The commonest key: its text straight from the constant (what the string's
      // KeyValue gives, without copying its code points first).
      append_string_key_text(c->value.as_str(), text);
    } else {
      std::optional<KeyValue> value = key_value(*key);
      if (!value) {
        seen.clear();
        continue;
      }
      append_key_text(*value, text);
    }
    auto it = seen.find(std::string_view(text));
    if (it == seen.end()) {
      auto* copy = static_cast<char*>(pool.allocate(text.size() + 1, 1));
      std::memcpy(copy, text.data(), text.size());
      seen.emplace(std::string_view(copy, text.size()), key->loc.line);
    } else {
      add(findings, "TC102", key->loc, {std::to_string(it->second)});
      it->second = key->loc.line;  // a third equal key names the second
    }
  }
}

}  // namespace tw::lint
