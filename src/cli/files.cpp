#include "cli/files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tw::cli {

namespace fs = std::filesystem;

void collect_python_files(const std::string& path, std::vector<std::string>& files, std::vector<std::string>& missing) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".py" && it->is_regular_file(ec)) found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  } else if (fs::exists(path, ec)) {
    files.push_back(path);
  } else {
    missing.push_back(path);
  }
}

}  // namespace tw::cli
