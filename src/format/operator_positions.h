#pragma once
// The operators that the spacing stage surrounds with one blank each: binary, comparison
// and assignment operators (= of assignments, augmented assignments, := ), found from
// the tree so that unary operators, keyword arguments, defaults, slices, annotations and
// unpacking stars keep the spacing they were written with.
#include <cstdint>

#include "format/token_index.h"
#include "tree/ast.h"
#include <vector>

namespace tw::format {

// What one walk over the tree tells the spacing stage.
struct TreeMarks {
  std::vector<std::uint8_t> gaps;     // per token of the index: 1 for an operator to surround
  std::vector<LineRange> fstrings;    // the lines of every f-string and t-string
};

TreeMarks operator_positions(const TokenIndex& index, const tree::Module& module);

}  // namespace tw::format
