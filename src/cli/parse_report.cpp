#include "cli/parse_report.h"

#include "engine/source.h"
#include "parser/dump.h"

namespace tw::cli {

std::string error_line(std::string_view text, const parser::ParseError& error) {
  std::uint32_t offset = error.offset;
  if (offset == 0) {
    // Characters before the byte column on the error's line, plus one.
    std::size_t start = 0;
    for (std::uint32_t line = 1; line < error.line && start < text.size(); ++start) {
      char c = text[start];
      if (c == '\n' || (c == '\r' && (start + 1 == text.size() || text[start + 1] != '\n'))) ++line;
    }
    std::size_t end = std::min(text.size(), start + error.column);
    offset = static_cast<std::uint32_t>(engine::char_count(text.substr(start, end - start))) + 1;
  }
  return std::to_string(error.line) + ":" + std::to_string(offset) + ": " + error.message;
}

bool parse_report(std::string_view raw, Grammar grammar, std::string& out) {
  auto text = engine::decode_source(raw);
  if (!text) {
    out = "0:0: the file is not UTF-8 source";
    return false;
  }
  auto module = parser::parse(*text, grammar);
  if (!module) {
    out = error_line(*text, module.error());
    if (module.error().too_deep) out += " (declined)";
    return false;
  }
  out = parser::dump_module(**module);
  return true;
}

}  // namespace tw::cli
