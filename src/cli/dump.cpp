// twc dump [--grammar 3.X] FILE: the canonical tree dump of a Python file, or the
// syntax error CPython would report, as "line:offset: message".
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "cli/command.h"
#include "cli/parse_report.h"
#include "cli/tokenize_common.h"
#include "text/source.h"

namespace tw::cli {

namespace {

int run_dump(const std::vector<std::string>& args) {
  Grammar grammar = configured_grammar();
  std::string path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--grammar" && i + 1 < args.size()) {
      auto g = parse_grammar(args[++i]);
      if (!g) {
        std::fprintf(stderr, "twc dump: unknown grammar '%s'\n", args[i].c_str());
        return 2;
      }
      grammar = *g;
    } else if (path.empty()) {
      path = args[i];
    } else {
      std::fprintf(stderr, "usage: twc dump [--grammar 3.X] FILE\n");
      return 2;
    }
  }
  if (path.empty()) {
    std::fprintf(stderr, "usage: twc dump [--grammar 3.X] FILE\n");
    return 2;
  }
  std::string raw;
  if (!read_input(path, raw)) {
    std::fprintf(stderr, "twc dump: cannot read %s\n", path.c_str());
    return 2;
  }
  auto text = text::decode_source(raw);
  if (!text) {
    std::fprintf(stderr, "twc dump: %s is not UTF-8 Python source\n", path.c_str());
    return 2;
  }
  auto dump = parse_text(*text, grammar);
  if (!dump) {
    const ParseFailure& f = dump.error();
    std::printf("%u:%u: %s%s\n", f.line, f.offset, f.message.c_str(), f.declined ? " (declined)" : "");
    return 1;
  }
  std::fwrite(dump->data(), 1, dump->size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

const Command DUMP("dump", "dump [--grammar 3.X] FILE   tree dump, or line:offset: message", run_dump,
                   "Prints the syntax tree of FILE ('-': standard input) as CPython's\n"
                   "ast.dump(tree) would (3.13 and later: show_empty=True), or, when it does not parse,\n"
                   "\"line:offset: message\" as CPython's SyntaxError says it.\n"
                   "\n"
                   "  --grammar 3.12|3.13|3.14  the grammar to follow (default 3.12)\n"
                   "\n"
                   "Exit status: 0 parsed, 1 a syntax error, 2 a usage error or unreadable input.\n");

}  // namespace

}  // namespace tw::cli
