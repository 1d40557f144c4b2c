// twc bench STAGE [--grammar 3.12|3.13|3.14] [--repeat N] [--jobs N] FILE...
// twc bench --list
//
// Throughput of one front-end stage, for bench/run.py: reads every FILE into memory
// and decodes it, then runs STAGE over all of them N times (default 5) on one thread
// (or on a worker pool of --jobs threads, as check_files and lint_files do) and prints
// one JSON line:
//   {"stage": "tokenize", "files": 570, "bytes": 10712345, "failed": 0, "seconds": [...]}
// "seconds" holds one entry per repetition; "failed" counts the files the stage refused
// (or that did not decode) in the first repetition. `--list` prints the stages this
// build has, one per line.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "compile/front_end.h"
#include "engine/analysis.h"
#include "engine/lint.h"
#include "engine/pool.h"
#include "lexer/lexer.h"
#include "support/stack.h"
#include "support/grammar.h"
#include "text/source.h"

namespace tw::cli {
namespace {

// One stage over one decoded file: true when the stage accepted it.
using StageFn = bool (*)(std::string_view text, Grammar grammar);

struct Stage {
  const char* name;
  StageFn run;
};

bool tokenize_stage(std::string_view text, Grammar grammar) {
  return lexer::tokenize(text, grammar).has_value();
}

bool parse_stage(std::string_view text, Grammar grammar) {
  return compile::front_end(text, grammar, compile::Stage::Parse).has_value();
}

bool compile_stage(std::string_view text, Grammar grammar) {
  return compile::front_end(text, grammar, compile::Stage::Compile).has_value();
}

// check_files' analysis with the tool's own rules.
bool check_stage(std::string_view text, Grammar grammar) {
  static const Settings SETTINGS = [] {
    Settings s;
    s.profile = "default";
    s.select = {"TW"};
    s.line_length = 100;
    s.function_preferred_lines = 40;
    s.function_max_lines = 80;
    s.main_max_lines = 40;
    return s;
  }();
  return std::holds_alternative<Rows>(engine::analyze("a.py", text, SETTINGS, grammar));
}

// lint_files' road with only the TC codes selected.
bool lint_tc_stage(std::string_view text, Grammar grammar) {
  static const Settings SETTINGS = engine::lint_settings({"TC"}, {});
  return engine::lint_file("a.py", text, SETTINGS, grammar).has_value();
}

// The stages in the order a file goes through them; bench/run.py reports the ones
// missing here as not available yet.
constexpr Stage STAGES[] = {
    {"tokenize", tokenize_stage},
    {"parse", parse_stage},
    {"compile", compile_stage},
    {"check", check_stage},
    {"lint-tc", lint_tc_stage},
};

const Stage* find_stage(std::string_view name) {
  for (const auto& stage : STAGES)
    if (name == stage.name) return &stage;
  return nullptr;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int bench(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--list") {
    for (const auto& stage : STAGES) std::printf("%s\n", stage.name);
    return 0;
  }
  if (args.empty()) return 2;
  const Stage* stage = find_stage(args[0]);
  if (!stage) {
    std::fprintf(stderr, "twc bench: unknown stage '%s'\n", args[0].c_str());
    return 2;
  }
  Grammar grammar = Grammar::Py313;
  int repeat = 5;
  std::size_t jobs = 0;  // 0: on this thread
  std::vector<std::string> raws;
  std::size_t bytes = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--grammar" && i + 1 < args.size()) {
      auto g = parse_grammar(args[++i]);
      if (!g) return 2;
      grammar = *g;
    } else if (args[i] == "--jobs" && i + 1 < args.size()) {
      jobs = static_cast<std::size_t>(std::max(1, std::atoi(args[++i].c_str())));
    } else if (args[i] == "--repeat" && i + 1 < args.size()) {
      repeat = std::max(1, std::atoi(args[++i].c_str()));
    } else {
      auto raw = read_file(args[i]);
      if (!raw) {
        std::fprintf(stderr, "twc bench: cannot read %s\n", args[i].c_str());
        return 1;
      }
      bytes += raw->size();
      raws.push_back(std::move(*raw));
    }
  }
  std::vector<std::string_view> texts;
  std::size_t failed = 0;
  for (const auto& raw : raws) {
    if (auto text = text::decode_source(raw)) texts.push_back(*text);
    else ++failed;
  }
  std::unique_ptr<engine::Pool> pool;
  if (jobs > 0) {
    auto made = engine::Pool::make(jobs);
    if (!made) {
      std::fprintf(stderr, "twc bench: %s\n", made.error().c_str());
      return 1;
    }
    pool = std::move(*made);
  }
  std::string seconds;
  for (int r = 0; r < repeat; ++r) {
    auto start = std::chrono::steady_clock::now();
    std::size_t refused = 0;
    if (pool) {
      auto accepted = pool->map<char>(texts.size(), [&](std::size_t i) { return stage->run(texts[i], grammar); });
      for (char a : accepted) refused += !a;
    } else {
      on_big_stack([&] {
        for (auto text : texts) refused += !stage->run(text, grammar);
      });
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (r == 0) failed += refused;
    seconds += (r ? ", " : "") + std::to_string(took.count());
  }
  std::printf("{\"stage\": \"%s\", \"jobs\": %zu, \"files\": %zu, \"bytes\": %zu, \"failed\": %zu, \"seconds\": [%s]}\n",
              stage->name, jobs, raws.size(), bytes, failed, seconds.c_str());
  return 0;
}

const Command COMMAND("bench", "bench STAGE [--grammar 3.12|3.13|3.14] [--repeat N] [--jobs N] FILE... | bench --list",
                      bench,
                      "Measures one stage: reads and decodes every FILE, runs STAGE over all of them N
"
                      "times (default 5) on one thread, or on a worker pool of --jobs threads as the
"
                      "batch drivers do, and prints one JSON line:
"
                      "  {\"stage\": ..., \"jobs\": N, \"files\": N, \"bytes\": N, \"failed\": N, \"seconds\": [...]}
"
                      "\"failed\" counts the files the stage refused or that did not decode. The stages
"
                      "are the front end's (tokenize, parse, compile), check (check_files' analysis)
"
                      "and lint-tc (lint_files' road with only the TC codes). --list prints the stages
"
                      "of this build, one per line.
"
                      "
"
                      "Exit status: 0 measured, 2 a usage error or unreadable input.
");

}  // namespace
}  // namespace tw::cli
