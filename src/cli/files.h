#pragma once
// Files named on the command line: Python files found under directories, and whole
// files read into memory.
#include <optional>
#include <string>
#include <vector>

namespace tw::cli {

// Appends `path` to `files` when it exists (every *.py under it, in sorted order, when
// it is a directory), else to `missing`.
void collect(const std::string& path, std::vector<std::string>& files, std::vector<std::string>& missing);

// The whole file: in one read when its size is known, else (a pipe, a device) by
// streaming it. Absent when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

}  // namespace tw::cli
