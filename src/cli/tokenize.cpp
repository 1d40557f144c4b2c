// twc tokenize: prints the tokens of a file, one per line, or the tokenizer's error.
//
//   twc tokenize [--grammar 3.12|3.13|3.14] [--strict] [--byte-columns] FILE
//
// Default mode is the formatter's (lax, character columns); --strict and
// --byte-columns select the parser's checks and columns. A token line is
//   KIND TEXT START_LINE,START_COL END_LINE,END_COL
// with TEXT as a double-quoted escaped string; an error line is
//   error LINE,COLUMN MESSAGE
// and the exit status is then 1. FILE "-" reads standard input.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/tokenize_common.h"

namespace tw::cli {
namespace {

int run(const std::vector<std::string>& args) {
  TokenizeOptions options;
  std::string file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--grammar" && i + 1 < args.size()) {
      auto g = parse_grammar(args[++i]);
      if (!g) {
        std::fprintf(stderr, "twc tokenize: unknown grammar '%s'\n", args[i].c_str());
        return 2;
      }
      options.grammar = *g;
    } else if (args[i] == "--strict") {
      options.strict = true;
    } else if (args[i] == "--byte-columns") {
      options.byte_columns = true;
    } else if (file.empty()) {
      file = args[i];
    } else {
      file.clear();
      break;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: twc tokenize [--grammar X] [--strict] [--byte-columns] FILE\n");
    return 2;
  }
  std::string text;
  if (!read_input(file, text)) {
    std::fprintf(stderr, "twc tokenize: cannot read %s\n", file.c_str());
    return 2;
  }
  std::string out;
  bool ok = tokenize_to_text(text, options, out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return ok ? 0 : 1;
}

const Command TOKENIZE("tokenize", "tokenize [--grammar X] [--strict] [--byte-columns] FILE", run,
                       "Prints the tokens of FILE ('-': standard input), one per line:\n"
                       "  KIND \"TEXT\" START_LINE,START_COL END_LINE,END_COL\n"
                       "or, where the scan fails, \"error LINE,COLUMN MESSAGE\" after the tokens read.\n"
                       "\n"
                       "  --grammar 3.12|3.13|3.14  the grammar to follow (default 3.12)\n"
                       "  --strict                  the parser's scan (strict) instead of the formatter's\n"
                       "  --byte-columns            columns in UTF-8 bytes instead of characters\n"
                       "\n"
                       "Exit status: 0 scanned, 1 a tokenizer error, 2 a usage error or unreadable input.\n");

}  // namespace
}  // namespace tw::cli
