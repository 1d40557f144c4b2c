// The layout and size rules: long lines (TW101), constants assigned after the code has
// begun (TW103), work done at import time (TW504), long functions (TW501, TW502) and a
// long main block (TW503).
#include <algorithm>
#include <string>
#include <vector>

#include "rules/context.h"
#include "rules/name_case.h"
#include "rules/walk.h"
#include "support/registry.h"

namespace tw::rules {

using namespace tree;

namespace {

std::string number(std::size_t n) { return std::to_string(n); }

// The plain names an assignment binds (tuple and attribute targets bind none here).
std::vector<std::string_view> assigned_names(const Stmt& s) {
  std::vector<std::string_view> names;
  if (const auto* a = s.dyn<Assign>()) {
    for (const Expr* t : a->targets)
      if (const auto* n = t->dyn<Name>()) names.push_back(n->id.as_str());
  } else if (const auto* a = s.dyn<AnnAssign>()) {
    if (const auto* n = a->target->dyn<Name>()) names.push_back(n->id.as_str());
  }
  return names;
}

bool is_constant_expr_stmt(const Stmt& s) {
  const auto* e = s.dyn<ExprStmt>();
  return e && e->value->is<ConstantExpr>();
}

bool upper_or_dunder(std::string_view name) { return is_upper_case(name) || is_dunder(name); }

bool contains_call(const Expr& e) {
  return any_expr(e, [](const Expr& x) { return x.is<Call>(); });
}

// Statements that build a module's structure rather than do its work.
bool is_structure_statement(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::FunctionDef:
    case StmtKind::AsyncFunctionDef:
    case StmtKind::ClassDef:
    case StmtKind::TypeAlias:
    case StmtKind::Import:
    case StmtKind::ImportFrom:
    case StmtKind::Pass:
      return true;
    case StmtKind::Expr:
      return is_constant_expr_stmt(s);
    case StmtKind::If:
      return is_main_block(s) || is_type_checking_block(s);
    case StmtKind::AnnAssign: {
      const auto& a = s.as<AnnAssign>();
      if (const auto* n = a.target->dyn<Name>(); n && upper_or_dunder(n->id.as_str())) return true;
      return !a.value || !contains_call(*a.value);
    }
    case StmtKind::Assign: {
      const auto& a = s.as<Assign>();
      bool upper = std::all_of(a.targets.begin(), a.targets.end(), [](const Expr* t) {
        const auto* n = t->dyn<Name>();
        return n && upper_or_dunder(n->id.as_str());
      });
      return upper || !contains_call(*a.value);
    }
    case StmtKind::Try: {
      bool all = true;
      for_each_block(s, [&](const Array<Stmt*>& body) {
        for (const Stmt* x : body) all = all && is_structure_statement(*x);
      });
      return all;
    }
    default:
      return false;
  }
}

}  // namespace

void check_line_length(Context& c) {
  const std::size_t limit = c.settings.line_length;
  for (std::size_t i = 0; i < c.source.lines.size(); ++i) {
    std::string_view line = c.source.lines[i];
    if (line.size() <= limit) continue;
    std::size_t count = text::char_count(line);
    if (count <= limit) continue;
    c.report("TW101", i + 1, limit + 1, rule_message("TW101", {number(count), number(limit)}));
  }
}

void check_constant_placement(Context& c) {
  bool begun = false;
  for (const Stmt* s : c.body) {
    std::vector<std::string_view> names = assigned_names(*s);
    if (!begun) {
      bool keeps = s->is<Import>() || s->is<ImportFrom>() || s->is<TypeAlias>() || is_constant_expr_stmt(*s) ||
                   is_type_checking_block(*s);
      keeps = keeps || (!names.empty() && std::all_of(names.begin(), names.end(), [&](std::string_view n) {
                          return c.facts.constants.count(n) || is_dunder(n) || c.facts.type_aliases.count(n) ||
                                 is_upper_case(n);
                        }));
      begun = !keeps;
      continue;
    }
    if (names.empty()) continue;
    const Expr& target = s->is<AnnAssign>() ? *s->as<AnnAssign>().target : *s->as<Assign>().targets[0];
    for (std::string_view n : names) {
      if (c.facts.constants.count(n) || is_upper_case(n))
        c.report("TW103", c.at(target.loc), rule_message("TW103", {n}));
    }
  }
}

void check_module_code(Context& c) {
  for (const Stmt* s : c.body) {
    if (is_structure_statement(*s)) continue;
    c.report("TW504", c.at(s->loc), rule_message("TW504", {}));
    return;
  }
}

void check_function_sizes(Context& c) {
  for (const FunctionFact& fact : c.facts.functions) {
    const FunctionDef& f = *fact.stmt;
    std::size_t start = f.loc.line;
    for (const Expr* d : f.decorator_list) start = std::min<std::size_t>(start, d->loc.line);
    std::size_t span = f.loc.end_line - start + 1;
    if (span > c.settings.function_max_lines)
      c.report("TW502", c.name_of(f),
               rule_message("TW502", {f.name.as_str(), number(span), number(c.settings.function_max_lines)}));
    else if (span > c.settings.function_preferred_lines)
      c.report("TW501", c.name_of(f),
               rule_message("TW501", {f.name.as_str(), number(span), number(c.settings.function_preferred_lines)}));
  }
}

void check_main_block_size(Context& c) {
  for (const Stmt* s : c.body) {
    if (!is_main_block(*s)) continue;
    std::size_t span = s->loc.end_line - s->loc.line + 1;
    if (span > c.settings.main_max_lines)
      c.report("TW503", c.at(s->loc), rule_message("TW503", {number(span), number(c.settings.main_max_lines)}));
  }
}

}  // namespace tw::rules
