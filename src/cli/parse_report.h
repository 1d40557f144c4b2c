#pragma once
// The parse answer shared by `twc dump` and `twc batch --mode parse`: the canonical
// tree dump of a file, or its syntax error as "line:offset: message" (offset: CPython's
// 1-based character offset).
#include <string>
#include <string_view>

#include "parser/parse.h"
#include "support/grammar.h"

namespace tw::cli {

// Parses the file bytes `raw`; on success `out` is the dump and the result true,
// otherwise `out` is the error line. Runs on the caller's stack (give it a big one).
bool parse_report(std::string_view raw, Grammar grammar, std::string& out);

// "line:offset: message" for a parse error of `text`.
std::string error_line(std::string_view text, const parser::ParseError& error);

}  // namespace tw::cli
