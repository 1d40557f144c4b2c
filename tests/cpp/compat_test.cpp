// The compatibility lint (F and E codes): golden files per family under
// tests/golden/lint/<family>/, each source beside its expected rows (name.py ->
// name.rows), compared in one test; TW_UPDATE_GOLDEN=1 rewrites the expectations.
// Cases that depend on the selection are tables here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "compat_lint.h"
#include "support/stack.h"

namespace {

namespace fs = std::filesystem;
using tw::testing::compat_rows;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

std::vector<std::string> lint(std::string_view text, std::vector<std::string> select,
                              std::string_view path = "example.py") {
  std::vector<std::string> rows;
  tw::run_with_stack([&] { rows = compat_rows(text, std::move(select), path); });
  return rows;
}

TEST(CompatGolden, EveryFamilyMatchesItsExpectedRows) {
  const fs::path root = fs::path(TW_SOURCE_DIR) / "tests" / "golden" / "lint";
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  std::size_t compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".py") continue;
    fs::path expected_path = entry.path();
    expected_path.replace_extension(".rows");
    std::string got = joined(lint(read_file(entry.path()), {"F", "E"}, entry.path().string()));
    if (update) {
      std::ofstream(expected_path, std::ios::binary) << got;
      continue;
    }
    ASSERT_TRUE(fs::exists(expected_path)) << expected_path << " is missing (TW_UPDATE_GOLDEN=1 writes it)";
    EXPECT_EQ(got, read_file(expected_path)) << entry.path();
    ++compared;
  }
  if (!update) {
    EXPECT_GT(compared, 0u);
  }
}

TEST(CompatSelection, OnlyTheFamiliesOfEnabledCodesRun) {
  const std::string text = "import os, sys\nx = 1; y = 2\nundefined\n'%s %s' % (x,)\n";
  struct Case {
    std::vector<std::string> select;
    std::vector<std::string> codes;
  } cases[] = {
      {{"F401"}, {"F401", "F401"}},
      {{"F821"}, {"F821"}},
      {{"E70"}, {"E702"}},
      {{"E401"}, {"E401"}},
      {{"F507"}, {"F507"}},
      {{"W"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> codes;
    for (const std::string& row : lint(text, c.select)) codes.push_back(row.substr(row.find(' ') + 1, 4));
    EXPECT_EQ(codes, c.codes) << c.select[0];
  }
}

TEST(CompatSuppression, RedefinitionIsSilencedOnEitherLine) {
  const std::string base = "import os\nimport os\n";
  EXPECT_EQ(lint(base, {"F811"}).size(), 1u);
  EXPECT_TRUE(lint("import os  # noqa: F811\nimport os\n", {"F811"}).empty());
  EXPECT_TRUE(lint("import os\nimport os  # noqa\n", {"F811"}).empty());
}

}  // namespace
