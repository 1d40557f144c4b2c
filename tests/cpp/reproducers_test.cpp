// Replays every file of tests/cpp/reproducers through every front-end stage with the
// checks the fuzz targets apply. The folder keeps the inputs that once crashed or
// broke a promise (minimised by libFuzzer) and hand-made inputs at the edges of the
// scanner; a file's name says what it once did.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "stress/reproducers.h"
#include "stress/stages.h"

namespace {

std::vector<std::string> reproducer_names() {
  std::vector<std::string> names;
  for (const auto& [name, raw] : tw::stress::reproducers()) names.push_back(name);
  return names;
}

class Reproducer : public testing::TestWithParam<std::string> {};

TEST_P(Reproducer, KeepsEveryPromiseInEveryStage) {
  for (const auto& [name, raw] : tw::stress::reproducers()) {
    if (name != GetParam()) continue;
    for (auto stage : tw::stress::all_stages()) {
      SCOPED_TRACE(std::string(tw::stress::stage_name(stage)));
      EXPECT_EQ(tw::stress::run_stage(stage, raw), std::vector<std::string>{});
    }
  }
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, Reproducer, testing::ValuesIn(reproducer_names()), test_name);

}  // namespace
