#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/os_error.h"

namespace tw {

std::expected<std::string, int> read_file(const std::string& path, std::size_t limit) {
  // A stat first, so that a device is never even opened (opening some has effects).
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(errno);
  if (!S_ISREG(info.st_mode)) return std::unexpected(S_ISDIR(info.st_mode) ? EISDIR : NOT_REGULAR_FILE);
  int fd;
  do {
    // Non-blocking: should the path have become a FIFO since the stat, the open does
    // not wait for a writer and the fstat below refuses it.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  auto fail = [fd](int error) {
    ::close(fd);
    return std::unexpected(error);
  };
  if (::fstat(fd, &info) != 0) return fail(errno);
  if (!S_ISREG(info.st_mode)) return fail(NOT_REGULAR_FILE);
  if (static_cast<std::size_t>(info.st_size) > limit) return fail(EFBIG);
  std::string out;
  if (info.st_size > 0) out.reserve(static_cast<std::size_t>(info.st_size) + 1);
  char buffer[1 << 16];
  for (;;) {
    // Straight into the string when it has room (the usual regular file), else via the buffer.
    ssize_t got;
    if (out.capacity() - out.size() >= sizeof buffer / 4) {
      std::size_t old = out.size();
      std::size_t room = out.capacity() - old;
      out.resize(out.capacity());
      got = ::read(fd, out.data() + old, room);
      out.resize(old + (got > 0 ? static_cast<std::size_t>(got) : 0));
    } else {
      got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) out.append(buffer, static_cast<std::size_t>(got));
    }
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (out.size() > limit) return fail(EFBIG);  // grew while being read
  }
  ::close(fd);
  return out;
}

std::string read_error_text(int code, std::size_t limit) {
  if (code == NOT_REGULAR_FILE) return "not a regular file";
  if (code == EFBIG) return "larger than the limit of " + std::to_string(limit) + " bytes";
  return os_error_text(code);
}

}  // namespace tw
