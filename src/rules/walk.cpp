/*
 * Answers shape questions about syntax-tree nodes for the rules and keeps no state: each function
 * inspects a node through dyn<> and returns false, null or empty when the shape does not match.
 * dotted_name feeds the decorator helpers, type_base feeds the type check, and str_constant feeds
 * the string comparisons.
 */
#include "rules/walk.h"

#include <algorithm>

#include "text/unicode.h"

namespace tw::rules {

using namespace tree;

std::string quoted(std::string_view text) {
  std::string out;
  // Two extra bytes hold the quotes; text is copied as is, so quoted("x") gives 'x' with no
  // escaping.
  out.reserve(text.size() + 2);
  out += '\'';
  out.append(text);
  out += '\'';
  return out;
}

bool is_dunder(std::string_view name) {
  // The length bound makes "__x__" the shortest match and rejects "__", "___" and "____", where
  // the prefix and suffix overlap.
  return name.size() >= 5 && name.starts_with("__") && name.ends_with("__");
}

bool is_name(const Expr* e, std::string_view id) {
  const auto* n = e ? e->dyn<Name>() : nullptr;
  return n && n->id.as_str() == id;
}

bool is_main_block(const Stmt& s) {
  const auto* branch = s.dyn<If>();
  if (!branch) return false;
  const auto* test = branch->test->dyn<Compare>();
  if (!test || test->ops.size() != 1 || test->ops[0] != CmpOperator::Eq) return false;
  const Expr* operands[] = {test->left, test->comparators[0]};
  // Counting both kinds lets the operands come in either order: "__main__" == __name__ passes,
  // while two names or two constants fail the count check.
  int names = 0, constants = 0;
  bool name_ok = false, constant_ok = false;
  for (const Expr* e : operands) {
    if (e->is<Name>()) {
      ++names;
      name_ok = is_name(e, "__name__");
    } else if (e->is<ConstantExpr>()) {
      ++constants;
      constant_ok = is_str_constant(*e, "__main__");
    }
  }
  return names == 1 && constants == 1 && name_ok && constant_ok;
}

bool is_type_checking_block(const Stmt& s) {
  const auto* branch = s.dyn<If>();
  if (!branch) return false;
  if (is_name(branch->test, "TYPE_CHECKING")) return true;
  const auto* attr = branch->test->dyn<Attribute>();
  // Only the bare name and the attribute on the name typing match; an aliased module such as
  // t.TYPE_CHECKING does not.
  return attr && attr->attr.as_str() == "TYPE_CHECKING" && is_name(attr->value, "typing");
}

namespace {

// "a.b.c" for a chain of attributes ending in a name, else empty.
std::string dotted_name(const Expr* e) {
  std::vector<std::string_view> parts;
  // Attributes are peeled outermost first, so for a.b.c the parts gather c, then b, and are
  // appended in reverse after the base a.
  while (const auto* attr = e->dyn<Attribute>()) {
    parts.push_back(attr->attr.as_str());
    e = attr->value;
  }
  const auto* name = e->dyn<Name>();
  if (!name) return {};
  std::string out(name->id.as_str());
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    out += '.';
    out += *it;
  }
  return out;
}

// Removes one subscript, then any chain of attributes.
const Expr* type_base(const Expr& e) {
  const Expr* x = &e;
  // Only one subscript is removed: typing.List[int] reduces to the Name typing, but a[b][c] stops
  // at the Subscript a[b].
  if (const auto* sub = x->dyn<Subscript>()) x = sub->value;
  while (const auto* attr = x->dyn<Attribute>()) x = attr->value;
  return x;
}

}  // namespace

std::vector<std::string> decorator_names(const Array<Expr*>& decorators) {
  std::vector<std::string> names;
  names.reserve(decorators.size());
  for (const Expr* d : decorators) {
    // A call decorator such as @app.route("/") is named by its callee, app.route; entries stay
    // aligned with decorators, empty where there is no dotted name.
    if (const auto* call = d->dyn<Call>()) d = call->func;
    names.push_back(dotted_name(d));
  }
  return names;
}

bool has_decorator(const Array<Expr*>& decorators, std::initializer_list<std::string_view> wanted) {
  for (const std::string& name : decorator_names(decorators))
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) return true;
  return false;
}

bool is_immutable_literal(const Expr& e) {
  if (const auto* tuple = e.dyn<Tuple>())
    return std::all_of(tuple->elts.begin(), tuple->elts.end(), [](const Expr* x) { return is_immutable_literal(*x); });
  if (const auto* c = e.dyn<ConstantExpr>()) return !c->value.is(ConstantKind::Ellipsis);
  if (const auto* u = e.dyn<UnaryOp>()) {
    // Only a unary + or - on a numeric constant qualifies, so -1 passes but -(-1) does not.
    if (u->op != UnaryOperator::UAdd && u->op != UnaryOperator::USub) return false;
    const auto* c = u->operand->dyn<ConstantExpr>();
    return c && (c->value.is(ConstantKind::Int) || c->value.is(ConstantKind::Float) ||
                 c->value.is(ConstantKind::Complex));
  }
  return false;
}

bool is_type_expression(const Expr& e) {
  if (const auto* bin = e.dyn<BinOp>(); bin && bin->op == Operator::BitOr)
    return is_type_expression(*bin->left) && is_type_expression(*bin->right);
  if (type_base(e)->is<Name>()) return true;
  const auto* c = e.dyn<ConstantExpr>();
  return c && c->value.is(ConstantKind::None);
}

std::optional<std::string> str_constant(const Expr& e) {
  const auto* c = e.dyn<ConstantExpr>();
  if (!c || !c->value.is(ConstantKind::Str)) return std::nullopt;
  std::string out;
  std::u32string_view points = c->value.as_str();
  out.reserve(points.size());
  for (char32_t p : points) {
    // ASCII code points take one byte each; others go through append_utf8, and surrogates, which
    // UTF-8 cannot encode, become U+FFFD.
    if (p < 0x80) {
      out += static_cast<char>(p);
    } else {
      text::append_utf8(out, (p >= 0xD800 && p <= 0xDFFF) ? char32_t{0xFFFD} : p);
    }
  }
  return out;
}

bool is_str_constant(const Expr& e, std::string_view text) {
  const auto* c = e.dyn<ConstantExpr>();
  if (!c || !c->value.is(ConstantKind::Str)) return false;
  std::u32string_view points = c->value.as_str();
  // Each code point becomes at least one UTF-8 byte, so more code points than text bytes can never
  // match; this skips the conversion for long strings.
  if (points.size() > text.size()) return false;
  std::optional<std::string> value = str_constant(e);
  return *value == text;
}

std::string_view alias_binding(const Alias& alias) {
  if (alias.asname) return alias.asname->as_str();
  std::string_view name = alias.name.as_str();
  // import a.b.c binds a; a name with no dot, where find gives npos, is returned whole.
  return name.substr(0, name.find('.'));
}

std::string_view imported_component(const Alias& alias) {
  std::string_view name = alias.name.as_str();
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

const ConstantExpr* docstring_constant(const Array<Stmt*>& body) {
  if (body.empty()) return nullptr;
  const auto* first = body[0]->dyn<ExprStmt>();
  if (!first) return nullptr;
  const auto* c = first->value->dyn<ConstantExpr>();
  return c && c->value.is(ConstantKind::Str) ? c : nullptr;
}

}  // namespace tw::rules
