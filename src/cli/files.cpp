#include "cli/files.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/pool.h"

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

void for_each_item(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
                   const std::function<void(std::size_t, const char*)>& fault) {
  auto pool = engine::Pool::make(std::clamp<std::size_t>(count, 1, std::max(jobs, 1u)));
  if (!pool) {
    std::string what = "cannot start the workers: " + pool.error();
    for (std::size_t i = 0; i < count; ++i) fault(i, what.c_str());
    return;
  }
  (*pool)->for_each(count, [&](std::size_t i) {
    try {
      work(i);
    } catch (const std::exception& e) {
      fault(i, e.what());
    }
  });
}


}  // namespace tw::cli
