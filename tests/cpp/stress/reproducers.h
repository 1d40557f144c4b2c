#pragma once
// The saved inputs of tests/cpp/reproducers: (file name, bytes), sorted by name.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace tw::stress {

inline std::vector<std::pair<std::string, std::string>> reproducers() {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& entry : fs::directory_iterator(fs::path(TW_SOURCE_DIR) / "tests" / "cpp" / "reproducers")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    found.emplace_back(entry.path().filename().string(),
                       std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace tw::stress
