#pragma once
// UTF-8 helpers for the scanner: counting characters in bulk and decoding one code
// point. The scanner's input is decoded text, but nothing here may misbehave on a
// malformed sequence: a byte that does not start a valid sequence counts as one
// character of its own.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tw::text {

// Number of characters (bytes that are not UTF-8 continuation bytes) in [p, p + n),
// eight bytes at a time.
inline std::size_t count_chars(const unsigned char* p, std::size_t n) {
  constexpr std::uint64_t HIGH = 0x8080808080808080ull;
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if ((w & HIGH) == 0) {
      count += 8;
      continue;
    }
    // A continuation byte has bit 7 set and bit 6 clear; (w << 1) brings each byte's
    // bit 6 into its bit 7.
    count += 8 - static_cast<std::size_t>(std::popcount(w & ~(w << 1) & HIGH));
  }
  for (; i < n; ++i) count += (p[i] & 0xC0) != 0x80;
  return count;
}

// Offset of the first byte >= 0x80 at or after `from`, or `size` when there is none.
inline std::size_t find_non_ascii(const unsigned char* p, std::size_t from, std::size_t size) {
  std::size_t i = from;
  for (; i + 32 <= size; i += 32) {  // four words at a time through the ASCII stretches
    std::uint64_t w[4];
    std::memcpy(w, p + i, 32);
    if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) break;
  }
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  for (; i < size; ++i)
    if (p[i] >= 0x80) return i;
  return size;
}

struct Decoded {
  char32_t cp;
  std::uint32_t len;  // bytes consumed, at least 1
};

// Decodes the code point at p[0] (n > 0 bytes available). A malformed sequence gives
// U+FFFD and consumes one byte.
inline Decoded decode_utf8(const unsigned char* p, std::size_t n) {
  unsigned char b = p[0];
  if (b < 0x80) return {b, 1};
  auto cont = [&](std::size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
  if (b >= 0xC2 && b < 0xE0 && cont(1)) return {char32_t((b & 0x1F) << 6 | (p[1] & 0x3F)), 2};
  if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
    char32_t c = (b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    if (c >= 0x800) return {c, 3};
  } else if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
    char32_t c = (b & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    if (c >= 0x10000 && c <= 0x10FFFF) return {c, 4};
  }
  return {0xFFFD, 1};
}

// Length in bytes of the character starting at p[0] (n > 0 bytes available).
inline std::uint32_t char_length(const unsigned char* p, std::size_t n) {
  return p[0] < 0x80 ? 1 : decode_utf8(p, n).len;
}

// Appends the UTF-8 form of `c` (a surrogate comes out as its three-byte form).
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes the character starting at byte `i` of `text` and advances `i` past it.
inline char32_t next_char(std::string_view text, std::size_t& i) {
  Decoded d = decode_utf8(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i);
  i += d.len;
  return d.cp;
}

}  // namespace tw::text
