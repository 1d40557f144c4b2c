// SmallStr, FastHasher, Arena and Constant: the value types under the syntax tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tree/arena.h"
#include "tree/fast_hash.h"
#include "tree/node.h"
#include "tree/small_str.h"

namespace tw::text {}
namespace tw::tree {}
namespace tw::parser {}
namespace tw::compile {}
using namespace tw::text;
using namespace tw::tree;
using namespace tw::parser;
using namespace tw::compile;

TEST(SmallStr, InlineUpTo22BytesHeapBeyond) {
  const std::string t22(22, 'a'), t23(23, 'b');
  SmallStr s22(t22), s23(t23), empty;
  EXPECT_TRUE(s22.is_inline());
  EXPECT_FALSE(s23.is_inline());
  EXPECT_TRUE(empty.is_inline());
  EXPECT_EQ(s22.as_str(), t22);
  EXPECT_EQ(s23.as_str(), t23);
  EXPECT_EQ(*empty, "");
  // Equality and hashing are those of the text, also against a plain string.
  EXPECT_EQ(s22, std::string_view(t22));
  EXPECT_EQ(s23, std::string_view(t23));
  EXPECT_EQ(FastHash{}(s22), FastHash{}(std::string_view(t22)));
  EXPECT_EQ(FastHash{}(s23), FastHash{}(t23));
  EXPECT_LT(SmallStr("abc"), SmallStr("abd"));
  EXPECT_LT(SmallStr("ab"), SmallStr("abc"));
  // Every length keeps every byte (short texts are copied in overlapping pieces).
  const std::string source = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (std::size_t n = 0; n <= 30; ++n) {
    std::string_view text(source.data() + 3, n);
    EXPECT_EQ(SmallStr(text).as_str(), text) << n;
  }
}

TEST(SmallStr, CopiesAndMovesKeepTheText) {
  const std::string long_text = "a_rather_long_identifier_name";
  SmallStr heap(long_text);
  SmallStr copy = heap;
  EXPECT_NE(copy.data(), heap.data());  // a heap value is copied, not shared
  EXPECT_EQ(copy, heap);
  SmallStr moved = std::move(copy);
  EXPECT_EQ(moved.as_str(), long_text);
  SmallStr assigned("x");
  assigned = moved;
  EXPECT_EQ(assigned.as_str(), long_text);
  assigned = SmallStr("short");
  EXPECT_EQ(assigned.as_str(), "short");
  assigned = assigned;  // self-assignment keeps the value
  EXPECT_EQ(assigned.as_str(), "short");
  EXPECT_EQ(SmallStr("a\"b\n\x01").debug(), "\"a\\\"b\\n\\x01\"");
}

TEST(SmallStr, ArenaIdentifiersOutliveNothingButViewArenaText) {
  Arena arena;
  const std::string long_text(40, 'z');
  SmallStr s = arena.str(long_text);
  EXPECT_FALSE(s.is_inline());
  EXPECT_EQ(s, std::string_view(long_text));
  SmallStr view_copy = s;
  EXPECT_EQ(view_copy.data(), s.data());  // copying a tree identifier never allocates
  SmallStr own = s.owned();
  EXPECT_NE(own.data(), s.data());
  EXPECT_EQ(own, s);
  EXPECT_TRUE(arena.str("short").is_inline());
}

TEST(FastHasher, MixingFollowsTheDefinition) {
  constexpr std::uint64_t K = 0x517cc1b727220a95ULL;
  auto step = [](std::uint64_t state, std::uint64_t w) { return (std::rotl(state, 5) ^ w) * K; };
  // The empty string is a single 0xFF step.
  EXPECT_EQ(FastHash{}(std::string_view()), std::uint64_t{0xFF} * K);
  // Nine bytes: one full little-endian chunk, the ninth byte alone, then 0xFF.
  std::uint64_t expect = step(step(step(0, 0x6867666564636261ULL), 0x69), 0xFF);
  EXPECT_EQ(FastHash{}(std::string_view("abcdefghi")), expect);
  // Integers of any width are one zero-extended step; signed values are not sign-extended.
  EXPECT_EQ(FastHash{}(std::uint8_t{7}), FastHash{}(std::uint64_t{7}));
  EXPECT_EQ(FastHash{}(std::int32_t{-1}), step(0, 0xFFFFFFFFULL));
  EXPECT_EQ(FastHash{}(std::pair<std::uint32_t, std::uint32_t>{1, 2}), step(step(0, 1), 2));
}

