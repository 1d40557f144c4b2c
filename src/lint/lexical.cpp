// The lexical report: the limits that defeat lexical reasoning, the resolution of
// every read the Collector recorded, the import records and the scopes.
#include "lint/lexical.h"

#include <algorithm>
#include <set>
#include <utility>

#include "lint/lexical_collect.h"
#include "text/unicode.h"
#include "tree/visitor.h"

namespace tw::lint {

using namespace tw::tree;
using compile::BlockKind;
using compile::SymbolFlags;
using compile::Scope;
using compile::SymbolTables;
using compile::Table;
namespace sym = compile::sym;

std::string_view status_text(ReadStatus status) {
  switch (status) {
    case ReadStatus::Comprehension: return "comprehension";
    case ReadStatus::Local: return "local";
    case ReadStatus::Closure: return "closure";
    case ReadStatus::ImplicitClass: return "implicit_class";
    case ReadStatus::Module: return "module";
    case ReadStatus::BuiltinOrImplicit: return "builtin_or_implicit";
    case ReadStatus::Unresolved: return "unresolved";
  }
  return "unresolved";
}

namespace {
std::uint64_t position_key(std::size_t line, std::size_t column) {
  return (static_cast<std::uint64_t>(line) << 32) | static_cast<std::uint32_t>(column);
}
}  // namespace

ReadIndex index_reads(const LexicalReport& report) {
  ReadIndex index;
  index.reserve(report.reads.size());
  for (const Read& r : report.reads) index.emplace(position_key(r.line, r.column), r.status);
  return index;
}

std::optional<ReadStatus> status_at(const ReadIndex& index, std::size_t line, std::size_t column) {
  auto it = index.find(position_key(line, column));
  if (it == index.end()) return std::nullopt;
  return it->second;
}

namespace {

// A def, class or generic's type-parameter block: it binds its name in the parent.
bool is_definition_block(const Table& c) {
  return c.kind == BlockKind::Class || c.kind == BlockKind::TypeParameters ||
         (c.kind == BlockKind::Function && c.comprehension == compile::ComprehensionKind::None &&
          c.name.as_str() != "lambda");
}

}  // namespace

bool symbol_is_bound(const SymbolTables& tables, std::uint32_t block, std::string_view name) {
  const Table& t = tables.tables[block];
  if (t.lookup(name) & (sym::LOCAL | sym::PARAM | sym::IMPORT)) return true;
  for (std::uint32_t child : t.children) {
    const Table& c = tables.tables[child];
    if (is_definition_block(c) && c.name.as_str() == name) return true;
  }
  return false;
}

namespace {

// Constructs whose presence the analysis cannot see through, with their messages.
class Limits final : public Visitor {
 public:
  std::set<std::string> messages;

  void visit_stmt(const Stmt& s) override {
    if (has_type_parameter_scope(s))
      messages.insert("Type parameter scope at line " + std::to_string(s.loc.line) + ".");
    if (const auto* from = s.dyn<ImportFrom>(); from && is_wildcard_import(from->names))
      messages.insert("Wildcard import at line " + std::to_string(s.loc.line) + ".");
    walk_stmt(*this, s);
  }

  void visit_expr(const Expr& e) override {
    if (const auto* n = e.dyn<Name>(); n && n->ctx == ExprContext::Load && is_dynamic_namespace_name(n->id.as_str()))
      messages.insert("Dynamic namespace access at line " + std::to_string(e.loc.line) + ".");
    walk_expr(*this, e);
  }
};

// The words of every string constant and every type comment, gathered only for the
// names that need them (imports nothing reads).
class MentionedWords final : public Visitor {
 public:
  explicit MentionedWords(const FastSet<std::string>& wanted) : wanted_(wanted) {}
  FastSet<std::string> found;

  void visit_expr(const Expr& e) override {
    if (const auto* c = e.dyn<ConstantExpr>(); c && c->value.is(ConstantKind::Str)) {
      buffer_.clear();
      for (char32_t cp : c->value.as_str()) text::append_utf8(buffer_, cp);
      words(buffer_);
    }
    walk_expr(*this, e);
  }

  void words(std::string_view text) {
    if (!may_mention(text)) return;
    pieces_.clear();
    split_words(text, pieces_);
    for (std::string_view w : pieces_)
      if (auto it = wanted_.find(w); it != wanted_.end()) found.insert(*it);
  }

 private:
  // A text holds a wanted word only if it holds the name at all: with few names, a
  // substring search rules most texts out before they are split into words.
  bool may_mention(std::string_view text) const {
    if (wanted_.size() > 8) return true;
    for (const std::string& name : wanted_)
      if (text.find(name) != std::string_view::npos) return true;
    return false;
  }

