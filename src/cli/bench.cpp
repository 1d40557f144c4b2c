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
// The "check" stage is check_source's analysis (front end with comments, facts, every
// TW rule in the strict profile, sorted rows); its line also carries "split": the
// least seconds over the repetitions spent in the front end, the line table, the
// facts and each rule, timed file by file.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "cli/files.h"
#include "compile/front_end.h"
#include "engine/analysis.h"
#include "engine/lint.h"
#include "engine/pool.h"
#include "format/format.h"
#include "lexer/lexer.h"
#include "rules/context.h"
#include "rules/facts.h"
#include "support/stack.h"
#include "support/files.h"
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

// check_source's settings in the strict profile: every rule runs.
const Settings& strict_settings() {
  static const Settings settings{"strict", {"TW"}, {}, 100, 40, 80, 40};
  return settings;
}

bool check_stage(std::string_view text, Grammar grammar) {
  return std::holds_alternative<Rows>(engine::analyze_text("bench.py", text, strict_settings(), grammar));
}

// Where the check stage spends its time: the same work as check_stage, timed piece
// by piece (added to `split`, in the order the names are first met).
using Split = std::vector<std::pair<std::string, double>>;

void add_time(Split& split, std::string_view name, std::chrono::steady_clock::time_point& since) {
  auto now = std::chrono::steady_clock::now();
  double took = std::chrono::duration<double>(now - since).count();
  since = now;
  for (auto& [n, seconds] : split)
    if (n == name) {
      seconds += took;
      return;
    }
  split.emplace_back(std::string(name), took);
}

void check_split(std::string_view text, Grammar grammar, Split& split) {
  auto since = std::chrono::steady_clock::now();
  auto parsed = compile::front_end(text, grammar, compile::Stage::Compile, {.comments = true});
  add_time(split, "front_end", since);
  if (!parsed) return;
  std::vector<text::CommentRange> comments;
  for (const auto& [start, end] : parsed->comments) comments.push_back({start, end});
  text::SourceFile source = text::SourceFile::make(text, comments);
  add_time(split, "source", since);
  rules::Facts facts = rules::build_facts(source, parsed->module->body);
  add_time(split, "facts", since);
  rules::Context context(source, parsed->module->body, strict_settings(), facts);
  for (const rules::Rule& rule : rules::rules()) {
    rule.run(context);
    add_time(split, rule.name, since);
  }
  sort_findings(context.findings);
  Rows rows;
  for (Finding& f : context.findings) rows.push_back(row("bench.py", f.line, f.column, f.code, std::move(f.message)));
  add_time(split, "rows", since);
}

// lint_files' road with only the TC codes selected.
bool lint_tc_stage(std::string_view text, Grammar grammar) {
  static const Settings SETTINGS = engine::lint_settings({"TC"}, {});
  return engine::lint_file("a.py", text, SETTINGS, grammar).has_value();
}

// The stages in the order a file goes through them; bench/run.py reports the ones
// missing here as not available yet.
// The formatter with its proof, and the same work without the proof (the difference is
// the proof's share).
bool format_stage(std::string_view text, Grammar grammar) {
  return format::format_source(text, std::nullopt, false, grammar).has_value();
}

bool format_unproven_stage(std::string_view text, Grammar grammar) {
  return format::format_spacing(text, grammar).has_value();
}

bool format_w100_stage(std::string_view text, Grammar grammar) {
  return format::format_source(text, 100, false, grammar).has_value();
}

bool format_w100_unproven_stage(std::string_view text, Grammar grammar) {
  auto spaced = format::format_spacing(text, grammar);
  if (!spaced) return false;
  auto wrapped = format::wrap_source(*spaced, 100, false, grammar);
  return wrapped && (*wrapped == *spaced || format::format_spacing(*wrapped, grammar).has_value());
}

constexpr Stage STAGES[] = {
    {"tokenize", tokenize_stage},
    {"parse", parse_stage},
    {"compile", compile_stage},
    {"check", check_stage},
    {"lint-tc", lint_tc_stage},
    {"format", format_stage},
    {"format-unproven", format_unproven_stage},
    {"format-w100", format_w100_stage},
    {"format-w100-unproven", format_w100_unproven_stage},
};

const Stage* find_stage(std::string_view name) {
  for (const auto& stage : STAGES)
    if (name == stage.name) return &stage;
  return nullptr;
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
  std::string split_json;
  if (stage->run == check_stage) {
    // Each piece's least time over the repetitions: the machine may be shared.
    Split split;
    for (int r = 0; r < repeat; ++r) {
      Split one;
      for (auto text : texts) check_split(text, grammar, one);
      if (r == 0) split = one;
      for (std::size_t i = 0; i < one.size(); ++i) split[i].second = std::min(split[i].second, one[i].second);
    }
    for (const auto& [name, took] : split)
      split_json += (split_json.empty() ? "" : ", ") + ("\"" + name + "\": ") + std::to_string(took);
    split_json = ", \"split\": {" + split_json + "}";
  }
  std::printf("{\"stage\": \"%s\", \"jobs\": %zu, \"files\": %zu, \"bytes\": %zu, \"failed\": %zu, \"seconds\": [%s]%s}\n",
              stage->name, jobs, raws.size(), bytes, failed, seconds.c_str(), split_json.c_str());
  return 0;
}

const Command COMMAND("bench", "bench STAGE [--grammar 3.12|3.13|3.14] [--repeat N] [--jobs N] FILE... | bench --list",
                      bench,
                      "Measures one stage: reads and decodes every FILE, runs STAGE over all of them N\n"
                      "times (default 5) on one thread, or on a worker pool of --jobs threads as the\n"
                      "batch drivers do, and prints one JSON line:\n"
                      "  {\"stage\": ..., \"jobs\": N, \"files\": N, \"bytes\": N, \"failed\": N, \"seconds\": [...]}\n"
                      "\"failed\" counts the files the stage refused or that did not decode. The stages\n"
                      "are the front end's (tokenize, parse, compile), check (check_files' analysis)\n"
                      "and lint-tc (lint_files' road with only the TC codes). --list prints the stages\n"
                      "of this build, one per line.\n"
                      "\n"
                      "Exit status: 0 measured, 2 a usage error or unreadable input.\n");

}  // namespace
}  // namespace tw::cli
