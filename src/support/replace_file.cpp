#include "support/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "support/files.h"
#include "support/os_error.h"

namespace tw {

namespace {

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t put = ::write(fd, data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// The original's owner where this process may give it (a member of the file's group
// may at least keep the group), then its mode: changing the owner clears the set-ID bits.
bool keep_owner_and_mode(int fd, const struct stat& original) {
  struct stat own{};
  if (::fstat(fd, &own) == 0 && (own.st_uid != original.st_uid || own.st_gid != original.st_gid)) {
    if (::fchown(fd, original.st_uid, original.st_gid) != 0 && errno == EPERM)
      (void)::fchown(fd, static_cast<uid_t>(-1), original.st_gid);
  }
  return ::fchmod(fd, original.st_mode & 07777) == 0;
}

// Makes the rename itself durable; where the folder cannot be synced the rename has
// still happened.
void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::expected<Replaced, std::string> replace_file(const std::string& path, std::string_view data) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::unexpected(os_error_text(errno));
  Replaced out{resolved};
  struct stat original{};
  if (::stat(out.target.c_str(), &original) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(original.st_mode)) return std::unexpected(read_error_text(NOT_REGULAR_FILE));
  // The rename needs only the folder's permission: the file's own must allow writing
  // too, or a read-only file would be replaced behind its owner's back.
  int check = ::open(out.target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (check < 0) return std::unexpected(os_error_text(errno));
  ::close(check);

  const std::size_t slash = out.target.rfind('/');
  const std::string folder = out.target.substr(0, slash == 0 ? 1 : slash);
  const std::string suffix = ".tidewright-tmp";  // never a source suffix: a stray copy is never read as code
  std::string name = out.target.substr(0, slash + 1) + "." + out.target.substr(slash + 1) + ".XXXXXX" + suffix;
  std::vector<char> temporary(name.begin(), name.end());
  temporary.push_back('\0');
  int fd = ::mkostemps(temporary.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  int error = write_all(fd, data) && keep_owner_and_mode(fd, original) && ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.data(), out.target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.data());
    return std::unexpected(os_error_text(error));
  }
  sync_folder(folder);
  out.links_broken = original.st_nlink > 1 ? static_cast<unsigned long>(original.st_nlink - 1) : 0;
  return out;
}

}  // namespace tw
