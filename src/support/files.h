#pragma once
// Reading a whole file into memory, with the system's error number on failure.
#include <cstddef>
#include <expected>
#include <string>

namespace tw {

// Files larger than this are reported, not read.
inline constexpr std::size_t MAX_FILE_SIZE = std::size_t{64} << 20;

// The error of read_file for a path that names something other than a regular file (a
// FIFO would block forever, a device such as /dev/zero would fill memory). Not an errno
// value: read_error_text words it.
inline constexpr int NOT_REGULAR_FILE = -1;

// The bytes of the regular file `path` (symbolic links followed), or an error number:
// that of the first failing stat/open/read, NOT_REGULAR_FILE, or EFBIG for a file larger
// than `limit` bytes (nothing is read then). `path` is the file-system name (bytes),
// without NUL characters.
std::expected<std::string, int> read_file(const std::string& path, std::size_t limit = MAX_FILE_SIZE);

// The text of a read_file error: "not a regular file", "larger than the limit of N
// bytes", else the system's description followed by " (os error N)".
std::string read_error_text(int code, std::size_t limit = MAX_FILE_SIZE);

}  // namespace tw
