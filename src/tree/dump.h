#pragma once
// The canonical text dump of a tree: CPython's ast.dump of the same grammar with its
// default arguments (field names, no positions, no indentation; under 3.13 and later
// with show_empty=True, which keeps the 3.12 shape): empty lists are written, absent
// optional fields are left out, a missing element inside a list is "None". The
// formatter compares these dumps to prove that formatting kept a program's meaning.
#include <string>
#include <unordered_map>
#include <vector>

#include "support/grammar.h"
#include "tree/ast.h"

namespace tw::tree {

std::string dump_module(const Module& module, Grammar grammar);
std::string dump_module(const Array<Stmt*>& body, Grammar grammar);

// Intended edits of a tree, applied while dumping it: a statement replaced by another
// (null: removed), an expression replaced by another. A block that loses all its
// statements dumps as holding one `Pass()` (what an edit of the source must then
// write); the module body stays empty. The fixer proves a rewritten source by comparing
// its dump with the input's dump under the edits the rewrite intends.
struct TreeEdits {
  std::unordered_map<const Stmt*, const Stmt*> stmts;
  std::unordered_map<const Stmt*, std::vector<const Stmt*>> splits;  // one statement become several
  std::unordered_map<const Expr*, const Expr*> exprs;
};
std::string dump_module(const Array<Stmt*>& body, Grammar grammar, const TreeEdits& edits);

// One node's dump appended to `out`. Having no positions, it doubles as the structural
// key of an expression: two expressions dump equal exactly when they have the same
// shape and values, wherever they stand (constants: same variant and same payload).
void write_stmt(std::string& out, const Stmt& s, Grammar grammar);
void write_expr(std::string& out, const Expr& e, Grammar grammar);
void write_pattern(std::string& out, const Pattern& p, Grammar grammar);

}  // namespace tw::tree
