#include "cli/files.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

#include "engine/pool.h"
#include "support/files.h"

namespace tw::cli {

namespace fs = std::filesystem;

void collect_python_files(const std::string& path, std::vector<std::string>& files, std::vector<std::string>& missing,
                          bool notebooks) {
  std::error_code ec;
  if (path == "-") {
    files.push_back(path);  // standard input
  } else if (fs::is_directory(path, ec)) {
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      const fs::path& entry = it->path();
      if (notebooks && entry.filename() == ".ipynb_checkpoints" && it->is_directory(ec)) {
        it.disable_recursion_pending();
        continue;
      }
      const fs::path extension = entry.extension();
      if ((extension == ".py" || (notebooks && extension == ".ipynb")) && it->is_regular_file(ec))
        found.push_back(entry.string());
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  } else if (fs::exists(path, ec)) {
    files.push_back(path);
  } else {
    missing.push_back(path);
  }
}

std::expected<std::string, int> read_named(const std::string& path) {
  if (path != "-") return read_file(path);
  std::string raw(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{});
  if (std::cin.bad()) return std::unexpected(EIO);
  return raw;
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
