// twc: the core's own command-line tool, for tests, oracles, benchmarks and users
// without Python.
#include <cstdio>
#include <cstring>
#include <exception>

#include "cli/command.h"

namespace tw::cli {

static std::vector<const Command*>& registry() {
  static std::vector<const Command*> list;
  return list;
}

Command::Command(const char* n, const char* u, CommandFn r) : name(n), usage(u), run(r) {
  registry().push_back(this);
}

const std::vector<const Command*>& commands() { return registry(); }

}  // namespace tw::cli

static int usage() {
  std::fprintf(stderr, "usage: twc COMMAND [ARGS...]\n\ncommands:\n");
  for (const auto* c : tw::cli::commands()) std::fprintf(stderr, "  %s\n", c->usage);
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) return usage();
  for (const auto* c : tw::cli::commands()) {
    if (std::strcmp(c->name, argv[1]) != 0) continue;
    std::vector<std::string> args(argv + 2, argv + argc);
    try {
      return c->run(args);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "twc %s: internal fault: %s\n", c->name, e.what());
      return 70;
    }
  }
  std::fprintf(stderr, "twc: unknown command '%s'\n", argv[1]);
  return usage();
}
