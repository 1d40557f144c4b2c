#pragma once
// The canonical text dump of a tree: CPython's ast.dump of the same grammar with its
// default arguments (field names, no positions, no indentation; under 3.13 and later
// with show_empty=True, which keeps the 3.12 shape): empty lists are written, absent
// optional fields are left out, a missing element inside a list is "None". The
// formatter compares these dumps to prove that formatting kept a program's meaning.
#include <string>

#include "support/grammar.h"
#include "tree/ast.h"

namespace tw::tree {

std::string dump_module(const Module& module, Grammar grammar);
std::string dump_module(const Array<Stmt*>& body, Grammar grammar);

// One node's dump appended to `out`. Having no positions, it doubles as the structural
// key of an expression: two expressions dump equal exactly when they have the same
// shape and values, wherever they stand (constants: same variant and same payload).
void write_stmt(std::string& out, const Stmt& s, Grammar grammar);
void write_expr(std::string& out, const Expr& e, Grammar grammar);
void write_pattern(std::string& out, const Pattern& p, Grammar grammar);

}  // namespace tw::tree
