#pragma once
// twc subcommands register themselves: each command file defines one static
// `Command` object, so a new command is a new file and main.cpp never changes.
#include <string>
#include <vector>

namespace tw::cli {

using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
  Command(const char* name, const char* usage, CommandFn run);
  const char* name;
  const char* usage;
  CommandFn run;
};

const std::vector<const Command*>& commands();

}  // namespace tw::cli
