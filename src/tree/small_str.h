#pragma once
// SmallStr: the identifier string of the tree (names, attributes, aliases, parameter
// names) and a cheap key for the passes' hash tables. A fixed 24-byte value:
//   inline: tag 0, a length byte (0-22), then the UTF-8 text in place;
//   heap:   tag 1, a pointer to an owned immutable copy, and the length;
//   arena:  tag 2, a pointer to text owned by a tree's Arena, and the length.
// A text of at most 22 bytes is always inline. Longer identifiers built by the parser
// live in the file's arena (tree nodes are never destroyed one by one, so they must not
// own heap memory). Copying an arena value copies the view: like every reference into
// the tree it is valid while the Module lives, which covers every pass over that file;
// `owned()` makes an independent copy for anything that must outlive the tree.
// Copying a heap value copies the text. Equality, ordering and hashing are those of
// the text.
// Final.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

#include "tree/fast_hash.h"

namespace tw::tree {

class SmallStr {
 public:
  static constexpr std::size_t INLINE_CAPACITY = 22;

  SmallStr() noexcept { inline_.tag = INLINE; inline_.len = 0; }
  // Short texts (every name but a few) are copied here, without a call.
  explicit SmallStr(std::string_view text) {
    if (text.size() <= INLINE_CAPACITY) {
      inline_.tag = INLINE;
      inline_.len = static_cast<std::uint8_t>(text.size());
      copy_short(inline_.text, text.data(), text.size());
    } else {
      assign_copy(text);
    }
  }
  explicit SmallStr(const char* text) : SmallStr(std::string_view(text)) {}
  SmallStr(const SmallStr& other);
  SmallStr(SmallStr&& other) noexcept {
    if (other.inline_.tag == INLINE) {
      inline_ = other.inline_;
    } else {
      heap_ = other.heap_;
      other.inline_.tag = INLINE;  // the heap text (if owned) moved here
      other.inline_.len = 0;
    }
  }
  SmallStr& operator=(const SmallStr& other);
  SmallStr& operator=(SmallStr&& other) noexcept;
  ~SmallStr() { release(); }

  // A value that refers to `text` without owning it when it is longer than 22 bytes.
  // Only for texts that outlive every use of the value (the tree's arena).
  static SmallStr borrowing(std::string_view text);

  std::string_view as_str() const noexcept {
    return inline_.tag == INLINE ? std::string_view(inline_.text, inline_.len)
                                 : std::string_view(heap_.ptr, heap_.len);
  }
  std::string_view operator*() const noexcept { return as_str(); }
  operator std::string_view() const noexcept { return as_str(); }
  // A value that owns its text (inline or heap) whatever this one is.
  SmallStr owned() const { return SmallStr(as_str()); }
  std::string to_string() const { return std::string(as_str()); }
  const char* data() const noexcept { return inline_.tag == INLINE ? inline_.text : heap_.ptr; }
  std::size_t size() const noexcept { return inline_.tag == INLINE ? inline_.len : heap_.len; }
  bool empty() const noexcept { return size() == 0; }
  bool is_inline() const noexcept { return inline_.tag == INLINE; }

  // The text quoted and escaped like a string literal (for diagnostics).
  std::string debug() const;

  friend bool operator==(const SmallStr& a, const SmallStr& b) noexcept { return a.as_str() == b.as_str(); }
  friend bool operator==(const SmallStr& a, std::string_view b) noexcept { return a.as_str() == b; }
  friend std::strong_ordering operator<=>(const SmallStr& a, const SmallStr& b) noexcept {
    return a.as_str() <=> b.as_str();
  }
  friend std::strong_ordering operator<=>(const SmallStr& a, std::string_view b) noexcept {
    return a.as_str() <=> b;
  }

 private:
  enum : std::uint8_t { INLINE = 0, HEAP = 1, ARENA = 2 };
  struct Inline {
    std::uint8_t tag;
    std::uint8_t len;
    char text[INLINE_CAPACITY];
  };
  struct Pointer {
    std::uint8_t tag;
    const char* ptr;
    std::size_t len;
  };
  void release() noexcept {
    if (inline_.tag == HEAP) delete[] heap_.ptr;
  }
  void assign_copy(std::string_view text);
  // Copies n <= 22 bytes with loads that stay inside [from, from + n).
  static void copy_short(char* to, const char* from, std::size_t n) noexcept {
    if (n >= 8) {
      std::uint64_t a, b;
      std::memcpy(&a, from, 8);
      std::memcpy(&b, from + n - 8, 8);
      if (n > 16) {
        std::uint64_t m;
        std::memcpy(&m, from + 8, 8);
        std::memcpy(to + 8, &m, 8);
      }
      std::memcpy(to, &a, 8);
      std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, from, 4);
      std::memcpy(&b, from + n - 4, 4);
      std::memcpy(to, &a, 4);
      std::memcpy(to + n - 4, &b, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }

  union {
    Inline inline_;
    Pointer heap_;
  };
};

static_assert(sizeof(SmallStr) == 24);

std::ostream& operator<<(std::ostream& out, const SmallStr& s);

inline std::size_t FastHash::operator()(const SmallStr& text) const { return (*this)(text.as_str()); }

}  // namespace tw::tree
