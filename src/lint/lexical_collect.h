#pragma once
// The walk of the lexical analysis: matches every scope-creating node to its block of
// the symbol tables and records every read and every import, before resolution.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compile/symtable.h"
#include "tree/ast.h"
#include "tree/fast_hash.h"

namespace tw::lint {

struct RawRead {
  tree::SmallStr mangled;
  tree::SmallStr name;  // as written
  tree::Loc loc;
  std::uint32_t block = 0;
  bool in_annotation = false;
  bool in_comprehension = false;
};

struct RawImport {
  tree::SmallStr name;     // the bound name
  tree::SmallStr mangled;  // as the block's symbol
  tree::Loc loc;           // of the alias
  std::uint32_t block = 0;
  bool re_export = false;  // `import x as x`, `from m import x as x`
};

struct Collected {
  std::vector<RawRead> reads;
  std::vector<RawImport> imports;
  std::vector<std::uint32_t> entered;  // blocks in entering order, the module first
  std::vector<std::int32_t> parent;    // per block: the enclosing block, -1 when not entered
  tree::FastSet<tree::SmallStr> module_walrus;  // module names bound by `:=`
  std::optional<std::string> error;    // the walk could not match a scope
};

Collected collect(const tree::Array<tree::Stmt*>& body, const compile::SymbolTables& tables);

// The names a comprehension's `for` target binds.
void collect_names(const tree::Expr& target, std::vector<tree::SmallStr>& out);

}  // namespace tw::lint
