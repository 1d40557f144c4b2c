// The naming rules: upper-case constants (TW102), no single-character names (TW201),
// functions named by a verb (TW202), a variable's evident built-in type as its suffix
// (TW203, strict), PascalCase classes and snake_case everything else (TW204), no
// placeholder names (TW205, strict), declared types as suffixes of parameters and
// functions (TW206, TW207, strict).
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/context.h"
#include "rules/name_case.h"
#include "rules/walk.h"
#include "rules/words.h"
#include "support/registry.h"

namespace tw::rules {

using namespace tree;

namespace {

constinit const LazyRegex HAS_LOWER{"[a-z\\p{Lowercase}]", RegexMode::Unicode};
constinit const LazyRegex HAS_UPPER{"[A-Z\\p{Uppercase}]", RegexMode::Unicode};

// Has a lowercase letter and no uppercase one (Unicode's Lowercase and Uppercase
// properties); ASCII words are scanned without the patterns.
bool is_lower_word(std::string_view word) {
  if (std::all_of(word.begin(), word.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
    bool lower = std::any_of(word.begin(), word.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
    return lower && std::none_of(word.begin(), word.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; });
  }
  return HAS_LOWER.is_match(word) && !HAS_UPPER.is_match(word);
}

// The name of a plain-name assignment target: the annotated target, or the first one.
const Expr& target_of(const Stmt& s) {
  if (const auto* a = s.dyn<AnnAssign>()) return *a->target;
  return *s.as<Assign>().targets[0];
}

std::size_t code_points(std::string_view s) { return text::char_count(s); }

bool all_underscores(std::string_view name) { return name.find_first_not_of('_') == std::string_view::npos; }

// Does `name` end with "_" followed by `type`?
bool has_suffix(std::string_view name, std::string_view type) {
  return name.size() > type.size() && name.ends_with(type) && name[name.size() - type.size() - 1] == '_';
}

// Dunder names, main, framework hooks of a class, properties and overloads need no verb
// and no suffixes.
bool is_verb_exempt(const FunctionDef& f, bool in_class) {
  std::string_view name = f.name.as_str();
  if (is_dunder(name) || name == "main") return true;
  if (in_class && is_protocol_hook(name)) return true;
  for (const std::string& d : decorator_names(f.decorator_list)) {
    if (d == "property" || d == "overload" || d == "cached_property" || d == "typing.overload" ||
        d == "functools.cached_property")
      return true;
    if (d.ends_with(".setter") || d.ends_with(".getter") || d.ends_with(".deleter")) return true;
  }
  return false;
}

std::optional<std::string_view> constant_dtype(const Constant& value) {
  switch (value.kind()) {
    case ConstantKind::True:
    case ConstantKind::False:
      return "bool";
    case ConstantKind::Str:
      return "str";
    case ConstantKind::Bytes:
      return "bytes";
    case ConstantKind::Int:
      return "int";
    case ConstantKind::Float:
      return "float";
    default:
      return std::nullopt;
  }
}

std::optional<std::string_view> call_dtype(std::string_view callee) {
  static constexpr std::pair<std::string_view, std::string_view> CALLS[] = {
      {"int", "int"},   {"len", "int"},    {"str", "str"},     {"set", "set"},     {"bool", "bool"}, {"list", "list"},
      {"dict", "dict"}, {"float", "float"}, {"tuple", "tuple"}, {"bytes", "bytes"}, {"sorted", "list"},
  };
  for (const auto& [name, type] : CALLS)
    if (name == callee) return type;
  return std::nullopt;
}

// The built-in type an assigned value evidently has.
std::optional<std::string_view> infer_dtype(Context& c, const Expr& e) {
  switch (e.kind) {
    case ExprKind::Constant:
      return constant_dtype(e.as<ConstantExpr>().value);
    case ExprKind::JoinedStr:
      return "str";
    case ExprKind::List:
    case ExprKind::ListComp:
      return "list";
    case ExprKind::Dict:
    case ExprKind::DictComp:
      return "dict";
    case ExprKind::Set:
    case ExprKind::SetComp:
      return "set";
    case ExprKind::Tuple:
      return "tuple";
    case ExprKind::UnaryOp: {
      const auto& u = e.as<UnaryOp>();
      if (u.op == UnaryOperator::Not) return "bool";
      if (u.op == UnaryOperator::Invert) return std::nullopt;
      std::optional<std::string_view> t = infer_dtype(c, *u.operand);
      if (t == "int" || t == "float") return t;
      return std::nullopt;
    }
    case ExprKind::Compare: {
      // An ordering or equality of non-constants may be overloaded to return anything.
      const auto& cmp = e.as<Compare>();
      bool constants = cmp.left->is<ConstantExpr>();
      for (const Expr* x : cmp.comparators) constants = constants && x->is<ConstantExpr>();
      bool identities = true;
      for (CmpOperator op : cmp.ops)
        identities = identities && (op == CmpOperator::Is || op == CmpOperator::IsNot || op == CmpOperator::In ||
                                    op == CmpOperator::NotIn);
      if (constants || identities) return "bool";
      return std::nullopt;
    }
    case ExprKind::Call: {
      const auto* callee = e.as<Call>().func->dyn<Name>();
      if (!callee) return std::nullopt;
      std::optional<std::string_view> t = call_dtype(callee->id.as_str());
      if (t && c.bound_names().count(callee->id.as_str())) return std::nullopt;
      return t;
    }
    default:
      return std::nullopt;
  }
}

// The built-in type an annotation declares.
std::optional<std::string_view> annotated_dtype(Context& c, const Expr& annotation) {
  static constexpr std::string_view TYPES[] = {"int",  "str",   "set",   "bool",  "list",
                                               "dict", "float", "tuple", "bytes", "complex"};
  if (const auto* n = annotation.dyn<Name>()) {
    std::string_view id = n->id.as_str();
    for (std::string_view t : TYPES)
      if (t == id && !c.bound_names().count(id)) return t;
    return std::nullopt;
  }
  if (const auto* sub = annotation.dyn<Subscript>()) {
    std::optional<std::string_view> t = annotated_dtype(c, *sub->value);
    if (t == "list" || t == "dict" || t == "set" || t == "tuple") return t;
    return std::nullopt;
  }
  if (const auto* k = annotation.dyn<ConstantExpr>(); k && k->value.is(ConstantKind::None)) return "none";
  return std::nullopt;
}

}  // namespace

void check_constant_names(Context& c) {
  for (const auto& [name, statement] : c.facts.constants) {
    if (is_upper_case(name)) continue;
    c.report("TW102", c.at(target_of(*statement).loc), rule_message("TW102", {name, text::to_upper(name)}));
  }
}

void check_short_names(Context& c) {
  for (const Binding& b : c.facts.bindings) {
    if (b.name == "_" || code_points(b.name) != 1) continue;
    if (b.kind == BindingKind::Import && code_points(b.imported) == 1) continue;
    c.report("TW201", b.line, b.column, rule_message("TW201", {b.name}));
  }
}

void check_verb_names(Context& c) {
  for (const FunctionFact& fact : c.facts.functions) {
    const FunctionDef& f = *fact.stmt;
    if (is_verb_exempt(f, fact.in_class)) continue;
    std::string_view rest = f.name.as_str();
    rest.remove_prefix(std::min(rest.find_first_not_of('_'), rest.size()));
    std::string_view word = rest.substr(0, rest.find('_'));
    // Without uppercase letters the word is its own lower-cased form.
    bool verb = !word.empty() && is_lower_word(word) && VERBS.contains(word);
    if (!verb)
      c.report("TW202", c.name_of(f), rule_message("TW202", {f.name.as_str()}));
  }
}

void check_dtype_suffixes(Context& c) {
  if (!c.enabled("TW203")) return;
  for (const Binding& b : c.facts.bindings) {
    if (!b.value || b.kind != BindingKind::Variable || is_dunder(b.name)) continue;
    if (b.scope == ScopeKind::Module) {
      if (c.facts.constants.count(b.name) || is_upper_case(b.name)) continue;
    } else if (b.scope != ScopeKind::Function) {
      continue;
    }
    std::optional<std::string_view> t = infer_dtype(c, *b.value);
    if (!t || (has_suffix(b.name, *t) && b.name.size() > t->size() + 1)) continue;
    std::string_view stem = b.name.substr(0, b.name.find_last_not_of('_') + 1);
    std::string suggestion = std::string(stem) + "_" + std::string(*t);
    c.report("TW203", b.line, b.column, rule_message("TW203", {b.name, *t, suggestion}));
  }
}

void check_conventions(Context& c) {
  for (const Binding& b : c.facts.bindings) {
    if (b.kind == BindingKind::Import) continue;
    if (b.scope == ScopeKind::Module && c.facts.type_aliases.count(b.name)) continue;
    if (is_dunder(b.name) || all_underscores(b.name)) continue;
    if (b.scope == ScopeKind::Module || b.scope == ScopeKind::Class) {
      if (is_upper_case(b.name) || c.facts.constants.count(b.name)) continue;
      if (b.scope == ScopeKind::Class && is_protocol_hook(b.name)) continue;
    }
    if (b.kind == BindingKind::Class) {
      if (!is_pascal_case(b.name))
        c.report("TW204", b.line, b.column, rule_message("TW204", {b.name}, 1));
    } else if (!is_snake_case(b.name)) {
      c.report("TW204", b.line, b.column, rule_message("TW204", {b.name}));
    }
  }
}

void check_generic_names(Context& c) {
  if (!c.enabled("TW205")) return;
  for (const Binding& b : c.facts.bindings) {
    if (b.kind == BindingKind::Import || !GENERIC_NAMES.contains(b.name)) continue;
    c.report("TW205", b.line, b.column, rule_message("TW205", {b.name}));
  }
}

void check_signature_suffixes(Context& c) {
  if (!c.strict()) return;
  for (const FunctionFact& fact : c.facts.functions) {
    const FunctionDef& f = *fact.stmt;
    if (is_verb_exempt(f, fact.in_class)) continue;
    if (f.returns) {
      std::optional<std::string_view> t = annotated_dtype(c, *f.returns);
      if (t && !has_suffix(f.name.as_str(), *t))
        c.report("TW206", c.name_of(f), rule_message("TW206", {f.name.as_str(), *t}));
    }
    const Arguments& a = *f.args;
    std::vector<const Arg*> checked(a.posonlyargs.begin(), a.posonlyargs.end());
    checked.insert(checked.end(), a.args.begin(), a.args.end());
    if (has_implicit_first(f, fact.in_class, checked.size())) checked.erase(checked.begin());
    checked.insert(checked.end(), a.kwonlyargs.begin(), a.kwonlyargs.end());
    for (const Arg* p : checked) {
      if (!p->annotation) continue;
      std::optional<std::string_view> t = annotated_dtype(c, *p->annotation);
      if (t && !has_suffix(p->arg.as_str(), *t))
        c.report("TW207", c.at(p->loc), rule_message("TW207", {p->arg.as_str(), *t}));
    }
  }
}

}  // namespace tw::rules
