#include "engine/analysis.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "compile/front_end.h"
#include "rules/context.h"
#include "rules/facts.h"
#include "support/grammar.h"
#include "support/registry.h"
#include "text/source.h"

namespace tw::engine {

Analysis analyze(std::string_view path, std::string_view raw, const Settings& settings, Grammar grammar) {
  auto text = decode_source(raw);
  if (!text) return Rows{row(path, 1, 1, "TW002", rule_message("TW002", {}))};
  return analyze_text(path, *text, settings, grammar);
}

// The one place where the front end and the rules join the analysis: parse with
// comment collection, compile-check, build the SourceFile, then run the rules inside a
// fault-containing region, and hand back the sorted rows. A file that does not parse
// or compile is declined with Refused: the module then asks the host's
// compile_error_tuple for CPython's own wording.
Analysis analyze_text(std::string_view path, std::string_view text, const Settings& settings, Grammar grammar) {
  return analyze_text(path, text, settings, grammar, rules::rules());
}

Analysis analyze_text(std::string_view path, std::string_view text, const Settings& settings, Grammar grammar,
                      std::span<const rules::Rule> rule_table, void (*after_facts)()) {
  auto parsed = compile::front_end(text, grammar, compile::Stage::Compile, {.comments = true});
  if (!parsed) {
    compile::Refusal& r = parsed.error();
    if (r.nul) return Refused{std::move(r.message), 1, 1};
    return Refused{std::move(r.message), r.line, r.offset};
  }
  const tree::Module& module = *parsed->module;

  std::vector<CommentRange> comments;
  comments.reserve(parsed->comments.size());
  for (const auto& [start, end] : parsed->comments) comments.push_back(CommentRange{start, end});
  SourceFile source = SourceFile::make(text, comments);

  std::vector<Finding> findings;
  try {
    const rules::Facts facts = rules::build_facts(source, module.body);
    if (after_facts) after_facts();
    rules::Context context(source, module.body, settings, facts);
    for (const rules::Rule& rule : rule_table) rule.run(context);
    findings = std::move(context.findings);
  } catch (...) {
    // A fault in the facts or in one rule must not lose the file: its findings give
    // way to the TW000 row.
    return Rows{row(path, 1, 1, "TW000", rule_message("TW000", {}))};
  }
  sort_findings(findings);
  Rows rows;
  rows.reserve(findings.size());
  for (Finding& f : findings) rows.push_back(row(path, f.line, f.column, f.code, std::move(f.message)));
  return rows;
}

}  // namespace tw::engine
