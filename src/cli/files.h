#pragma once
// The files a twc command is given: paths expanded (directories searched for *.py, in
// sorted order) and read whole.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw::cli {

// Appends the file `path`, or every *.py file below the directory `path` in sorted
// order; a path that does not exist goes to `missing`.
void collect_python_files(const std::string& path, std::vector<std::string>& files, std::vector<std::string>& missing);

// Runs work(i) for every i below `count` on `jobs` workers (at most one per item), each
// a thread with a large stack that takes the items in turn (one thread per file would
// cost more than the work: a 64 MiB stack to map and unmap every time). An exception
// of work(i) goes to fault(i, what).
void for_each_item(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
                   const std::function<void(std::size_t, const char*)>& fault);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

}  // namespace tw::cli
