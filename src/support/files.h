#pragma once
// Reading a whole file into memory, with the system's error number on failure.
#include <expected>
#include <string>

namespace tw {

// The file's bytes, or the error number of the first failing open/read (a directory
// gives EISDIR). `path` is the file-system name (bytes), without NUL characters.
std::expected<std::string, int> read_file(const std::string& path);

}  // namespace tw
