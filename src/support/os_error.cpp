#include "support/os_error.h"

#include <cstring>

namespace tw {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r returns the text (possibly not in buffer).
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::string out(text);
  out += " (os error ";
  out += std::to_string(code);
  out += ')';
  return out;
}

}  // namespace tw
