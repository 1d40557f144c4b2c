#pragma once
// The files a twc command works on: paths given on the command line, directories
// searched (recursively, in sorted order) for Python files.
#include <string>
#include <vector>

namespace tw::cli {

// Appends `path` itself when it exists and is not a directory, the *.py files under it
// when it is one (sorted), or records it as missing.
void collect_python_files(const std::string& path, std::vector<std::string>& files, std::vector<std::string>& missing);

}  // namespace tw::cli
