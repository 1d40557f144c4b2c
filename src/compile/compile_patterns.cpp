// The code-generator checks of match statements: unreachable cases, duplicate and
// inconsistent captures, and the literal keys of mapping patterns.
#include <algorithm>
#include <cmath>

#include "compile/compile_codegen.h"
#include "compile/pattern_keys.h"

namespace tw::compile {

bool Codegen::match(const Match& n) {
  if (!expr(*n.subject)) return false;
  std::size_t count = n.cases.size();
  const Pattern* last = count ? n.cases[count - 1]->pattern : nullptr;
  bool trailing_wildcard = count >= 2 && last->is<MatchAs>() && !last->as<MatchAs>().pattern &&
                           !last->as<MatchAs>().name;
  for (std::size_t i = 0; i < count; ++i) {
    const MatchCase& c = *n.cases[i];
    if (!(trailing_wildcard && i + 1 == count)) {
      std::vector<SmallStr> captured;
      if (!pattern(*c.pattern, c.guard != nullptr || i + 1 == count, captured)) return false;
    }
    if (!opt(c.guard) || !statements(c.body)) return false;
  }
  return true;
}

bool Codegen::store_name(const SmallStr& name, const Loc& loc, std::vector<SmallStr>& captured) {
  if (!forbidden(name, ExprContext::Store, loc)) return false;
  if (std::find(captured.begin(), captured.end(), name) != captured.end())
    return fail(fill("multiple assignments to name '{}' in pattern", {name.as_str()}), loc);
  captured.push_back(name);
  return true;
}

bool Codegen::pattern(const Pattern& p, bool allow_irrefutable, std::vector<SmallStr>& captured) {
  switch (p.kind) {
    case PatternKind::MatchValue: {
      const Expr& value = *p.as<MatchValue>().value;
      if (!value.is<Attribute>() && !fold_pattern_constant(value, g_))
        return fail("patterns may only match literals and attribute lookups", p.loc);
      return true;
    }
    case PatternKind::MatchSingleton:
      return true;
    case PatternKind::MatchSequence: {
      const auto& n = p.as<MatchSequence>();
      std::size_t stars = 0;
      for (const Pattern* x : n.patterns) stars += x->is<MatchStar>();
      if (stars >= 2) return fail("multiple starred names in sequence pattern", p.loc);
      for (const Pattern* x : n.patterns)
        if (!pattern(*x, true, captured)) return false;
      return true;
    }
    case PatternKind::MatchMapping:
      return match_mapping(p.as<MatchMapping>(), captured);
    case PatternKind::MatchClass:
      return match_class(p.as<MatchClass>(), captured);
    case PatternKind::MatchStar: {
      const auto& n = p.as<MatchStar>();
      return !n.name || store_name(*n.name, p.loc, captured);
    }
    case PatternKind::MatchAs: {
      const auto& n = p.as<MatchAs>();
      if (n.pattern) {
        if (!pattern(*n.pattern, allow_irrefutable, captured)) return false;
      } else if (!allow_irrefutable) {
        if (!n.name) return fail("wildcard makes remaining patterns unreachable", p.loc);
        return fail(fill("name capture '{}' makes remaining patterns unreachable", {n.name->as_str()}), p.loc);
      }
      return !n.name || store_name(*n.name, p.loc, captured);
    }
    case PatternKind::MatchOr:
      return match_or(p.as<MatchOr>(), allow_irrefutable, captured);
  }
  return true;
}

bool Codegen::match_mapping(const MatchMapping& n, std::vector<SmallStr>& captured) {
  std::vector<PatternConstant> seen;
  for (const Expr* key : n.keys) {
    if (key->is<Attribute>()) continue;
    std::optional<PatternConstant> value = fold_pattern_constant(*key, g_);
    if (!value) return fail("mapping pattern keys may only match literals and attribute lookups", n.loc);
    for (const PatternConstant& earlier : seen)
      if (earlier == *value)
        return fail(fill("mapping pattern checks duplicate key ({})", {value->repr(g_)}), n.loc);
    seen.push_back(std::move(*value));
  }
  for (const Pattern* x : n.patterns)
    if (!pattern(*x, true, captured)) return false;
  return !n.rest || store_name(*n.rest, n.loc, captured);
}

bool Codegen::match_class(const MatchClass& n, std::vector<SmallStr>& captured) {
  for (std::uint32_t i = 0; i < n.kwd_attrs.size(); ++i) {
    const SmallStr& attr = n.kwd_attrs[i];
    if (!forbidden(attr, ExprContext::Store, n.kwd_patterns[i]->loc)) return false;
    for (std::uint32_t j = i + 1; j < n.kwd_attrs.size(); ++j)
      if (n.kwd_attrs[j] == attr)
        return fail(fill("attribute name repeated in class pattern: {}", {attr.as_str()}), n.kwd_patterns[j]->loc);
  }
  for (const Pattern* x : n.patterns)
    if (!pattern(*x, true, captured)) return false;
  for (const Pattern* x : n.kwd_patterns)
    if (!pattern(*x, true, captured)) return false;
  return true;
}

// Every alternative must bind the same names (in any order); they join the captures
// of the enclosing pattern once all alternatives are checked.
bool Codegen::match_or(const MatchOr& n, bool allow_irrefutable, std::vector<SmallStr>& captured) {
  std::vector<SmallStr> control, control_sorted;
  std::uint32_t count = n.patterns.size();
  for (std::uint32_t k = 0; k < count; ++k) {
    std::vector<SmallStr> names;
    if (!pattern(*n.patterns[k], allow_irrefutable && k + 1 == count, names)) return false;
    std::vector<SmallStr> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    if (k == 0) {
      control = std::move(names);
      control_sorted = std::move(sorted);
    } else if (sorted != control_sorted) {
      return fail("alternative patterns bind different names", n.loc);
    }
  }
  for (const SmallStr& name : control) {
    if (std::find(captured.begin(), captured.end(), name) != captured.end())
      return fail(fill("multiple assignments to name '{}' in pattern", {name.as_str()}), n.loc);
    captured.push_back(name);
  }
  return true;
}

}  // namespace tw::compile
