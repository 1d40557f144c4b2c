#pragma once
// The files a twc command is given: paths expanded (directories searched for *.py, in
// sorted order) and read whole.
#include <optional>
#include <string>
#include <vector>

namespace tw::cli {

// Appends the file `path`, or every *.py file below the directory `path` in sorted
// order; a path that does not exist goes to `missing`.
void collect_python_files(const std::string& path, std::vector<std::string>& files, std::vector<std::string>& missing);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

}  // namespace tw::cli
