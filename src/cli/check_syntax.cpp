// twc check-syntax [--grammar 3.12|3.13|3.14] [--jobs N] PATH...
//
// Compiles every Python file named (directories are searched for *.py) the way
// CPython's compile() would, and prints "path:line:offset: message" for each file that
// does not compile, in path order. Exit status: 0 when all compile, 1 when some do not,
// 2 on a usage error or when a file cannot be read or decoded (said on stderr).
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/command.h"
#include "cli/files.h"
#include "cli/parse_report.h"
#include "support/files.h"
#include "text/encodings.h"
#include "text/source.h"

namespace tw::cli {
namespace {

struct Outcome {
  std::string line;   // the report line, empty when the file compiles
  bool trouble = false;  // unreadable or undecodable: said on stderr
};

Outcome check_file(const std::string& path, Grammar grammar) {
  auto raw = read_named(path);
  if (!raw) return {cannot_read(path, raw.error()), true};
  std::string transcoded;
  text::Declared decoded = text::decode_declared(*raw, transcoded);
  if (!decoded.problem.empty()) return {path + ": " + decoded.problem + ", not checked", true};
  std::optional<ParseFailure> r = compile_text(decoded.text, grammar);
  if (!r) return {};
  if (r->nul) return {path + ": " + r->message, false};
  // Line 0: the compiler lost the position (CPython says line -1, offset 0).
  std::string where = r->line == 0 ? "-1:0" : std::to_string(r->line) + ":" + std::to_string(r->offset);
  return {path + ":" + where + ": " + r->message, false};
}

int usage(const char* why) {
  std::fprintf(stderr, "twc check-syntax: %s\nusage: twc check-syntax [--grammar 3.12|3.13|3.14] [--jobs N] PATH...\n",
               why);
  return 2;
}

int run_check_syntax(const std::vector<std::string>& args) {
  Grammar grammar = configured_grammar();
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::string> files, missing;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--grammar" && i + 1 < args.size()) {
      std::optional<Grammar> g = parse_grammar(args[++i]);
      if (!g) return usage("unknown grammar");
      grammar = *g;
    } else if (args[i] == "--jobs" && i + 1 < args.size()) {
      jobs = static_cast<unsigned>(std::max(1L, std::strtol(args[++i].c_str(), nullptr, 10)));
    } else if (args[i].size() > 1 && args[i][0] == '-') {  // "-" alone is standard input
      return usage("unknown option");
    } else {
      collect_python_files(args[i], files, missing);
    }
  }
  if (files.empty() && missing.empty()) return usage("no paths");

  std::vector<Outcome> outcomes(files.size());
  for_each_item(
      files.size(), jobs, [&](std::size_t i) { outcomes[i] = check_file(files[i], grammar); },
      [&](std::size_t i, const char* what) { outcomes[i] = {files[i] + ": not checked: " + what, true}; });

  bool failed = false, trouble = !missing.empty();
  for (const std::string& m : missing) std::fprintf(stderr, "%s: no such file or directory\n", m.c_str());
  for (const Outcome& o : outcomes) {
    if (o.line.empty()) continue;
    if (o.trouble) {
      trouble = true;
      std::fprintf(stderr, "%s\n", o.line.c_str());
    } else {
      failed = true;
      std::printf("%s\n", o.line.c_str());
    }
  }
  return failed ? 1 : trouble ? 2 : 0;
}

const Command CHECK_SYNTAX{"check-syntax", "check-syntax [--grammar 3.12|3.13|3.14] [--jobs N] PATH...",
                           run_check_syntax,
                           "Compiles every Python file named (folders are searched for *.py; '-' reads\n"
                           "standard input) as CPython's compile() would, and prints\n"
                           "\"path:line:offset: message\" for each file that does not compile, in path order.\n"
                           "\n"
                           "  --grammar 3.12|3.13|3.14  the grammar to follow (default 3.12)\n"
                           "  --jobs N                  worker threads (default: one per processor)\n"
                           "\n"
                           "Exit status: 0 when every file compiles, 1 when some do not, 2 on a usage error\n"
                           "or when a file cannot be read or decoded (said on standard error).\n"};

}  // namespace
}  // namespace tw::cli
