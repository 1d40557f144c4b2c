// twc format: the formatter over files, folders and standard input (see HELP below).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/files.h"
#include "engine/format_road.h"
#include "format/format.h"
#include "support/stack.h"
#include "text/source.h"

namespace tw::cli {
namespace {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The edit script between two line lists (Myers' greedy shortest edit): for each step,
// 0 = keep, 1 = delete a line of `a`, 2 = insert a line of `b`. Differences of more
// than `limit` edits give one replacement of everything between the common ends.
std::vector<int> edit_script(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                             std::size_t limit = 4000) {
  const auto n = static_cast<std::ptrdiff_t>(a.size()), m = static_cast<std::ptrdiff_t>(b.size());
  std::ptrdiff_t head = 0;
  while (head < n && head < m && a[head] == b[head]) ++head;
  std::ptrdiff_t tail = 0;
  while (tail < n - head && tail < m - head && a[n - 1 - tail] == b[m - 1 - tail]) ++tail;
  const std::ptrdiff_t an = n - head - tail, bn = m - head - tail;
  std::vector<int> middle;
  const std::ptrdiff_t max = an + bn;
  std::vector<std::vector<std::ptrdiff_t>> trace;
  std::vector<std::ptrdiff_t> v(2 * max + 3, 0);
  const std::ptrdiff_t off = max + 1;
  bool found = max == 0;
  for (std::ptrdiff_t d = 0; !found && d <= max && static_cast<std::size_t>(d) <= limit; ++d) {
    trace.push_back(v);
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      std::ptrdiff_t x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1] : v[off + k - 1] + 1;
      std::ptrdiff_t y = x - k;
      while (x < an && y < bn && a[head + x] == b[head + y]) ++x, ++y;
      v[off + k] = x;
      if (x >= an && y >= bn) {
        found = true;
        break;
      }
    }
  }
  if (!found) {
    middle.assign(static_cast<std::size_t>(an), 1);
    middle.insert(middle.end(), static_cast<std::size_t>(bn), 2);
  } else if (max > 0) {
    std::ptrdiff_t x = an, y = bn;
    for (std::ptrdiff_t d = static_cast<std::ptrdiff_t>(trace.size()) - 1; d >= 0; --d) {
      const auto& vd = trace[static_cast<std::size_t>(d)];
      const std::ptrdiff_t k = x - y;
      const bool down = k == -d || (k != d && vd[off + k - 1] < vd[off + k + 1]);
      const std::ptrdiff_t pk = down ? k + 1 : k - 1;
      const std::ptrdiff_t px = d == 0 ? 0 : vd[off + pk], py = px - pk;
      while (x > px && y > py) {
        middle.push_back(0);
        --x, --y;
      }
      if (d > 0) middle.push_back(down ? 2 : 1);
      x = px, y = py;
    }
    while (x > 0 && y > 0) middle.push_back(0), --x, --y;
    std::reverse(middle.begin(), middle.end());
  }
  std::vector<int> script(static_cast<std::size_t>(head), 0);
  script.insert(script.end(), middle.begin(), middle.end());
  script.insert(script.end(), static_cast<std::size_t>(tail), 0);
  return script;
}

// A unified diff with three lines of context.
std::string unified_diff(const std::string& path, std::string_view before, std::string_view after) {
  const auto a = split_lines(before), b = split_lines(after);
  const std::vector<int> script = edit_script(a, b);
  std::string out = "--- " + path + "\n+++ " + path + "\n";
  constexpr std::size_t CONTEXT = 3;
  std::size_t i = 0;
  while (i < script.size()) {
    if (script[i] == 0) {
      ++i;
      continue;
    }
    // A hunk: from CONTEXT keeps before the first edit to CONTEXT keeps after the last
    // edit that is not followed by more than 2 * CONTEXT keeps.
    std::size_t start = i >= CONTEXT ? i - CONTEXT : 0;
    std::size_t end = i;
    for (std::size_t keeps = 0; end < script.size(); ++end) {
      keeps = script[end] == 0 ? keeps + 1 : 0;
      if (keeps > 2 * CONTEXT) break;
    }
    std::size_t last_edit = end;
    while (last_edit > i && script[last_edit - 1] == 0) --last_edit;
    end = std::min(script.size(), last_edit + CONTEXT);
    std::size_t ai = 0, bi = 0;
    for (std::size_t s = 0; s < start; ++s) ai += script[s] != 2, bi += script[s] != 1;
    std::size_t an = 0, bn = 0;
    std::string body;
    for (std::size_t s = start; s < end; ++s) {
      std::string_view line = script[s] == 2 ? b[bi + bn] : a[ai + an];
      body += script[s] == 0 ? ' ' : script[s] == 1 ? '-' : '+';
      body.append(line);
      if (line.empty() || line.back() != '\n') body += "\n\\ No newline at end of file\n";
      an += script[s] != 2;
      bn += script[s] != 1;
    }
    out += "@@ -" + std::to_string(an ? ai + 1 : ai) + "," + std::to_string(an) + " +" +
           std::to_string(bn ? bi + 1 : bi) + "," + std::to_string(bn) + " @@\n" + body;
    i = end;
  }
  return out;
}

constexpr const char* USAGE =
    "format [--check] [--diff] [--width N] [--hug] [--grammar 3.12|3.13|3.14] [--stdin-filename NAME] PATH...";

constexpr const char* HELP =
    "Formats Python files (.py, .pyi) and the Python code cells of notebooks (.ipynb): token\n"
    "spacing, and with --width also wrapping at brackets. Every result is proven to be the same\n"
    "program before it is used. Folders are searched for *.py and *.ipynb files (Jupyter's\n"
    ".ipynb_checkpoints skipped).\n"
    "\n"
    "options:\n"
    "  --check                write nothing; name the files that would change on stdout\n"
    "  --diff                 write nothing; print a unified diff of each change on stdout\n"
    "  --width N              wrap lines longer than N characters at brackets (N from 40 to 200)\n"
    "  --hug                  keep a sole bracketed argument hugging its call's brackets\n"
    "  --grammar VERSION      the Python grammar the files are read with (default 3.12)\n"
    "  --stdin-filename NAME  the name standard input stands for in messages (NAME.ipynb: a notebook)\n"
    "\n"
    "Files are rewritten in place and named on stderr (--check and --diff together: the diff).\n"
    "A file that stays as it is for a reason (no proven result, a notebook cell that cannot be\n"
    "formatted, a notebook of another language) is said on stderr as\n"
    "\"path: not formatted: message\".\n"
    "\n"
    "PATH '-' reads standard input, as editors call formatters: stdout receives the formatted\n"
    "text, or the input byte for byte whenever it stays as it is; input that does not compile\n"
    "(or a notebook that is no JSON) gives nothing on stdout and its error on stderr.\n"
    "\n"
    "exit status: 0 every file formatted or left as it is; 1 --check or --diff found a file\n"
    "that would change; 2 a usage error, or a file that could not be read, does not compile,\n"
    "is not UTF-8 or could not be written (the other files are still formatted).\n";

int usage(const char* why) {
  std::fprintf(stderr, "twc format: %s\nusage: twc %s\n", why, USAGE);
  return 2;
}

void write_out(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

int run_format(const std::vector<std::string>& args) {
  Grammar grammar = configured_grammar();
  std::optional<std::size_t> width;
  bool check = false, diff = false, hug = false;
  std::string stdin_name = "-";
  std::vector<std::string> files, missing;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--check") {
      check = true;
    } else if (args[i] == "--diff") {
      diff = true;
    } else if (args[i] == "--hug") {
      hug = true;
    } else if (args[i] == "--width" && i + 1 < args.size()) {
      char* end = nullptr;
      const unsigned long long w = std::strtoull(args[++i].c_str(), &end, 10);
      if (args[i].empty() || *end || args[i][0] == '-' || w < format::MIN_WIDTH || w > format::MAX_WIDTH)
        return usage("--width takes a whole number from 40 to 200");
      width = static_cast<std::size_t>(w);
    } else if (args[i] == "--grammar" && i + 1 < args.size()) {
      std::optional<Grammar> g = parse_grammar(args[++i]);
      if (!g) return usage("unknown grammar");
      grammar = *g;
    } else if (args[i] == "--stdin-filename" && i + 1 < args.size()) {
      stdin_name = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-') {  // "-" alone is standard input
      return usage(("unknown option '" + args[i] + "'").c_str());
    } else {
      collect_python_files(args[i], files, missing, /*notebooks=*/true);
    }
  }
  if (files.empty() && missing.empty()) return usage("no paths");
  if (std::count(files.begin(), files.end(), "-") > 1) return usage("'-' (standard input) may be given once");

