// twc format: the formatter over files, folders and standard input (see HELP below).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/diff.h"
#include "cli/files.h"
#include "cli/interrupt.h"
#include "engine/format_road.h"
#include "format/format.h"
#include "support/files.h"
#include "support/replace_file.h"
#include "support/stack.h"
#include "text/source.h"

namespace tw::cli {
namespace {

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
    "Files are replaced whole (the new text written to a temporary file in the same folder,\n"
    "then renamed over the file: a full disk or an interrupt leaves the old file, never a\n"
    "stump; a symbolic link's target is replaced, a hard link is separated and said) and named\n"
    "on stderr (--check and --diff together: the diff). Ctrl-C stops after the file at hand.\n"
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
    "is not UTF-8 or could not be written (the other files are still formatted); 130 stopped\n"
    "by a signal between two files.\n";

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
  // One file's failure (even running out of memory) is that file's message; the run goes on.
  auto format_one = [&](const std::string& path) {
    const bool piped = path == "-";
    const std::string name = piped ? stdin_name : path;
    // Standard input, formatted for an editor: whatever stays as it is goes back.
    const bool echo = piped && !check && !diff;
    auto raw = read_named(path);
    if (!raw) {
      std::fprintf(stderr, "%s\n", cannot_read(name, raw.error()).c_str());
      trouble = true;
      return;
    }
    const bool notebook = name.ends_with(".ipynb");
    // A notebook is JSON: UTF-8 as it stands (a byte-order mark is no JSON).
    std::optional<std::string_view> text = notebook ? (text::is_valid_utf8(*raw) ? std::optional<std::string_view>(*raw)
                                                                        : std::nullopt)
                                                    : text::decode_source(*raw);
    if (!text) {
      std::fprintf(stderr, "%s: not UTF-8 or declares another encoding, not formatted\n", name.c_str());
      trouble = true;
      return;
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
      return;
    }
    // A byte-order mark before the text stays.
    const std::string_view prefix = std::string_view(*raw).substr(0, static_cast<std::size_t>(text->data() - raw->data()));
    if (*formatted == *text) {
      if (echo) write_out(*raw);
      return;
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
      auto replaced = replace_file(path, std::string(prefix) + *formatted);
      if (!replaced) {
        std::fprintf(stderr, "%s: cannot be written, left unchanged: %s\n", path.c_str(), replaced.error().c_str());
        trouble = true;
        return;
      }
      std::fprintf(stderr, "%s: reformatted\n", path.c_str());
      if (replaced->links_broken)
        std::fprintf(stderr, "%s: was hard-linked: its %lu other name(s) keep the old contents\n", path.c_str(),
                     replaced->links_broken);
    }
  };
  std::size_t visited = 0;
  {
    StopOnSignal stop;
    run_with_stack([&] {
      for (; visited < files.size() && !StopOnSignal::requested(); ++visited) {
        try {
          format_one(files[visited]);
        } catch (const std::bad_alloc&) {
          std::fprintf(stderr, "%s: not formatted: out of memory\n", files[visited].c_str());
          trouble = true;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "%s: not formatted: internal fault: %s\n", files[visited].c_str(), e.what());
          trouble = true;
        }
      }
    });
  }
  // A signal during the last file is said too: the caller asked to stop.
  if (StopOnSignal::requested()) {
    std::fflush(stdout);
    std::fprintf(stderr, "twc format: interrupted: %zu of %zu files not looked at (the files written are complete)\n",
                 files.size() - visited, files.size());
    return 130;
  }
  std::fflush(stdout);
  if (trouble) return 2;
  return (check || diff) && changed ? 1 : 0;
}

const Command FORMAT{"format", USAGE, run_format, HELP};

}  // namespace
}  // namespace tw::cli
