#pragma once
// FastHasher: the non-cryptographic hasher of every hash map and set in the engine (keys
// are names, strings, small integers and position pairs). One 64-bit word of state,
// mixed per 64-bit input word; no final scrambling. FastHash is the functor to name as
// the hasher of std::unordered_map/set; it is transparent, so a table keyed by std::string
// or SmallStr can be probed with a std::string_view.
// Final: hash values are part of the engine's observable iteration orders.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tw::tree {

class SmallStr;

class FastHasher {
 public:
  static constexpr std::uint64_t MULTIPLIER = 0x517cc1b727220a95ULL;

  // One mixing step with the word w.
  void write_word(std::uint64_t w) { state_ = (std::rotl(state_, 5) ^ w) * MULTIPLIER; }

  // Each full 8-byte chunk is one little-endian word; a tail of 1-7 bytes is zero-padded.
  void write_bytes(const void* data, std::size_t size) {
    static_assert(std::endian::native == std::endian::little, "FastHasher reads words little-endian");
    const auto* p = static_cast<const unsigned char*>(data);
    for (; size >= 8; p += 8, size -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      write_word(w);
    }
    if (size) {
      std::uint64_t w = 0;
      std::memcpy(&w, p, size);
      write_word(w);
    }
  }

  // An integer of any width: one step with the value zero-extended to 64 bits.
  template <class I>
    requires std::is_integral_v<I>
  void write_int(I value) {
    write_word(static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<I>>(value)));
  }

  // A string: its bytes, then one step with 0xFF (so "ab","c" and "a","bc" differ).
  void write_str(std::string_view text) {
    write_bytes(text.data(), text.size());
    write_word(0xFF);
  }

  std::uint64_t finish() const { return state_; }

 private:
  std::uint64_t state_ = 0;
};

// The hash functor: a fresh FastHasher per key.
struct FastHash {
  using is_transparent = void;

  std::size_t operator()(std::string_view text) const {
    FastHasher h;
    h.write_str(text);
    return h.finish();
  }
  std::size_t operator()(const std::string& text) const { return (*this)(std::string_view(text)); }
  std::size_t operator()(const char* text) const { return (*this)(std::string_view(text)); }
  std::size_t operator()(const SmallStr& text) const;  // defined in small_str.h

  template <class I>
    requires std::is_integral_v<I>
  std::size_t operator()(I value) const {
    FastHasher h;
    h.write_int(value);
    return h.finish();
  }

  template <class A, class B>
    requires std::is_integral_v<A> && std::is_integral_v<B>
  std::size_t operator()(const std::pair<A, B>& pair) const {
    FastHasher h;
    h.write_int(pair.first);
    h.write_int(pair.second);
    return h.finish();
  }
};

template <class K, class V>
using FastMap = std::unordered_map<K, V, FastHash, std::equal_to<>>;
template <class K>
using FastSet = std::unordered_set<K, FastHash, std::equal_to<>>;

}  // namespace tw::tree