TEST(FastHasher, TransparentLookupInMaps) {
  FastMap<SmallStr, int> map;
  map.emplace(SmallStr("name"), 1);
  map.emplace(SmallStr(std::string(30, 'q')), 2);
  EXPECT_EQ(map.find(std::string_view("name"))->second, 1);
  EXPECT_EQ(map.find(std::string_view(std::string(30, 'q')))->second, 2);
  EXPECT_EQ(map.find(std::string_view("nam")), map.end());
}

TEST(Arena, AlignsGrowsAndCopies) {
  Arena arena(256);
  for (int i = 0; i < 1000; ++i) {
    auto* p = arena.allocate(static_cast<std::size_t>(i % 13) + 1, (i % 2) ? 8 : 1);
    if (i % 2) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    }
  }
  // A request larger than any chunk gets its own and leaves bumping intact.
  auto* big = static_cast<char*>(arena.allocate(3 << 20, 16));
  big[(3 << 20) - 1] = 1;
  EXPECT_GE(arena.bytes_reserved(), std::size_t{3} << 20);
  EXPECT_GE(arena.bytes_reserved(), arena.bytes_used());

  std::vector<int> v{1, 2, 3};
  Array<int> a = arena.list(v);
  v[0] = 99;  // the list is a copy
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a.back(), 3);
  EXPECT_THROW(a.at(3), tw::Fault);
  EXPECT_TRUE(arena.list(std::vector<int>{}).empty());
  EXPECT_EQ(arena.text("abc"), "abc");

  std::string_view texts[] = {"a", "a_name_longer_than_twenty_two"};
  Array<SmallStr> names = arena.names(texts);
  EXPECT_EQ(names[1], std::string_view("a_name_longer_than_twenty_two"));

  Arena moved = std::move(arena);  // memory stays where it was
  EXPECT_EQ(a[2], 3);
  EXPECT_EQ(names[0], std::string_view("a"));
}

TEST(Constant, IntegersAreCanonical) {
  Arena arena;
  struct Case { const char* digits; bool small; };
  const Case cases[] = {
      {"0", true},
      {"255", true},
      {"18446744073709551615", true},    // 2**64 - 1
      {"18446744073709551616", false},   // 2**64
      {"99999999999999999999", false},   // 20 digits above the limit
      {"1234567890123456789012345678901234567890", false},
  };
  for (const Case& c : cases) {
    Constant k = Constant::integer(arena, c.digits);
    EXPECT_EQ(k.int_is_small(), c.small) << c.digits;
    EXPECT_EQ(k.int_digits(), c.digits);
    EXPECT_EQ(k, Constant::integer(arena, c.digits));
  }
  EXPECT_EQ(Constant::integer(arena, "255"), Constant::integer(255));
  EXPECT_FALSE(Constant::integer(arena, "18446744073709551616") == Constant::integer(arena, "18446744073709551617"));
}

TEST(Constant, EqualityIsVariantAndPayload) {
  Arena arena;
  const Constant values[] = {
      Constant::none(), Constant::boolean(true), Constant::boolean(false), Constant::ellipsis(),
      Constant::str(arena, U"a\xdc80"), Constant::str(arena, U"a"), Constant::bytes(arena, "a"),
      Constant::integer(1), Constant::floating(1.0), Constant::floating(0.0), Constant::floating(-0.0),
      Constant::imaginary(1.0),
  };
  for (std::size_t i = 0; i < std::size(values); ++i)
    for (std::size_t j = 0; j < std::size(values); ++j) EXPECT_EQ(values[i] == values[j], i == j) << i << " " << j;
  EXPECT_EQ(Constant::str(arena, U"xy"), Constant::str(arena, U"xy"));
  // A lone surrogate survives as a code point.
  EXPECT_EQ(values[4].as_str()[1], char32_t{0xDC80});
  EXPECT_THROW(values[0].as_str(), tw::Fault);
  EXPECT_THROW(Constant::integer(arena, "18446744073709551616").int_small(), tw::Fault);
}
