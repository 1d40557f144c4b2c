#include "engine/lint.h"

#include <algorithm>
#include <utility>

#include "compile/front_end.h"
#include "engine/analysis.h"
#include "lint/compat.h"
#include "lint/correctness.h"
#include "lint/lexical.h"
#include "support/registry.h"
#include "text/source.h"

namespace tw::engine {

namespace {


// Wanted by the selection alone (the profile rules of is_enabled do not concern it).
bool wanted(const Settings& settings, std::string_view code) {
  return has_prefix_in(settings.select, code) && !has_prefix_in(settings.ignore, code);
}

// Some selected code starts with `letter` (an empty entry selects everything).
bool family_selected(const Settings& settings, char letter) {
  return std::any_of(settings.select.begin(), settings.select.end(),
                     [&](const std::string& s) { return s.empty() || s[0] == letter; });
}

// F401 and TC202 are one fault, an import nothing uses, seen by the pyflakes-compatible
// scope checker and by the lexical binding analysis. Where F401 is enabled and finds the
// import, TC202 is not reported again; a "# noqa: F401" (the comment projects already
// carry) silences TC202 on its line too.
constexpr std::string_view UNUSED_IMPORT = "F401";
constexpr std::string_view UNREAD_IMPORT = "TC202";

struct Filter {
  const Settings& settings;
  const SourceFile& source;
  std::vector<Finding>& kept;
  std::vector<std::pair<std::size_t, std::size_t>> unused_imports{};  // F401 places, suppressed or not

  void add(std::string_view code, std::size_t line, std::size_t column, std::string message,
           std::size_t alt_line = 0) {
    if (!is_enabled(settings, code)) return;
    if (code == UNUSED_IMPORT) unused_imports.emplace_back(line, column);
    if (is_suppressed(source.suppressions, line, code)) return;
    if (alt_line != 0 && is_suppressed(source.suppressions, alt_line, code)) return;
    if (code == UNREAD_IMPORT && is_suppressed(source.suppressions, line, UNUSED_IMPORT)) return;
    kept.push_back(Finding{std::move(message), code, line, column});
  }

  // Drops the TC202 findings of imports F401 found.
  void merge_unused_imports() {
    if (unused_imports.empty()) return;
    std::sort(unused_imports.begin(), unused_imports.end());
    std::erase_if(kept, [&](const Finding& f) {
      return f.code == UNREAD_IMPORT &&
             std::binary_search(unused_imports.begin(), unused_imports.end(), std::make_pair(f.line, f.column));
    });
  }
};

}  // namespace

Settings lint_settings(std::vector<std::string> select, std::vector<std::string> ignore) {
  Settings s;
  s.profile = "standard";
  s.select = std::move(select);
  s.ignore = std::move(ignore);
  s.line_length = 79;
  s.function_preferred_lines = 40;
  s.function_max_lines = 50;
  s.main_max_lines = 100;
  return s;
}

bool exempt_from_unused_imports(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last == "__init__.py") return true;
  std::size_t dot = last.rfind('.');
  return dot != std::string_view::npos && dot > 0 && last.substr(dot + 1) == "pyi";
}

std::optional<Rows> lint_file(std::string_view path, std::string_view raw, const Settings& settings, Grammar grammar,
                              PhaseClock* clock) {
  auto text = decode_source(raw);
  if (!text) return Rows{row(path, 1, 1, "TW002", rule_message("TW002", {}))};
  const auto& token_checks = token_codes();
  bool tokens = std::any_of(token_checks.begin(), token_checks.end(),
                            [&](std::string_view code) { return wanted(settings, code); });
  auto parsed = compile::front_end(*text, grammar, compile::Stage::Compile,
                                   {.comments = true, .symbol_tables = true, .tokens = tokens});
  mark(clock, "front end");
  if (!parsed) return std::nullopt;  // a NUL character, a syntax or a compile error
  const tree::Module& module = *parsed->module;
  const compile::SymbolTables& tables = *parsed->tables;

  std::vector<CommentRange> comments;
  comments.reserve(parsed->comments.size());
  for (const auto& [start, end] : parsed->comments) comments.push_back(CommentRange{start, end});
  SourceFile source = SourceFile::make(*text, comments);
  mark(clock, "source");

  std::vector<Finding> findings;
  Filter keep{settings, source, findings};

  // The lexical report, made once: TC201 and TC202 come from it and E721 reads it.
  bool unbound = is_enabled(settings, "TC201");
  bool unread = is_enabled(settings, "TC202") && !exempt_from_unused_imports(path);
  std::optional<lint::LexicalReport> report;
  if (unbound || unread) {
    report = lint::analyze_with(module.body, source, comments, tables, /*keep_going=*/false, /*findings_only=*/true);
    if (unbound)
      for (const lint::Read& r : report->reads)
        if (r.status == lint::ReadStatus::Unresolved && !r.in_annotation)
          keep.add("TC201", r.line, r.column, rule_message("TC201", {r.name.as_str()}));
    if (unread)
      for (const lint::ImportRecord& i : report->imports)
        if (!i.read && !i.kept) keep.add("TC202", i.line, i.column, rule_message("TC202", {i.name.as_str()}));
    mark(clock, "lexical");
  }

  // The correctness checks' per-node family shares the compatibility lint's walk when
  // that runs.
  lint::CorrectnessFindings correctness;
  if (family_selected(settings, 'F') || family_selected(settings, 'E') || family_selected(settings, 'W')) {
    lint::CompatInput input{*text, source, module, parsed->tokens, tables, settings, grammar, path,
                            report ? &*report : nullptr, clock, &correctness};
    for (lint::CompatFinding& f : lint::compat_findings(input))
      keep.add(f.code, f.line, f.column, std::move(f.message), f.alt_line);
    lint::check_statement_list(module.body, correctness);
    mark(clock, "compat filter");
  } else {
    correctness = lint::correctness_findings(module);
  }

  for (lint::CorrectnessFinding& f : correctness) {
    Position at = source.position(f.loc.line, f.loc.col);
    keep.add(f.code, at.line, at.column, std::move(f.message));
  }
  mark(clock, "correctness");

  keep.merge_unused_imports();
  sort_findings(findings);
  findings.erase(std::unique(findings.begin(), findings.end()), findings.end());
  Rows rows;
  rows.reserve(findings.size());
  for (Finding& f : findings) rows.push_back(row(path, f.line, f.column, f.code, std::move(f.message)));
  mark(clock, "rows");
  return rows;
}

}  // namespace tw::engine
