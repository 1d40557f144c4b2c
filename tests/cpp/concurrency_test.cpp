// The front end and the analysis on many threads at once give what one thread gives:
// the process-wide tables built on first use, and everything else per call, must not
// be shared mutably. The ThreadSanitizer build (README) runs this to find races.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis.h"
#include "lexer/lexer.h"
#include "stress/reproducers.h"
#include "stress/stages.h"
#include "text/source.h"

namespace {

using tw::Grammar;

struct Answer {
  tw::Analysis analysis;
  std::vector<std::string> tokens;  // per grammar: kinds and spans, or the error
  friend bool operator==(const Answer&, const Answer&) = default;
};

std::string describe_tokens(std::string_view text, Grammar grammar) {
  auto tokens = tw::lexer::tokenize(text, grammar);
  if (!tokens) return "error " + tokens.error().message;
  std::string out;
  for (const auto& t : *tokens)
    out += std::string(tw::lexer::kind_name(t.kind)) + " " + std::to_string(t.start) + "-" +
           std::to_string(t.end) + " " + std::to_string(t.start_line) + ":" + std::to_string(t.start_col) + "\n";
  return out;
}

Answer answer(const std::string& raw) {
  static const tw::Settings SETTINGS = tw::stress::every_rule();
  Answer a{tw::engine::analyze("a.py", raw, SETTINGS, tw::Grammar::Py312), {}};
  auto text = tw::text::decode_source(raw);
  for (Grammar g : {Grammar::Py312, Grammar::Py313, Grammar::Py314})
    a.tokens.push_back(text ? describe_tokens(*text, g) : "undecodable");
  return a;
}

TEST(Concurrency, ThreadsAgreeWithOneThread) {
  std::vector<std::string> inputs;
  for (auto& [name, raw] : tw::stress::reproducers()) inputs.push_back(raw);
  inputs.push_back("class Café:\n    def méthode(self, x: int = 1) -> None:\n        return f'{x!r:>{10}}'\n");
  inputs.push_back("import os\n\n\ndef f():\n    '''Doc.'''\n    return os.sep  # noqa: TW101\n");
  std::vector<Answer> expected;
  for (const auto& raw : inputs) expected.push_back(answer(raw));

  constexpr int THREADS = 6;
  std::array<std::vector<Answer>, THREADS> got;
  std::vector<std::thread> threads;
  for (int k = 0; k < THREADS; ++k)
    threads.emplace_back([&, k] {
      // Each thread starts at another input, so different inputs meet at once.
      for (std::size_t i = 0; i < inputs.size(); ++i) got[k].push_back(answer(inputs[(i + k) % inputs.size()]));
    });
  for (auto& t : threads) t.join();
  for (int k = 0; k < THREADS; ++k)
    for (std::size_t i = 0; i < inputs.size(); ++i)
      EXPECT_TRUE(got[k][i] == expected[(i + k) % inputs.size()]) << "thread " << k << ", input " << (i + k) % inputs.size();
}

}  // namespace
