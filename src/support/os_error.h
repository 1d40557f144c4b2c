#pragma once
// The text of an operating-system error number as users see it in OSError messages:
// the system's description followed by " (os error N)".
#include <string>

namespace tw {

std::string os_error_text(int code);

}  // namespace tw
