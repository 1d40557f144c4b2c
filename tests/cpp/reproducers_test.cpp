// Replays every file of tests/cpp/reproducers through every front-end stage with the
// checks the fuzz targets apply. The folder keeps the inputs that once crashed or
// broke a promise (minimised by libFuzzer) and hand-made inputs at the edges of the
// scanner; a file's name says what it once did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stress/stages.h"

namespace {

namespace fs = std::filesystem;

fs::path folder() { return fs::path(TW_SOURCE_DIR) / "tests" / "cpp" / "reproducers"; }

std::vector<std::string> reproducer_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder()))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Reproducer : public testing::TestWithParam<std::string> {};

TEST_P(Reproducer, KeepsEveryPromiseInEveryStage) {
  const std::string raw = read_bytes(folder() / GetParam());
  for (auto stage : tw::stress::all_stages()) {
    SCOPED_TRACE(std::string(tw::stress::stage_name(stage)));
    EXPECT_EQ(tw::stress::run_stage(stage, raw), std::vector<std::string>{});
  }
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, Reproducer, testing::ValuesIn(reproducer_names()), test_name);

}  // namespace
