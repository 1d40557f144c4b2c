#include "rules/facts.h"

#include "rules/name_case.h"
#include "rules/walk.h"

namespace tw::rules {

using namespace tree;

void collect_definitions(const Array<Stmt*>& statements, bool in_class, std::vector<FunctionFact>& functions,
                         std::vector<const ClassDef*>& classes) {
  auto nested = [&](const Array<Stmt*>& body) { collect_definitions(body, false, functions, classes); };
  for (const Stmt* s : statements) {
    switch (s->kind) {
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef: {
        const auto& f = s->as<FunctionDef>();
        functions.push_back({&f, in_class});
        nested(f.body);
        break;
      }
      case StmtKind::ClassDef: {
        const auto& c = s->as<ClassDef>();
        classes.push_back(&c);
        collect_definitions(c.body, true, functions, classes);
        break;
      }
      default:
        for_each_block(*s, nested);
        break;
    }
  }
}

namespace {

// The single plain-name target of a module-level assignment that may define a constant
// (an assignment with one target, an annotated assignment with a value), with its value.
std::pair<const Name*, const Expr*> constant_candidate(const Stmt& s) {
  if (const auto* a = s.dyn<Assign>(); a && a->targets.size() == 1)
    return {a->targets[0]->dyn<Name>(), a->value};
  if (const auto* a = s.dyn<AnnAssign>(); a && a->value) return {a->target->dyn<Name>(), a->value};
  return {nullptr, nullptr};
}

bool is_type_alias_annotation(const Expr& annotation) {
  if (is_name(&annotation, "TypeAlias")) return true;
  const auto* attr = annotation.dyn<Attribute>();
  return attr && attr->attr.as_str() == "TypeAlias" && is_name(attr->value, "typing");
}

// `Vector = list[float]`, `MaybeInt = int | None`: the value of an implicit alias.
bool is_alias_value(const Expr& value) {
  if (const auto* bin = value.dyn<BinOp>(); bin && bin->op == Operator::BitOr)
    return is_type_expression(*bin->left) && is_type_expression(*bin->right);
  const Expr* x = &value;
  if (const auto* sub = x->dyn<Subscript>()) x = sub->value;
  while (const auto* attr = x->dyn<Attribute>()) x = attr->value;
  return x->is<Name>();
}

std::string_view type_alias_name(const Stmt& s) {
  if (const auto* a = s.dyn<AnnAssign>()) {
    const auto* name = a->target->dyn<Name>();
    if (name && a->value && is_type_alias_annotation(*a->annotation)) return name->id.as_str();
  } else if (const auto* t = s.dyn<TypeAlias>()) {
    if (const auto* name = t->name->dyn<Name>()) return name->id.as_str();
  } else if (const auto* a = s.dyn<Assign>(); a && a->targets.size() == 1) {
    const auto* name = a->targets[0]->dyn<Name>();
    if (name && is_pascal_case(name->id.as_str()) && !is_upper_case(name->id.as_str()) &&
        is_alias_value(*a->value))
      return name->id.as_str();
  }
  return {};
}

}  // namespace

Facts build_facts(const SourceFile& source, const Array<Stmt*>& statements) {
  Facts facts;
  collect_definitions(statements, false, facts.functions, facts.classes);
  facts.bindings = collect_bindings(source, statements);
  facts.module_bindings = count_module_bindings(statements);
  for (const Stmt* s : statements) {
    auto [target, value] = constant_candidate(*s);
    if (!target || !is_immutable_literal(*value)) continue;
    std::string_view name = target->id.as_str();
    auto count = facts.module_bindings.find(name);
    if (count == facts.module_bindings.end() || count->second != 1) continue;
    if (name == "_" || is_dunder(name)) continue;
    facts.constants.emplace(name, s);
  }
  for (const Stmt* s : statements) {
    std::string_view alias = type_alias_name(*s);
    if (!alias.empty()) facts.type_aliases.insert(alias);
  }
  return facts;
}

}  // namespace tw::rules
