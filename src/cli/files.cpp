#include "cli/files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "engine/pool.h"
#include "support/files.h"

namespace tw::cli {

namespace fs = std::filesystem;

namespace {

// Appends the Python files below `folder`. A folder that cannot be read and a symbolic
// link to nothing are passed over with a warning on stderr: the run goes on.
void walk(const fs::path& folder, bool notebooks, std::vector<std::string>& found) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    std::fprintf(stderr, "twc: warning: %s: skipped: the folder cannot be read (%s)\n", folder.string().c_str(),
                 ec.message().c_str());
    return;
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    const fs::path& path = entry.path();
    std::error_code kind;
    if (entry.is_symlink(kind) ? false : entry.is_directory(kind)) {  // links to folders are not followed
      if (!(notebooks && path.filename() == ".ipynb_checkpoints")) walk(path, notebooks, found);
      continue;
    }
    const fs::path extension = path.extension();
    if (extension != ".py" && !(notebooks && extension == ".ipynb")) continue;
    const bool there = entry.exists(kind);  // follows a symbolic link
    if (!there) {
      std::fprintf(stderr, "twc: warning: %s: skipped: %s\n", path.string().c_str(),
                   !kind || kind == std::errc::no_such_file_or_directory ? "a symbolic link to nothing"
                                                                          : kind.message().c_str());
      continue;
    }
    if (entry.is_regular_file(kind)) found.push_back(path.string());
  }
  if (ec)
    std::fprintf(stderr, "twc: warning: %s: not read to the end (%s)\n", folder.string().c_str(), ec.message().c_str());
}

}  // namespace

void collect_python_files(const std::string& path, std::vector<std::string>& files, std::vector<std::string>& missing,
                          bool notebooks) {
  std::error_code ec;
  if (path == "-") {
    files.push_back(path);  // standard input
  } else if (fs::is_directory(path, ec)) {
    std::vector<std::string> found;
    walk(path, notebooks, found);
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
  // Standard input is bounded too: /dev/zero piped in must not fill memory.
  std::string raw;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(0, buffer, sizeof buffer);
    if (got == 0) return raw;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    raw.append(buffer, static_cast<std::size_t>(got));
    if (raw.size() > MAX_FILE_SIZE) return std::unexpected(EFBIG);
  }
}

std::string cannot_read(const std::string& path, int error) {
  return path + ": cannot be read: " + read_error_text(error);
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
    } catch (const std::bad_alloc&) {
      fault(i, "out of memory");
    } catch (const std::exception& e) {
      fault(i, ("internal fault: " + std::string(e.what())).c_str());
    }
  });
}


}  // namespace tw::cli
