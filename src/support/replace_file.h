#pragma once
// Rewriting a user's file without ever damaging it. The new contents go to a temporary
// file in the same folder, which is written to disk (fsync), given the original's mode
// and owner, and renamed over the original. A rename is atomic: whatever happens (a full
// disk, an interrupt, a killed process) the file is the old one or the new one, never a
// stump. A symbolic link is followed: its target is replaced and the link stays.
//
// A hard-linked file cannot be replaced by a rename without separating it from its
// other names (they keep the old contents). Writing it in place would keep the link, but
// an interruption in the middle would damage the file under every name; so the rename
// wins and the caller is told (`links_broken`) to say so.
#include <expected>
#include <string>
#include <string_view>

namespace tw {

struct Replaced {
  std::string target;              // the file replaced (a symbolic link's target)
  unsigned long links_broken = 0;  // other hard links that keep the old contents
};

// Replaces the contents of the regular file `path` with `data`; on failure the file is
// left as it was and the error is the system's description ("... (os error N)").
std::expected<Replaced, std::string> replace_file(const std::string& path, std::string_view data);

}  // namespace tw
