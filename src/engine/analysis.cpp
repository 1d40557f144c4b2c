#include "engine/analysis.h"

#include <string>

#include "engine/source.h"

namespace tw::engine {

Analysis analyze(std::string_view path, std::string_view raw, const Settings& settings) {
  auto text = decode_source(raw);
  if (!text) return Rows{row(path, 1, 1, "TW002", std::string(NOT_DECODABLE_MESSAGE))};
  if (text->find('\0') != std::string_view::npos) return Refused{std::string(NUL_MESSAGE), 1, 1};
  return analyze_text(path, *text, settings);
}

// The one place where the front end and the rules join the analysis.
//
// Until the parser, the compile checks and the rules are wired in here, every file is
// declined with Refused: the module then asks the host's compile_error_tuple, which
// reports CPython's own refusal as TW001 or answers None so that the host checks the
// file itself. Declining is always sound; inventing rows never is. The wiring, in
// order:
//   1. parse `text` with comment collection; a syntax error -> Refused with the
//      (message, line, column) of syntax_error_tuple;
//   2. run the compile checks over the module; an error -> Refused with its own
//      message, line and column;
//   3. SourceFile::make(text, comments);
//   4. inside a fault-containing region: the facts, the Context, the rules in table
//      order; a fault there -> the single TW000 row;
//   5. sort_findings, then row() for each finding, in order.
Analysis analyze_text(std::string_view /*path*/, std::string_view /*text*/, const Settings& /*settings*/) {
  return Refused{"the analysis of valid files is not available in this build", 1, 1};
}

}  // namespace tw::engine
