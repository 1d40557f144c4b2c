// twc check [--profile P] [--select CODES] [--ignore CODES] [--line-length N]
//           [--function-preferred-lines N] [--function-max-lines N] [--main-max-lines N]
//           [--grammar 3.12|3.13|3.14] [--jobs N] PATH...
//
// The system's own rules (TW) over every Python file named (directories are searched
// for *.py), without Python: the same analysis as check_source, one row per line,
// "path:line:column: CODE message", files in path order. A file that does not compile
// gets the TW001 row with CPython's message and position from our front end.
// CODES is a comma-separated list of code prefixes (the options may repeat); the
// defaults are the host package's: profile "default", select TW, and the limits of
// the rule registry. Exit status: 2 when a file could not be read or checked (said on stderr) or
// on a usage error, else 1 when anything was reported, else 0.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "cli/files.h"
#include "compile/front_end.h"
#include "engine/analysis.h"
#include "support/files.h"
#include "support/registry.h"
#include "text/source.h"

namespace tw::cli {
namespace {

constexpr const char* USAGE =
    "check [--profile P] [--select CODES] [--ignore CODES] [--line-length N] [--function-preferred-lines N] "
    "[--function-max-lines N] [--main-max-lines N] [--grammar 3.12|3.13|3.14] [--jobs N] PATH...";

struct Outcome {
  std::string rows;     // the report lines, each ending in a newline
  std::string trouble;  // said on stderr: the file was not checked
};

std::string format_row(const Row& r) {
  return r.path + ":" + std::to_string(r.line) + ":" + std::to_string(r.column) + ": " + r.code + " " + r.message +
         "\n";
}

// The TW001 row of a file that does not compile, worded and placed as CPython's
// compile() does; a text nested deeper than the front end follows has no such answer.
Outcome refused_row(const std::string& path, std::string_view raw, const Refused& refused, Grammar grammar) {
  std::string_view text = *text::decode_source(raw);
  auto again = compile::front_end(text, grammar, compile::Stage::Compile);
  if (!again && again.error().declined)
    return {{}, path + ": nested deeper than the checker follows, not checked (" + again.error().message + ")"};
  // Where CPython gives no line (the compiler lost it), the host places the row on line 1.
  const std::size_t line = refused.line == 0 ? 1 : refused.line;
  return {format_row(row(path, line, refused.column, "TW001", refused.message)), {}};
}

Outcome check_file(const std::string& path, const Settings& settings, Grammar grammar) {
  auto raw = read_named(path);
  if (!raw) return {{}, cannot_read(path, raw.error())};
  Analysis analysis = engine::analyze(path, *raw, settings, grammar);
  if (const auto* refused = std::get_if<Refused>(&analysis)) return refused_row(path, *raw, *refused, grammar);
  Outcome out;
  for (const Row& r : std::get<Rows>(analysis)) out.rows += format_row(r);
  return out;
}

int usage(const char* why) {
  std::fprintf(stderr, "twc check: %s\nusage: twc %s\n", why, USAGE);
  return 2;
}

void append_codes(std::vector<std::string>& to, const std::string& list) {
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t comma = std::min(list.find(',', start), list.size());
    if (comma > start) to.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
}

std::optional<std::size_t> parse_size(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::strtoull(text.c_str(), nullptr, 10);
}

int run_check(const std::vector<std::string>& args) {
  Settings settings;
  settings.profile = "default";
  const RuleDefaults& limits = rule_defaults();
  settings.line_length = limits.line_length;
  settings.function_preferred_lines = limits.function_preferred_lines;
  settings.function_max_lines = limits.function_max_lines;
  settings.main_max_lines = limits.main_max_lines;
  bool selected = false;
  Grammar grammar = configured_grammar();
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::string> files, missing;
  const std::pair<const char*, std::size_t*> sizes[] = {
      {"--line-length", &settings.line_length},
      {"--function-preferred-lines", &settings.function_preferred_lines},
      {"--function-max-lines", &settings.function_max_lines},
      {"--main-max-lines", &settings.main_max_lines},
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    auto size = std::find_if(std::begin(sizes), std::end(sizes), [&](const auto& s) { return a == s.first; });
    if (size != std::end(sizes) && has_value) {
      std::optional<std::size_t> n = parse_size(args[++i]);
      if (!n) return usage("a limit must be a non-negative integer");
      *size->second = *n;
    } else if (a == "--profile" && has_value) {
      settings.profile = args[++i];
    } else if (a == "--select" && has_value) {
      if (!selected) settings.select.clear();
      selected = true;
      append_codes(settings.select, args[++i]);
    } else if (a == "--ignore" && has_value) {
      append_codes(settings.ignore, args[++i]);
    } else if (a == "--grammar" && has_value) {
      std::optional<Grammar> g = parse_grammar(args[++i]);
      if (!g) return usage("unknown grammar");
      grammar = *g;
    } else if (a == "--jobs" && has_value) {
      std::optional<std::size_t> n = parse_size(args[++i]);
      if (!n) return usage("--jobs takes a non-negative integer");
      jobs = *n == 0 ? jobs : static_cast<unsigned>(std::min<std::size_t>(*n, 1024));
    } else if (a.size() > 1 && a[0] == '-') {  // "-" alone is standard input
      return usage("unknown option");
    } else {
      collect_python_files(a, files, missing);
    }
  }
  if (!selected) settings.select = {"TW"};
  if (files.empty() && missing.empty()) return usage("no paths");

  std::vector<Outcome> outcomes(files.size());
  for_each_item(
      files.size(), jobs, [&](std::size_t i) { outcomes[i] = check_file(files[i], settings, grammar); },
      [&](std::size_t i, const char* what) { outcomes[i] = {{}, files[i] + ": not checked: " + what}; });

  bool reported = false, trouble = !missing.empty();
  for (const std::string& m : missing) std::fprintf(stderr, "%s: no such file or directory\n", m.c_str());
  for (const Outcome& o : outcomes) {
    if (!o.trouble.empty()) {
      trouble = true;
      std::fprintf(stderr, "%s\n", o.trouble.c_str());
    }
    reported = reported || !o.rows.empty();
    std::fputs(o.rows.c_str(), stdout);
  }
  return trouble ? 2 : reported ? 1 : 0;
}

const Command CHECK{"check", USAGE, run_check,
                    "The system's own rules (TW codes) over every Python file named (folders are\n"
                    "searched for *.py; '-' reads standard input), without Python: the analysis of\n"
                    "tidewright check, one row per line, \"path:line:column: CODE message\", files in\n"
                    "path order. A file that does not compile gets the TW001 row with CPython's\n"
                    "message and position. TW000-TW002 are always reported.\n"
                    "\n"
                    "  --profile P                 \"strict\" adds the strict-only naming rules\n"
                    "  --select CODES, --ignore CODES\n"
                    "                              comma-separated code prefixes (may repeat;\n"
                    "                              default select TW)\n"
                    "  --line-length N             TW101's limit\n"
                    "  --function-preferred-lines N, --function-max-lines N, --main-max-lines N\n"
                    "                              the limits of TW501, TW502, TW503\n"
                    "                              (defaults: those of tidewright check)\n"
                    "  --grammar 3.12|3.13|3.14    the grammar to follow (default 3.12)\n"
                    "  --jobs N                    worker threads (default: one per processor)\n"
                    "\n"
                    "Exit status: 0 nothing reported, 1 rows reported, 2 a usage error or a file\n"
                    "that could not be read or checked (said on standard error).\n"};

}  // namespace
}  // namespace tw::cli