  bool changed = false, trouble = !missing.empty();
  for (const std::string& m : missing) std::fprintf(stderr, "%s: no such file or directory\n", m.c_str());
  run_with_stack([&] {
    for (const std::string& path : files) {
      const bool piped = path == "-";
      const std::string name = piped ? stdin_name : path;
      // Standard input, formatted for an editor: whatever stays as it is goes back.
      const bool echo = piped && !check && !diff;
      auto raw = read_named(path);
      if (!raw) {
        std::fprintf(stderr, "%s: cannot be read\n", name.c_str());
        trouble = true;
        continue;
      }
      const bool notebook = name.ends_with(".ipynb");
      // A notebook is JSON: UTF-8 as it stands (a byte-order mark is no JSON).
      std::optional<std::string_view> text = notebook ? (text::is_valid_utf8(*raw) ? std::optional<std::string_view>(*raw)
                                                                          : std::nullopt)
                                                      : text::decode_source(*raw);
      if (!text) {
        std::fprintf(stderr, "%s: not UTF-8 or declares another encoding, not formatted\n", name.c_str());
        trouble = true;
        continue;
      }
      auto formatted = engine::format_road(*text, name, width, hug, notebook, grammar);
      if (!formatted) {
        const auto& e = formatted.error();
        if (e.line != 0)
          std::fprintf(stderr, "%s:%u: not formatted: %s\n", name.c_str(), e.line, e.message.c_str());
        else
          std::fprintf(stderr, "%s: not formatted: %s\n", name.c_str(), e.message.c_str());
        if (e.unusable) {
          trouble = true;
        } else if (echo) {
          write_out(*raw);
        }
        continue;
      }
      // A byte-order mark before the text stays.
      const std::string_view prefix = std::string_view(*raw).substr(0, static_cast<std::size_t>(text->data() - raw->data()));
      if (*formatted == *text) {
        if (echo) write_out(*raw);
        continue;
      }
      changed = true;
      if (diff) {
        write_out(unified_diff(name, *text, *formatted));
      } else if (check) {
        std::printf("%s: would reformat\n", name.c_str());
      } else if (piped) {
        write_out(prefix);
        write_out(*formatted);
      } else {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << prefix << *formatted;
        if (!out.flush()) {
          std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
          trouble = true;
          continue;
        }
        std::fprintf(stderr, "%s: reformatted\n", path.c_str());
      }
    }
  });
  std::fflush(stdout);
  if (trouble) return 2;
  return (check || diff) && changed ? 1 : 0;
}

const Command FORMAT{"format", USAGE, run_format, HELP};

}  // namespace
}  // namespace tw::cli
