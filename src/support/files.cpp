#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tw {

std::expected<std::string, int> read_file(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  std::string out;
  struct stat info{};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    out.reserve(static_cast<std::size_t>(info.st_size) + 1);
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
      int error = errno;
      ::close(fd);
      return std::unexpected(error);
    }
  }
  ::close(fd);
  return out;
}

}  // namespace tw
