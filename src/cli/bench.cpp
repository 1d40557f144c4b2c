// twc bench STAGE [--grammar 3.12|3.13|3.14] [--repeat N] [--jobs N] [--split] FILE...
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
// TW rule in the strict profile, sorted rows); "lint-tc" and "lint" are lint_files'
// road with the TC codes only and with every F, E and TC code. With --split (one
// thread) their line also carries "split": the least seconds over the repetitions
// spent in each piece (check: the front end, the line table, the facts, each rule;
// lint: the front end, the line table, the lexical report, each compatibility family,
// the correctness checks), timed file by file.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cli/command.h"
#include "cli/files.h"
#include "compile/front_end.h"
#include "engine/analysis.h"
#include "engine/format_road.h"
#include "engine/lint.h"
#include "engine/pool.h"
#include "format/format.h"
#include "support/registry.h"
#include "lexer/lexer.h"
#include "rules/context.h"
#include "rules/facts.h"
#include "support/files.h"
#include "support/json.h"
#include "support/grammar.h"
#include "support/stack.h"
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

// The formatter with its proof, and the same work without the proof (the difference is
// the proof's share).
bool format_stage(std::string_view text, Grammar grammar) {
  return format::format_source(text, std::nullopt, false, grammar).has_value();
}

bool format_unproven_stage(std::string_view text, Grammar grammar) {
  return format::format_unproven(text, std::nullopt, false, grammar).has_value();
}

bool format_w100_stage(std::string_view text, Grammar grammar) {
  return format::format_source(text, 100, false, grammar).has_value();
}

bool format_w100_unproven_stage(std::string_view text, Grammar grammar) {
  return format::format_unproven(text, 100, false, grammar).has_value();
}

// A notebook's JSON through the notebook road (every code cell formatted and proven).
bool notebook_stage(std::string_view text, Grammar grammar) {
  return engine::format_road(text, "bench.ipynb", std::nullopt, false, /*notebook=*/true, grammar).has_value();
}

// Reading the notebook's JSON only (its share of the above).
bool notebook_read_stage(std::string_view text, Grammar) { return json::parse(text).has_value(); }

// check_source's settings in the strict profile: every rule runs.
const Settings& strict_settings() {
  static const Settings settings = [] {
    const RuleDefaults& d = rule_defaults();
    return Settings{"strict", {"TW"}, {}, d.line_length, d.function_preferred_lines, d.function_max_lines,
                    d.main_max_lines};
  }();
  return settings;
}

bool check_stage(std::string_view text, Grammar grammar) {
  return std::holds_alternative<Rows>(engine::analyze_text("bench.py", text, strict_settings(), grammar));
}

// Where a stage spends its time: the time between marks, added up by piece name (in
// the order the names are first met).
using Split = std::vector<std::pair<std::string, double>>;

class SplitClock final : public PhaseClock {
 public:
  explicit SplitClock(Split& split) : split_(split) {}
  void mark(std::string_view piece) override {
    auto now = std::chrono::steady_clock::now();
    double took = std::chrono::duration<double>(now - since_).count();
    since_ = now;
    for (auto& [name, seconds] : split_)
      if (name == piece) {
        seconds += took;
        return;
      }
    split_.emplace_back(std::string(piece), took);
  }

