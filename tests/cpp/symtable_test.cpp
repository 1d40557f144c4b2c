// Symbol tables of parsed sources: the scope CPython gives every name, the blocks that
// annotation and type-parameter scopes open per grammar, and the lookup index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/compile.h"
#include "compile/symtable.h"
#include "parser/parse.h"

namespace tw::compile {
namespace {

struct Analysed {
  ModulePtr module;  // the tables refer to its nodes
  SymbolTables tables;
};

Analysed analysed(std::string_view src, Grammar g) {
  auto module = parse(src, g);
  EXPECT_TRUE(module.has_value()) << src;
  if (!module) return {};
  auto tables = check_keeping_tables((*module)->body, g);
  EXPECT_TRUE(tables.has_value()) << src << "\n" << (tables ? "" : tables.error().message);
  if (!tables) return {};
  return {*module, std::move(*tables)};
}

// The block reached from the module by child names ("f/g"); the first match wins.
const Table* block(const SymbolTables& st, std::string_view path) {
  const Table* t = &st.module();
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view name = path.substr(0, slash);
    const Table* next = nullptr;
    for (std::uint32_t c : t->children)
      if (st.tables[c].name == name) {
        next = &st.tables[c];
        break;
      }
    if (!next) return nullptr;
    t = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return t;
}

struct ScopeCase {
  const char* src;
  const char* path;  // "" for the module
  const char* name;
  Scope scope;
};

void expect_scopes(Grammar g, std::initializer_list<ScopeCase> cases) {
  for (const ScopeCase& c : cases) {
    Analysed a = analysed(c.src, g);
    const Table* t = block(a.tables, c.path);
    ASSERT_NE(t, nullptr) << c.src << " block " << c.path;
    ASSERT_GE(t->find(c.name), 0) << c.src << " block " << c.path << " name " << c.name;
    EXPECT_EQ(scope_of(t->lookup(c.name)), c.scope) << "3." << grammar_minor(g) << " " << c.src << "\n" << c.path
                                                    << ": " << c.name;
  }
}

TEST(SymbolTable, ScopesOfNames) {
  for (Grammar g : {Grammar::Py312, Grammar::Py313, Grammar::Py314}) {
    expect_scopes(g, {
        {"def f():\n    x = 1\n    def g():\n        return x\n", "f", "x", Scope::Cell},
        {"def f():\n    x = 1\n    def g():\n        return x\n", "f/g", "x", Scope::Free},
        {"x = 1\ndef f():\n    return x\n", "f", "x", Scope::GlobalImplicit},
        {"def f():\n    global x\n    x = 1\n", "f", "x", Scope::GlobalExplicit},
        {"def f():\n    global x\n    x = 1\n", "", "x", Scope::GlobalExplicit},
        {"class C:\n    x = 1\n    def m(self):\n        return x\n", "C/m", "x", Scope::GlobalImplicit},
        {"def f():\n    x = 1\n    def g():\n        nonlocal x\n        x = 2\n", "f/g", "x", Scope::Free},
        {"def f():\n    x = 1\n    def g():\n        nonlocal x\n        x = 2\n", "f", "x", Scope::Cell},
        // A list comprehension runs inside its function: its names are the function's.
        {"def f():\n    x = 1\n    return [x for y in z]\n", "f", "x", Scope::Local},
        {"def f():\n    return [y for y in z]\n", "f", "y", Scope::Local},
        {"def f():\n    return [y := 1 for x in z]\n", "f", "y", Scope::Local},
        {"def f():\n    return [lambda: y for y in z]\n", "f", "y", Scope::Cell},
        {"def f():\n    return (y for y in z)\n", "f/genexpr", "y", Scope::Local},
        {"class C:\n    def m(self):\n        return super().m()\n", "C/m", "__class__", Scope::Free},
        {"def f[T](x: T) -> T:\n    return T\n", "f/f", "T", Scope::Free},
        {"def f[T](x: T) -> T:\n    return T\n", "f", "T", Scope::Cell},
        {"class C:\n    y = 1\n    type A = y\n", "C/A", "y", Scope::GlobalImplicit},
        {"import os.path\n", "", "os", Scope::Local},
        {"class _B:\n    __x = 1\n", "_B", "_B__x", Scope::Local},
    });
  }
}

TEST(SymbolTable, InlinedCellsAndClassFreeNamesAreMarked) {
  for (Grammar g : {Grammar::Py312, Grammar::Py313, Grammar::Py314}) {
    Analysed a = analysed("def f():\n    return [lambda: y for y in z]\n", g);
    EXPECT_TRUE(block(a.tables, "f")->lookup("y") & sym::COMP_CELL);
    Analysed b = analysed("def f():\n    x = 1\n    class C:\n        x\n        def m(self):\n            return x\n", g);
    EXPECT_TRUE(block(b.tables, "f/C")->lookup("x") & sym::FREE_CLASS);
    EXPECT_EQ(scope_of(block(b.tables, "f/C")->lookup("x")), Scope::Free);
  }
}

TEST(SymbolTable, AnnotationBlocksPerGrammar) {
  const char* src = "def f(x: int) -> int:\n    y: str = ''\n    return x\n";
  // Before 3.14 annotations are evaluated in the enclosing scope; from 3.14 on in an
  // annotation scope of their own, where a function's variable annotations are never
  // evaluated (their names are not recorded).
  Analysed a = analysed(src, Grammar::Py313);
  EXPECT_EQ(a.tables.module().children.size(), 1u);
  EXPECT_GE(a.tables.module().find("int"), 0);
  Analysed b = analysed(src, Grammar::Py314);
  const Table* annotate = block(b.tables, "__annotate__");
  ASSERT_NE(annotate, nullptr);
  EXPECT_EQ(annotate->kind, BlockKind::Annotation);
  EXPECT_GE(annotate->find("int"), 0);
  EXPECT_LT(b.tables.module().find("int"), 0);
  const Table* inner = block(b.tables, "f/__annotate__");
  ASSERT_NE(inner, nullptr);
  EXPECT_LT(inner->find("str"), 0);
}

TEST(SymbolTable, ManyNamesUseTheIndex) {
  // Lookups past the ninth name go through the hash index, which grows as names come;
  // the answers must not change.
  for (int count : {8, 9, 16, 17, 30, 200}) {
    std::string last = std::to_string(count - 1);
    std::string src = "class C:\n";
    for (int i = 0; i < count; ++i) src.append("    a").append(std::to_string(i)).append(" = 1\n");
    src.append("    def m(self):\n        return a").append(last).append("\n");
    Analysed a = analysed(src, Grammar::Py312);
    const Table* c = block(a.tables, "C");
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < count; ++i) EXPECT_EQ(c->find(std::string(1, 'a').append(std::to_string(i))), i) << count;
    EXPECT_EQ(scope_of(block(a.tables, "C/m")->lookup(std::string(1, 'a').append(last))), Scope::GlobalImplicit);
    EXPECT_EQ(c->find("missing"), -1);
  }
}

TEST(SymbolTable, DirectivesDecideWhetherTheCheckAnalyses) {
  Analysed a = analysed("def f():\n    global x\n", Grammar::Py312);
  EXPECT_TRUE(a.tables.has_directives());
  auto module = parse("def f():\n    x = 1\n", Grammar::Py312);
  ASSERT_TRUE(module.has_value());
  auto tables = visit_module((*module)->body, false, 0, Grammar::Py312);
  ASSERT_TRUE(tables.has_value());
  EXPECT_FALSE(tables->has_directives());
}

}  // namespace
}  // namespace tw::compile
