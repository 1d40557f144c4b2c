// twc lint [--select CODES] [--ignore CODES] [--jobs N] [--grammar 3.12|3.13|3.14] PATH...
//
// The lint road of lint_files without Python: every Python file named (directories are
// searched for *.py) is linted on a worker pool and its findings are printed in path
// order as "path:line:column: CODE message". CODES is a comma-separated list of code
// prefixes (the options may be repeated); the default selection is E, F and TC.
// A file that does not compile is said on stderr ("path: does not compile, not
// linted"). Exit status: 1 when anything is reported (or a file does not compile), 0
// when nothing is, 2 on a usage error or a file that could not be read or linted
// (nested deeper than the front end follows, or a fault: said on stderr).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/files.h"
#include "compile/front_end.h"
#include "engine/lint.h"
#include "engine/pool.h"
#include "support/files.h"
#include "text/source.h"

namespace tw::cli {
namespace {

void add_codes(const std::string& list, std::vector<std::string>& out) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string code = list.substr(start, comma - start);
    code.erase(0, code.find_first_not_of(' '));
    code.erase(code.find_last_not_of(' ') + 1);
    if (!code.empty()) out.push_back(code);
    start = comma + 1;
  }
}

int usage(const char* why) {
  std::fprintf(stderr,
               "twc lint: %s\nusage: twc lint [--select CODES] [--ignore CODES] [--jobs N] "
               "[--grammar 3.12|3.13|3.14] PATH...\n",
               why);
  return 2;
}

struct Outcome {
  std::optional<Rows> rows;
  std::string trouble;  // unreadable: said on stderr
};

Outcome lint_one(const std::string& path, const Settings& settings, Grammar grammar) {
  auto raw = read_named(path);
  if (!raw) return {std::nullopt, cannot_read(path, raw.error())};
  Outcome out{engine::lint_file(path, *raw, settings, grammar), {}};
  if (!out.rows) {
    // Refused: a file CPython compiles but that nests deeper than the front end
    // follows is no compile error; say so instead.
    auto text = text::decode_source(*raw);
    if (text && text->find('\0') == std::string_view::npos) {
      auto again = compile::front_end(*text, grammar, compile::Stage::Compile);
      if (!again && again.error().declined)
        out.trouble = path + ": nested deeper than the checker follows, not linted (" + again.error().message + ")";
    }
  }
  return out;
}

int run_lint(const std::vector<std::string>& args) {
  Grammar grammar = configured_grammar();
  std::size_t jobs = 0;
  std::vector<std::string> select, ignore, files, missing;
  bool selected = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    if (a == "--select" && has_value) {
      add_codes(args[++i], select);
      selected = true;
    } else if (a == "--ignore" && has_value) {
      add_codes(args[++i], ignore);
    } else if (a == "--jobs" && has_value) {
      char* end = nullptr;
      long n = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || n < 0) return usage("--jobs needs a number");
      jobs = static_cast<std::size_t>(n);
    } else if (a == "--grammar" && has_value) {
      std::optional<Grammar> g = parse_grammar(args[++i]);
      if (!g) return usage("unknown grammar");
      grammar = *g;
    } else if (a.size() > 1 && a[0] == '-') {  // "-" alone is standard input
      return usage("unknown option");
    } else {
      collect_python_files(a, files, missing);
    }
  }
  if (files.empty() && missing.empty()) return usage("no paths");
  if (!selected) select = {"E", "F", "TC"};
  const Settings settings = engine::lint_settings(select, ignore);

  auto pool = engine::Pool::make(std::min(engine::pool_threads(jobs), std::max<std::size_t>(files.size(), 1)));
  if (!pool) {
    std::fprintf(stderr, "twc lint: cannot start the workers: %s\n", pool.error().c_str());
    return 2;
  }
  std::vector<Outcome> outcomes = (*pool)->map<Outcome>(files.size(), [&](std::size_t i) -> Outcome {
    // One file's failure (even running out of memory) is that file's message.
    try {
      return lint_one(files[i], settings, grammar);
    } catch (const std::bad_alloc&) {
      return {std::nullopt, files[i] + ": not linted: out of memory"};
    } catch (const std::exception& e) {
      return {std::nullopt, files[i] + ": not linted: internal fault: " + e.what()};
    }
  });

  bool reported = false, trouble = !missing.empty();
  for (const std::string& m : missing) std::fprintf(stderr, "%s: no such file or directory\n", m.c_str());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Outcome& o = outcomes[i];
    if (!o.trouble.empty()) {
      trouble = true;
      std::fprintf(stderr, "%s\n", o.trouble.c_str());
    } else if (!o.rows) {
      reported = true;
      std::fprintf(stderr, "%s: does not compile, not linted\n", files[i].c_str());
    } else {
      for (const Row& r : *o.rows) {
        reported = true;
        std::printf("%s:%zu:%zu: %s %s\n", r.path.c_str(), r.line, r.column, r.code.c_str(), r.message.c_str());
      }
    }
  }
  return trouble ? 2 : reported ? 1 : 0;
}

const Command LINT{"lint", "lint [--select CODES] [--ignore CODES] [--jobs N] [--grammar 3.12|3.13|3.14] PATH...",
                   run_lint,
                   "Lints every Python file named (folders are searched for *.py; '-' reads standard\n"
                   "input) as lint_files does, on a worker pool, and prints\n"
                   "\"path:line:column: CODE message\" for each finding, in path order.\n"
                   "\n"
                   "  --select CODES, --ignore CODES\n"
                   "                            comma-separated code prefixes (may repeat; default\n"
                   "                            select E,F,TC)\n"
                   "  --grammar 3.12|3.13|3.14  the grammar to follow (default 3.12)\n"
                   "  --jobs N                  worker threads (default: one per processor)\n"
                   "\n"
                   "Exit status: 0 nothing reported, 1 findings or a file that does not compile,\n"
                   "2 a usage error or a file that could not be read or linted.\n"};

}  // namespace
}  // namespace tw::cli
