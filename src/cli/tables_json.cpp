#include "cli/tables_json.h"

#include "cli/json.h"

namespace tw::cli {

namespace {

using compile::BlockKind;
using compile::SymbolTables;
using compile::Table;

const char* kind_name(BlockKind kind) {
  switch (kind) {
    case BlockKind::Function: return "Function";
    case BlockKind::Class: return "Class";
    case BlockKind::Module: return "Module";
    case BlockKind::Annotation: return "Annotation";
    case BlockKind::TypeVariable: return "TypeVariable";
    case BlockKind::TypeAlias: return "TypeAlias";
    case BlockKind::TypeParameters: return "TypeParameters";
  }
  return "?";
}

void write_table(std::string& out, const SymbolTables& st, const Table& t);

void write_children(std::string& out, const SymbolTables& st, const Table& t, bool& first) {
  for (std::uint32_t c : t.children) {
    const Table& child = st.tables[c];
    if (child.inlined_comprehension() && !t.can_see_class_scope) {
      write_children(out, st, child, first);
      continue;
    }
    if (!first) out += ", ";
    first = false;
    write_table(out, st, child);
  }
}

void write_table(std::string& out, const SymbolTables& st, const Table& t) {
  out += "{\"kind\": \"";
  out += kind_name(t.kind);
  out += "\", \"name\": ";
  json::write_string(out, t.name);
  out += ", \"lineno\": ";
  out += std::to_string(t.line);
  out += ", \"symbols\": [";
  for (std::size_t i = 0; i < t.symbols.size(); ++i) {
    if (i) out += ", ";
    out += '[';
    json::write_string(out, t.symbols[i].name);
    out += ", ";
    out += std::to_string(t.symbols[i].flags);
    out += ", ";
    out += std::to_string(static_cast<int>(compile::scope_of(t.symbols[i].flags)));
    out += ']';
  }
  out += "], \"children\": [";
  bool first = true;
  write_children(out, st, t, first);
  out += "]}";
}

}  // namespace

void write_tables(std::string& out, const SymbolTables& tables) {
  if (!tables.tables.empty()) write_table(out, tables, tables.module());
}

}  // namespace tw::cli
