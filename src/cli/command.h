#pragma once
// twc subcommands register themselves: each command file defines one static
// `Command` object, so a new command is a new file and main.cpp never changes.
#include <string>
#include <vector>

namespace tw::cli {

using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
  // `help`, when given, is the text after the usage line of `twc NAME --help`: what the
  // command does, its options, its input and output, its exit status.
  Command(const char* name, const char* usage, CommandFn run, const char* help = nullptr);
  const char* name;
  const char* usage;
  CommandFn run;
  const char* help;
};

// True when `args` asks for help (-h or --help before a "--").
bool wants_help(const std::vector<std::string>& args);

const std::vector<const Command*>& commands();

}  // namespace tw::cli
