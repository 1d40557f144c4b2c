#include "tree/small_str.h"

#include <ostream>

namespace tw::tree {

void SmallStr::assign_copy(std::string_view text) {
  if (text.size() <= INLINE_CAPACITY) {
    inline_.tag = INLINE;
    inline_.len = static_cast<std::uint8_t>(text.size());
    if (!text.empty()) std::memcpy(inline_.text, text.data(), text.size());
    return;
  }
  char* copy = new char[text.size()];
  std::memcpy(copy, text.data(), text.size());
  heap_.tag = HEAP;
  heap_.ptr = copy;
  heap_.len = text.size();
}

SmallStr SmallStr::borrowing(std::string_view text) {
  if (text.size() <= INLINE_CAPACITY) return SmallStr(text);
  SmallStr s;
  s.heap_.tag = ARENA;
  s.heap_.ptr = text.data();
  s.heap_.len = text.size();
  return s;
}

SmallStr::SmallStr(const SmallStr& other) {
  if (other.inline_.tag == HEAP)
    assign_copy(other.as_str());
  else if (other.inline_.tag == INLINE)
    inline_ = other.inline_;
  else
    heap_ = other.heap_;  // a view of arena text stays a view
}

SmallStr& SmallStr::operator=(const SmallStr& other) {
  if (this == &other) return *this;
  // Copy before releasing: `other` may view text that we own.
  SmallStr copy(other);
  *this = std::move(copy);
  return *this;
}

SmallStr& SmallStr::operator=(SmallStr&& other) noexcept {
  if (this == &other) return *this;
  release();
  if (other.inline_.tag == INLINE) {
    inline_ = other.inline_;
  } else {
    heap_ = other.heap_;
    other.inline_.tag = INLINE;
    other.inline_.len = 0;
  }
  return *this;
}

std::string SmallStr::debug() const {
  static const char HEX[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : as_str()) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += HEX[c >> 4];
          out += HEX[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::ostream& operator<<(std::ostream& out, const SmallStr& s) { return out << s.as_str(); }

}  // namespace tw::tree
