#pragma once
// Source range of a tree node. Columns are 0-based UTF-8 byte offsets within their line
// (the parser runs the tokenizer in byte-column mode), equal to CPython's col_offset.
// Final: the tree, the parser and every pass rely on this exact shape.
#include <cstdint>

namespace tw::tree {

struct Loc {
  std::uint32_t line = 0;      // line of the first character, 1-based
  std::uint32_t col = 0;       // byte column of the first character
  std::uint32_t end_line = 0;  // line of the position just after the last character
  std::uint32_t end_col = 0;   // byte column of the position just after the last character

  friend constexpr bool operator==(const Loc&, const Loc&) = default;
};

// The range from the start of `a` to the end of `b`.
constexpr Loc span(const Loc& a, const Loc& b) { return {a.line, a.col, b.end_line, b.end_col}; }

}  // namespace tw::tree