 private:
  Split& split_;
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// The check stage's work, timed piece by piece.
void check_split(std::string_view text, Grammar grammar, Split& split) {
  SplitClock clock(split);
  auto parsed = compile::front_end(text, grammar, compile::Stage::Compile, {.comments = true});
  clock.mark("front_end");
  if (!parsed) return;
  std::vector<text::CommentRange> comments;
  for (const auto& [start, end] : parsed->comments) comments.push_back({start, end});
  text::SourceFile source = text::SourceFile::make(text, comments);
  clock.mark("source");
  rules::Facts facts = rules::build_facts(source, parsed->module->body);
  clock.mark("facts");
  rules::Context context(source, parsed->module->body, strict_settings(), facts);
  for (const rules::Rule& rule : rules::rules()) {
    rule.run(context);
    clock.mark(rule.name);
  }
  sort_findings(context.findings);
  Rows rows;
  for (Finding& f : context.findings) rows.push_back(row("bench.py", f.line, f.column, f.code, std::move(f.message)));
  clock.mark("rows");
}

// lint_files' road with only the TC codes selected, and with every F, E and TC code.
const Settings& lint_tc_settings() {
  static const Settings SETTINGS = engine::lint_settings({"TC"}, {});
  return SETTINGS;
}

const Settings& lint_all_settings() {
  static const Settings SETTINGS = engine::lint_settings({"F", "E", "TC"}, {});
  return SETTINGS;
}

bool lint_tc_stage(std::string_view text, Grammar grammar) {
  return engine::lint_file("bench.py", text, lint_tc_settings(), grammar).has_value();
}

bool lint_stage(std::string_view text, Grammar grammar) {
  return engine::lint_file("bench.py", text, lint_all_settings(), grammar).has_value();
}

// The stages in the order a file goes through them; bench/run.py reports the ones
// missing here as not available yet.
constexpr Stage STAGES[] = {
    {"tokenize", tokenize_stage},
    {"parse", parse_stage},
    {"compile", compile_stage},
    {"format", format_stage},
    {"format-unproven", format_unproven_stage},
    {"format-w100", format_w100_stage},
    {"format-w100-unproven", format_w100_unproven_stage},
    {"notebook", notebook_stage},
    {"notebook-read", notebook_read_stage},
    {"check", check_stage},
    {"lint-tc", lint_tc_stage},
    {"lint", lint_stage},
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
  std::size_t jobs = 0;  // 0: on one thread
  bool want_split = false;
  std::vector<std::string> raws;
  std::size_t bytes = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--grammar" && i + 1 < args.size()) {
      auto g = parse_grammar(args[++i]);
      if (!g) return 2;
      grammar = *g;
    } else if (args[i] == "--jobs" && i + 1 < args.size()) {
      jobs = static_cast<std::size_t>(std::max(1, std::atoi(args[++i].c_str())));
    } else if (args[i] == "--split") {
      want_split = true;
    } else if (args[i] == "--repeat" && i + 1 < args.size()) {
      repeat = std::max(1, std::atoi(args[++i].c_str()));
    } else {
      auto raw = read_named(args[i]);  // "-": standard input
      if (!raw) {
        std::fprintf(stderr, "twc bench: cannot read %s\n", args[i].c_str());
        return 2;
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
  std::function<void(std::string_view, Split&)> split_of;
  if (stage->run == check_stage) {
    split_of = [&](std::string_view text, Split& split) { check_split(text, grammar, split); };
  } else if (stage->run == lint_tc_stage || stage->run == lint_stage) {
    const Settings& settings = stage->run == lint_stage ? lint_all_settings() : lint_tc_settings();
    split_of = [&](std::string_view text, Split& split) {
      SplitClock clock(split);
      engine::lint_file("bench.py", text, settings, grammar, &clock);
    };
  }
  if (want_split && split_of && !pool) {
    // Each piece's least time over the repetitions: the machine may be shared.
    Split split;
    for (int r = 0; r < repeat; ++r) {
      Split one;
      on_big_stack([&] {
        for (auto text : texts) split_of(text, one);
      });
      if (r == 0) split = one;
      for (auto& [name, least] : split)
        for (const auto& [n, seconds] : one)
          if (n == name) least = std::min(least, seconds);
    }
    for (const auto& [name, took] : split)
      split_json += (split_json.empty() ? "" : ", ") + ("\"" + name + "\": ") + std::to_string(took);
    split_json = ", \"split\": {" + split_json + "}";
  }
  std::printf("{\"stage\": \"%s\", \"jobs\": %zu, \"files\": %zu, \"bytes\": %zu, \"failed\": %zu, \"seconds\": [%s]%s}\n",
              stage->name, jobs, raws.size(), bytes, failed, seconds.c_str(), split_json.c_str());
  return 0;
}

const Command COMMAND("bench",
                      "bench STAGE [--grammar 3.12|3.13|3.14] [--repeat N] [--jobs N] [--split] FILE... | bench --list",
                      bench,
                      "Measures one stage: reads and decodes every FILE ('-': standard input), runs\n"
                      "STAGE over all of them N times (default 5) on one thread, or on a worker pool\n"
                      "of --jobs threads as the\n"
                      "batch drivers do, and prints one JSON line:\n"
                      "  {\"stage\": ..., \"jobs\": N, \"files\": N, \"bytes\": N, \"failed\": N, \"seconds\": [...]}\n"
                      "\"failed\" counts the files the stage refused or that did not decode. The stages\n"
                      "are the front end's (tokenize, parse, compile), check (check_source's analysis),\n"
                      "lint-tc and lint (lint_files' road with only the TC codes, and with every F, E\n"
                      "and TC code), and the formatter's. With --split (one thread) the line of check,\n"
                      "lint-tc and lint also carries \"split\", the time of each piece. --list prints\n"
                      "the stages of this build, one per line.\n"
                      "\n"
                      "Exit status: 0 measured, 2 a usage error or unreadable input.\n");

}  // namespace
}  // namespace tw::cli
