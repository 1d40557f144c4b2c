#include "cli/files.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "support/stack.h"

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
  std::atomic<std::size_t> next{0};
  jobs = static_cast<unsigned>(std::clamp<std::size_t>(count, 1, std::max(jobs, 1u)));
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < jobs; ++w)
    workers.emplace_back([&] {
      run_with_stack([&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
          try {
            work(i);
          } catch (const std::exception& e) {
            fault(i, e.what());
          }
        }
      });
    });
  for (std::thread& t : workers) t.join();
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