  const FastSet<std::string>& wanted_;
  std::string buffer_;
  std::vector<std::string_view> pieces_;
};

std::string_view kind_text(BlockKind kind) {
  switch (kind) {
    case BlockKind::Function: return "function";
    case BlockKind::Class: return "class";
    case BlockKind::Module: return "module";
    case BlockKind::Annotation: return "annotation";
    case BlockKind::TypeVariable: return "TypeVar bound";
    case BlockKind::TypeAlias: return "type alias";
    case BlockKind::TypeParameters: return "type parameter";
  }
  return "function";
}

// Names that some block declares `global` and binds there: module bindings that the
// module's own block does not show as bound.
FastSet<std::string_view> declared_global_bindings(const SymbolTables& tables) {
  FastSet<std::string_view> out;
  for (const Table& t : tables.tables)
    for (const compile::Symbol& s : t.symbols)
      if ((s.flags & sym::GLOBAL) && (s.flags & (sym::LOCAL | sym::PARAM | sym::IMPORT))) out.insert(s.name.as_str());
  return out;
}

// Resolves the reads in one pass over them: each read looks its name up once in its
// block (and, when it falls through, once in the module); the bindings reads resolve
// to are marked in a flat table indexed by symbol position.
class Resolver {
 public:
  Resolver(const SymbolTables& tables, const Collected& collected)
      : tables_(tables), collected_(collected), global_bindings_(declared_global_bindings(tables)) {
    first_symbol_.reserve(tables.tables.size());
    std::size_t total = 0;
    for (std::uint32_t b = 0; b < tables.tables.size(); ++b) {
      const Table& t = tables.tables[b];
      first_symbol_.push_back(total);
      total += t.symbols.size();
      for (std::uint32_t child : t.children) {
        const Table& c = tables.tables[child];
        if (is_definition_block(c) && !(t.lookup(c.name.as_str()) & sym::BOUND))
          definitions_.emplace_back(b, c.name.as_str());
      }
    }
    resolved_.assign(total, 0);
  }

  bool resolved_to(std::uint32_t block, std::string_view name) const {
    std::int32_t symbol = tables_.tables[block].find(name);
    return symbol >= 0 && resolved_[first_symbol_[block] + static_cast<std::size_t>(symbol)];
  }

  ReadStatus resolve(const RawRead& r) {
    std::string_view n = r.mangled;
    if (r.in_comprehension) return ReadStatus::Comprehension;
    const Table& b = tables_.tables[r.block];
    std::int32_t symbol = b.find(n);
    SymbolFlags flags = symbol < 0 ? 0 : b.symbols[static_cast<std::size_t>(symbol)].flags;
    Scope scope = compile::scope_of(flags);
    if ((scope == Scope::Local || scope == Scope::Cell) && bound_in(r.block, flags, n))
      return mark(r.block, symbol, ReadStatus::Local);
    if (r.block == 0 && (flags & sym::BOUND)) return mark(0, symbol, ReadStatus::Local);
    if (flags && scope == Scope::Free) {
      for (std::int32_t a = collected_.parent[r.block]; a >= 0; a = collected_.parent[static_cast<std::size_t>(a)]) {
        const Table& t = tables_.tables[static_cast<std::size_t>(a)];
        if (t.kind != BlockKind::Function && t.kind != BlockKind::TypeParameters) continue;
        std::int32_t found = t.find(n);
        SymbolFlags f = found < 0 ? 0 : t.symbols[static_cast<std::size_t>(found)].flags;
        Scope s = compile::scope_of(f);
        if (f && (s == Scope::Local || s == Scope::Cell))
          return mark(static_cast<std::uint32_t>(a), found, ReadStatus::Closure);
      }
      if (n == "__class__") return ReadStatus::ImplicitClass;
    }
    const Table& module = tables_.module();
    std::int32_t in_module = r.block == 0 ? symbol : module.find(n);
    SymbolFlags module_flags = in_module < 0 ? 0 : module.symbols[static_cast<std::size_t>(in_module)].flags;
    if ((!collected_.module_walrus.empty() && collected_.module_walrus.contains(r.mangled)) ||
        bound_in(0, module_flags, n) || global_bindings_.contains(n))
      return mark(0, in_module, ReadStatus::Module);
    if (is_builtin_name(n) || is_implicit_module_name(n)) return ReadStatus::BuiltinOrImplicit;
    return ReadStatus::Unresolved;
  }

 private:
  // symbol_is_bound, given the name's flags in the block.
  bool bound_in(std::uint32_t block, SymbolFlags flags, std::string_view name) const {
    if (flags & sym::BOUND) return true;
    for (const auto& [b, definition] : definitions_)
      if (b == block && definition == name) return true;
    return false;
  }

  ReadStatus mark(std::uint32_t block, std::int32_t symbol, ReadStatus status) {
    if (symbol >= 0) resolved_[first_symbol_[block] + static_cast<std::size_t>(symbol)] = 1;
    return status;
  }

