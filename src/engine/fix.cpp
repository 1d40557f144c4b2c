#include "engine/fix.h"

#include <algorithm>
#include <utility>

#include "compile/front_end.h"
#include "engine/fix_plan.h"
#include "engine/lint.h"
#include "support/registry.h"
#include "text/source.h"
#include "tree/dump.h"

namespace tw::engine {

namespace {

// Enough for a fix that makes another possible (a removed import empties a block whose
// "pass" then stands alone) and far from a loop that never settles.
constexpr int MAX_PASSES = 6;

bool may_fix(std::string_view code, const FixOptions& options) {
  FixKind kind = fix_kind(code);
  if (kind == FixKind::None || (kind == FixKind::Unsafe && !options.unsafe)) return false;
  return has_prefix_in(options.fixable, code) && !has_prefix_in(options.unfixable, code);
}

bool overlaps(const Edit& a, const Edit& b) {
  // Two insertions at one place, or ranges that share a byte, cannot both be made.
  return a.start < b.end && b.start < a.end ? true : (a.start == b.start && (a.start == a.end || b.start == b.end));
}

bool clashes(const FixPlan& plan, const std::vector<const FixPlan*>& taken) {
  for (const FixPlan* other : taken)
    for (const Edit& a : plan.edits)
      for (const Edit& b : other->edits)
        if (overlaps(a, b)) return true;
  return false;
}

std::string edited_text(std::string_view text, const std::vector<const FixPlan*>& plans) {
  std::vector<const Edit*> edits;
  for (const FixPlan* p : plans)
    for (const Edit& e : p->edits) edits.push_back(&e);
  std::sort(edits.begin(), edits.end(), [](const Edit* a, const Edit* b) { return a->start < b->start; });
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const Edit* e : edits) {
    out.append(text.substr(at, e->start - at));
    out.append(e->text);
    at = e->end;
  }
  out.append(text.substr(at));
  return out;
}

// The proof: the edited text compiles under the same grammar, and its tree is the
// input's tree under exactly the tree changes the plans intend.
bool proven(std::string_view edited, const tree::Module& input, const std::vector<const FixPlan*>& plans,
            Grammar grammar) {
  auto parsed = compile::front_end(edited, grammar, compile::Stage::Compile);
  if (!parsed) return false;
  tree::TreeEdits changes;
  for (const FixPlan* p : plans) {
    for (const auto& [from, to] : p->stmts) changes.stmts.emplace(from, to);
    for (const auto& [from, to] : p->exprs) changes.exprs.emplace(from, to);
    for (const auto& [from, to] : p->splits) changes.splits.emplace(from, to);
  }
  return tree::dump_module(*parsed->module, grammar) == tree::dump_module(input.body, grammar, changes);
}

void note(std::vector<FixNote>& to, const FixPlan& plan) {
  for (const Row& r : plan.found) to.push_back(FixNote{r.code, r.line, r.column, r.message});
}

}  // namespace

FixKind fix_kind(std::string_view code) {
  const RuleInfo* rule = find_rule(code);
  if (!rule) return FixKind::None;
  if (rule->fix == "safe") return FixKind::Safe;
  if (rule->fix == "unsafe") return FixKind::Unsafe;
  return FixKind::None;
}

std::optional<FixOutcome> fix_source(std::string_view path, std::string_view text, const Settings& settings,
                                     const FixOptions& options, Grammar grammar) {
  FixOutcome outcome{std::string(text), {}, {}};
  for (int pass = 0; pass < MAX_PASSES; ++pass) {
    const std::string& current = outcome.text;
    auto rows = lint_file(path, current, settings, grammar);
    if (!rows) {
      if (pass == 0) return std::nullopt;
      break;
    }
    std::erase_if(*rows, [&](const Row& r) { return !may_fix(r.code, options); });
    if (rows->empty()) break;
    auto parsed = compile::front_end(current, grammar, compile::Stage::Compile, {.tokens = true});
    if (!parsed) break;
    std::vector<text::CommentRange> comments;
    text::SourceFile source = text::SourceFile::make(current, comments);
    tree::Arena scratch;
    PlanInput input{current, source, parsed->tokens, *parsed->module, scratch, exempt_from_unused_imports(path)};
    std::vector<FixPlan> plans = plan_fixes(input, *rows);

    std::vector<const FixPlan*> taken;
    for (const FixPlan& p : plans)
      if (!clashes(p, taken)) taken.push_back(&p);
    if (taken.empty()) break;

    std::vector<FixNote> refused;
    std::string edited = edited_text(current, taken);
    if (!proven(edited, *parsed->module, taken, grammar)) {
      // One of them is at fault: each is proven on its own, the proven ones together.
      std::vector<const FixPlan*> good;
      for (const FixPlan* p : taken) {
        if (std::vector<const FixPlan*> one{p}; proven(edited_text(current, one), *parsed->module, one, grammar))
          good.push_back(p);
        else
          note(refused, *p);
      }
      while (!good.empty()) {
        edited = edited_text(current, good);
        if (proven(edited, *parsed->module, good, grammar)) break;
        good.pop_back();  // retried next pass
      }
      taken = std::move(good);
    }
    outcome.refused = std::move(refused);
    if (taken.empty()) break;
    for (const FixPlan* p : taken) note(outcome.fixed, *p);
    outcome.text = std::move(edited);
  }
  return outcome;
}

}  // namespace tw::engine
