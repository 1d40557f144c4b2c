#pragma once
// The hash of an identifier for the per-file name interners (the scope analysis and the
// lint road's scope checker): names are short, so two overlapping loads cover a name of
// up to 16 bytes without a loop over its bytes. Nothing observable depends on its values:
// the interners number names in order of first sight.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tw::tree {

inline std::uint64_t name_hash(std::string_view name) {
  auto load8 = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
  };
  auto load4 = [](const char* at) {
    std::uint32_t w;
    std::memcpy(&w, at, 4);
    return std::uint64_t{w};
  };
  const char* p = name.data();
  const std::size_t n = name.size();
  std::uint64_t a = 0, b = 0;
  if (n >= 8) {
    a = load8(p);
    b = load8(p + n - 8);
    for (std::size_t i = 8; i + 8 < n; i += 8) a = (std::rotl(a, 23) ^ load8(p + i)) * 0x9E3779B97F4A7C15ULL;
  } else if (n >= 4) {
    a = load4(p);
    b = load4(p + n - 4);
  } else if (n > 0) {
    a = static_cast<unsigned char>(p[0]) | (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
        (std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
  }
  std::uint64_t h = (a ^ (std::uint64_t{n} << 56)) * 0x9E3779B97F4A7C15ULL;
  h = (std::rotl(h, 29) ^ b) * 0xC2B2AE3D27D4EB4FULL;
  return h ^ (h >> 31);
}

}  // namespace tw::tree
