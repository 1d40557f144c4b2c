#include "lexer/columns.h"

#include "text/utf8.h"

namespace tw::lexer {

std::size_t read_length(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t n = to - from;
  for (std::size_t i = text.find("\r\n", from); i != std::string_view::npos && i + 1 < to; i = text.find("\r\n", i + 2))
    --n;
  return n;
}

std::uint32_t read_prefix_chars(std::string_view text, std::size_t from, std::size_t bytes) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  std::uint32_t chars = 0;
  std::size_t i = from;
  while (bytes > 0) {
    if (i >= text.size()) return chars + 1;  // the virtual final line feed
    if (p[i] == '\r' && i + 1 < text.size() && p[i + 1] == '\n') {
      i += 2;
      --bytes;
      ++chars;
      continue;
    }
    const std::uint32_t len = char_length(p + i, text.size() - i);
    if (len > bytes) break;  // cut by the limit
    i += len;
    bytes -= len;
    ++chars;
  }
  return chars;
}

}  // namespace tw::lexer