  const SymbolTables& tables_;
  const Collected& collected_;
  FastSet<std::string_view> global_bindings_;
  std::vector<std::size_t> first_symbol_;  // per block: where its symbols start in resolved_
  std::vector<char> resolved_;             // per symbol: some read resolved to it
  // (block, name) of the definitions whose name their block's table does not show as
  // bound (rare): the only ones symbol_is_bound finds by scanning the children.
  std::vector<std::pair<std::uint32_t, std::string_view>> definitions_;
};

}  // namespace

LexicalReport analyze_with(const Array<Stmt*>& body, const text::SourceFile& source,
                           std::span<const text::CommentRange> comments, const SymbolTables& tables,
                           bool keep_going, bool findings_only) {
  LexicalReport report;
  report.notes.emplace_back(LEXICAL_NOTE);
  Collected collected;
  if (keep_going) {
    Limits limits;
    for (const Stmt* s : body) limits.visit_stmt(*s);
    report.notes.insert(report.notes.end(), limits.messages.begin(), limits.messages.end());
    report.complete = limits.messages.empty();
    collected = collect(body, tables);
  } else {
    // One walk that stops at the first limit; only a module that has one (or whose walk
    // failed before it could tell) is walked again for the limits' messages.
    collected = collect(body, tables, /*stop_at_limit=*/true);
    if (collected.limited && findings_only) return report;
    if (collected.limited || collected.error) {
      Limits limits;
      for (const Stmt* s : body) limits.visit_stmt(*s);
      if (!limits.messages.empty()) {
        report.notes.insert(report.notes.end(), limits.messages.begin(), limits.messages.end());
        return report;
      }
    }
    report.complete = true;
  }
  if (collected.error) {
    report.notes.push_back(std::move(*collected.error));
    report.complete = false;
    return report;
  }

  // Scopes first: reads name their scope's index.
  std::vector<std::uint32_t> scope_of_block(tables.tables.size(), 0);
  for (std::size_t i = 0; i < collected.entered.size(); ++i) scope_of_block[collected.entered[i]] = static_cast<std::uint32_t>(i);
  if (!findings_only) {
    report.scopes.reserve(collected.entered.size());
    for (std::uint32_t block : collected.entered) {
      const Table& t = tables.tables[block];
      ScopeRecord scope{t.name, {}, kind_text(t.kind), 0, t.line};
      scope.symbols.reserve(t.symbols.size());
      for (const compile::Symbol& s : t.symbols) scope.symbols.push_back(s.name);
      std::sort(scope.symbols.begin(), scope.symbols.end(),
                [](const SmallStr& a, const SmallStr& b) { return a.as_str() < b.as_str(); });
      std::int32_t parent = collected.parent[block];
      scope.parent = parent >= 0 ? scope_of_block[static_cast<std::size_t>(parent)] : 0;
      report.scopes.push_back(std::move(scope));
    }
  }

  Resolver resolver(tables, collected);
  report.reads.reserve(collected.reads.size());
  for (const RawRead& r : collected.reads) {
    text::Position at = source.position(r.loc.line, r.loc.col);
    report.reads.push_back(
        Read{*r.name, resolver.resolve(r), at.line, at.column, scope_of_block[r.block], r.in_annotation});
  }

  // Imports; the mentioned words only for those that nothing else keeps.
  FastSet<std::string> wanted;
  std::vector<std::size_t> open;
  for (const RawImport& imp : collected.imports) {
    SymbolFlags flags = tables.tables[imp.block].lookup(imp.mangled.as_str());
    if (!flags) continue;
    text::Position at = source.position(imp.loc.line, imp.loc.col);
    ImportRecord record{imp.name, at.line, at.column, false, false};
    record.read = (flags & sym::USE) || resolver.resolved_to(imp.block, imp.mangled.as_str());
    // An import into a name the block declares global binds the module's name: the
    // module's reads read it.
    if ((flags & sym::GLOBAL) && imp.block != 0)
      record.read = record.read || (tables.module().lookup(imp.mangled.as_str()) & sym::USE) ||
                    resolver.resolved_to(0, imp.mangled.as_str());
    record.kept = imp.re_export || (flags & sym::LOCAL);
    if (!record.read && !record.kept) {
      wanted.insert(std::string(record.name.as_str()));
      open.push_back(report.imports.size());
    }
    report.imports.push_back(std::move(record));
  }
  if (!open.empty()) {
    MentionedWords words(wanted);
    for (const Stmt* s : body) words.visit_stmt(*s);
    for (const text::CommentRange& c : comments) {
      std::string_view comment = source.text.substr(c.start, c.end - c.start);
      if (!comment.empty() && comment[0] == '#') comment.remove_prefix(1);
      std::string_view rest = text::python_strip_start(comment);
      if (rest.starts_with("type:")) words.words(comment);
    }
    for (std::size_t i : open)
      if (words.found.contains(report.imports[i].name.as_str())) report.imports[i].kept = true;
  }
  return report;
}

}  // namespace tw::lint
