#pragma once
// The positions of a tree, for comparing them with CPython's: one line
// "Kind line col end_line end_col" per node that has a position, each node before its
// children, children in CPython's field order, indented two spaces per level.
#include <string>

#include "tree/ast.h"

namespace tw::cli {

std::string node_locations(const tree::Module& module);

}  // namespace tw::cli
