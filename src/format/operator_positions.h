#pragma once
// The operators that the spacing stage surrounds with one blank each: binary, comparison
// and assignment operators (= of assignments, augmented assignments, := ), found from
// the tree so that unary operators, keyword arguments, defaults, slices, annotations and
// unpacking stars keep the spacing they were written with.
#include <cstdint>

#include "format/token_index.h"
#include "tree/ast.h"
#include "tree/fast_hash.h"

namespace tw::format {

// Starts of the operator tokens to surround with blanks, as line << 32 | column.
using GapSet = tree::FastSet<std::uint64_t>;
inline std::uint64_t gap_key(const Pos& p) { return static_cast<std::uint64_t>(p.line) << 32 | p.col; }

GapSet operator_positions(const TokenIndex& index, const tree::Module& module);

}  // namespace tw::format
