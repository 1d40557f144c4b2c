#pragma once
// Runs the compatibility lint on a text the way the lint road does (front end with the
// symbol tables kept, the token spans, the SourceFile with its comments) and renders the
// findings as "line:column CODE message" rows, sorted.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "compile/front_end.h"
#include "lint/compat.h"
#include "support/settings.h"

namespace tw::testing {

inline std::vector<std::string> compat_rows(std::string_view text, std::vector<std::string> select,
                                            std::string_view path = "example.py",
                                            Grammar grammar = Grammar::Py313) {
  auto fe = compile::front_end(text, grammar, compile::Stage::Compile,
                               {.comments = true, .symbol_tables = true, .tokens = true});
  if (!fe) return {"refused: " + fe.error().message};
  std::vector<text::CommentRange> comments;
  for (const auto& [start, end] : fe->comments) comments.push_back(text::CommentRange{start, end});
  text::SourceFile source = text::SourceFile::make(text, comments);
  Settings settings;
  settings.select = std::move(select);
  lint::CompatInput input{text, source, *fe->module, fe->tokens, *fe->tables, settings, grammar, path};
  std::vector<lint::CompatFinding> found = lint::compat_findings(input);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::tie(a.line, a.column, a.code, a.message) < std::tie(b.line, b.column, b.code, b.message);
  });
  std::vector<std::string> rows;
  for (const auto& f : found) {
    if (!is_enabled(settings, f.code)) continue;
    if (text::is_suppressed(source.suppressions, f.line, f.code) ||
        (f.alt_line && text::is_suppressed(source.suppressions, f.alt_line, f.code)))
      continue;
    std::string row = std::to_string(f.line) + ":" + std::to_string(f.column) + " " + std::string(f.code) + " " + f.message;
    if (f.alt_line) row += " [also " + std::to_string(f.alt_line) + "]";
    rows.push_back(std::move(row));
  }
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace tw::testing
