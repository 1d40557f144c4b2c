#include "cli/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The whole file: in one read when its size is known, else (a pipe, a device) by
// streaming it.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string raw;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size >= 0) {
    raw.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(raw.data(), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size)) return std::nullopt;
    in.peek();  // a file that grew since: read the rest too
  }
  if (size < 0 || !in.eof()) {
    in.clear();
    raw.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (in.bad()) return std::nullopt;
  return raw;
}

}  // namespace tw::cli
