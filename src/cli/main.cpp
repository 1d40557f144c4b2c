// twc: the core's own command-line tool, for tests, oracles, benchmarks and users
// without Python.
#include <malloc.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/command.h"

namespace tw::cli {

static std::vector<const Command*>& registry() {
  static std::vector<const Command*> list;
  return list;
}

Command::Command(const char* n, const char* u, CommandFn r, const char* h) : name(n), usage(u), run(r), help(h) {
  registry().push_back(this);
}

bool wants_help(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--") return false;
    if (a == "-h" || a == "--help") return true;
  }
  return false;
}

const std::vector<const Command*>& commands() { return registry(); }

}  // namespace tw::cli

static const char OVERVIEW[] =
    "twc: the native core of tidewright as a command-line tool, without Python. It reads\n"
    "Python source with the core's own front end (tokenizer, parser, compile checks) under\n"
    "the 3.12, 3.13 or 3.14 grammar (--grammar; default 3.12) and answers as CPython would.\n"
    "A PATH or FILE of '-' reads standard input.\n";

static const char EXIT_STATUS[] =
    "\nexit status: 0 success (every file compiles), 1 findings (some file does not compile),\n"
    "2 usage error or unreadable input, 70 internal fault.\n"
    "Run 'twc COMMAND --help' for a command's details.\n";

// The command list; on stdout with status 0 when asked for, on stderr with 2 after a
// usage error.
static int usage(bool asked) {
  std::FILE* out = asked ? stdout : stderr;
  std::fprintf(out, "usage: twc COMMAND [ARGS...]\n       twc --version\n\n%s\ncommands:\n", OVERVIEW);
  for (const auto* c : tw::cli::commands()) std::fprintf(out, "  %s\n", c->usage);
  std::fputs(EXIT_STATUS, out);
  return asked ? 0 : 2;
}

int main(int argc, char** argv) {
  // twc is a short-lived process that reads file after file, each through buffers of
  // a size proportional to the file: freed memory is kept for the next file instead of
  // being handed back to the system and faulted in again.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  // A write past the file-size limit is an error to report (EFBIG), not a reason to die.
  ::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2) return usage(false);
  if (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "help"))
    return usage(true);
  if (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-V")) {
    std::printf("twc %s (the native core of tidewright; Python grammars 3.12, 3.13, 3.14)\n", TW_VERSION);
    return 0;
  }
  for (const auto* c : tw::cli::commands()) {
    if (std::strcmp(c->name, argv[1]) != 0) continue;
    std::vector<std::string> args(argv + 2, argv + argc);
    if (tw::cli::wants_help(args)) {
      std::printf("usage: twc %s\n", c->usage);
      if (c->help) std::printf("\n%s", c->help);
      return 0;
    }
    int status;
    try {
      status = c->run(args);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "twc %s: internal fault: %s\n", c->name, e.what());
      return 70;
    }
    // Output that could not be written (a full device) is a failure, not a success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "twc %s: the output cannot be written: %s\n", c->name, std::strerror(errno));
      return status == 0 || status == 1 ? 2 : status;
    }
    return status;
  }
  std::fprintf(stderr, "twc: unknown command '%s'\n", argv[1]);
  return usage(false);
}
