#pragma once
// The analysed symbol tables as JSON, in the shape the CPython oracle gives for
// `symtable.symtable` (tests/oracle/answer.py): {"kind", "name", "lineno", "symbols":
// [[name, flags, scope], ...], "children": [...]}, children as CPython lists them (the
// children of an inlined comprehension stand in its place).
#include <string>

#include "compile/symtable.h"

namespace tw::cli {

void write_tables(std::string& out, const compile::SymbolTables& tables);

}  // namespace tw::cli
