#pragma once
// Structural equality of two trees, exactly as strict as comparing their canonical dumps
// (dump.h) but without writing them: the same node kinds, the same fields present, the
// same identifiers, operators, integers and optional texts, and constants of the same
// variant with the same payload (floats by bit pattern). Positions are not compared,
// nor anything else the dump leaves out (the module's type_ignores). The formatter's
// proof asks this of the input's tree and the tree of its result.
#include "tree/ast.h"

namespace tw::tree {

// True exactly when dump_module(a) == dump_module(b) (for trees whose constants hold no
// NaN, which no literal produces). Recurses as deep as the trees: run it on a large
// stack, as the parser.
bool same_tree(const Array<Stmt*>& a, const Array<Stmt*>& b);
inline bool same_tree(const Module& a, const Module& b) { return same_tree(a.body, b.body); }

}  // namespace tw::tree
