// Notebooks through the real format road: each tests/golden/notebook/NAME.ipynb is
// formatted once per expectation file beside it,
//   NAME.ipynb.VARIANT.expected   the notebook text that comes out, byte for byte
//   NAME.ipynb.VARIANT.refused    the refusal's message
// where VARIANT is "plain" (no width) or "wNN" (width NN), "-hug" after either for hug.
// TW_UPDATE_GOLDEN=1 rewrites the expectations from the current results (a .expected
// may turn into a .refused or back); review with `git diff tests/golden`. To add a
// variant, create an empty NAME.ipynb.VARIANT.expected and run with the switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "engine/format_road.h"
#include "support/stack.h"

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::expected<std::string, std::string> road(const std::string& text, const std::string& path,
                                             std::optional<std::size_t> width, bool hug) {
  std::expected<std::string, std::string> out;
  tw::run_with_stack([&] {
    auto r = tw::engine::format_road(text, path, width, hug, /*notebook=*/true, tw::Grammar::Py312);
    out = r ? std::expected<std::string, std::string>(std::move(*r))
            : std::unexpected(std::move(r.error().message));
  });
  return out;
}

}  // namespace

TEST(NotebookGolden, EveryNotebookMatchesItsExpectations) {
  const fs::path folder = fs::path(TW_SOURCE_DIR) / "tests" / "golden" / "notebook";
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  const std::regex name(R"((.+\.ipynb)\.((plain|w(\d+))(-hug)?)\.(expected|refused))");
  std::map<std::pair<std::string, std::string>, std::smatch> cases;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::size_t compared = 0;
  for (const auto& file : names) {
    std::smatch m;
    if (!std::regex_match(file, m, name)) continue;
    const std::string input = m[1], variant = m[2];
    const std::optional<std::size_t> width =
        m[4].matched ? std::optional<std::size_t>(std::stoul(m[4].str())) : std::nullopt;
    const bool hug = m[5].matched;
    const auto expected = folder / (input + "." + variant + ".expected");
    const auto refused = folder / (input + "." + variant + ".refused");
    if (m[6] == "refused" && fs::exists(expected)) continue;  // one comparison per variant
    const auto result = road(read(folder / input), "golden/" + input, width, hug);
    if (update) {
      fs::remove(expected);
      fs::remove(refused);
      std::ofstream(result ? expected : refused, std::ios::binary) << (result ? *result : result.error() + "\n");
      continue;
    }
    ++compared;
    if (!result) {
      EXPECT_TRUE(fs::exists(refused)) << input << " " << variant << " refused: " << result.error();
      if (fs::exists(refused)) {
        EXPECT_EQ(result.error() + "\n", read(refused)) << input << " " << variant;
      }
      continue;
    }
    ASSERT_TRUE(fs::exists(expected)) << input << " " << variant << " formatted, but a refusal is expected";
    EXPECT_EQ(*result, read(expected)) << input << " " << variant;
    // A formatted notebook is its own format.
    EXPECT_EQ(road(*result, "golden/" + input, width, hug).value_or("<refused>"), *result) << input << " " << variant;
  }
  if (!update) {
    EXPECT_GT(compared, 0u);
  }
  // Every notebook of the folder has an expectation.
  for (const auto& file : names) {
    if (!file.ends_with(".ipynb")) continue;
    bool has = false;
    for (const auto& other : names) has = has || (other.starts_with(file + ".") && other != file);
    EXPECT_TRUE(has) << file << " has no expectation";
  }
}
