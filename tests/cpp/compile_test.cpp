// The compile check on parsed sources: each refusal with CPython's message and
// position (byte column + 1), the version differences, and programs that compile.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "compile/compile.h"
#include "parser/parse.h"

namespace tw::compile {

// Readable failures.
void PrintTo(const CompileError& e, std::ostream* out) {
  *out << "(" << e.line << ", " << e.column << ", \"" << e.message << "\"" << (e.too_deep ? ", too deep" : "") << ")";
}

namespace {

constexpr Grammar G12 = Grammar::Py312;
constexpr Grammar G13 = Grammar::Py313;
constexpr Grammar G14 = Grammar::Py314;

std::optional<CompileError> compile_error(std::string_view src, Grammar g) {
  auto module = parse(src, g);
  EXPECT_TRUE(module.has_value()) << src << "\n" << (module ? "" : module.error().message);
  if (!module) return CompileError{"<does not parse>", 0, 0};
  return check((*module)->body, g);
}

struct Refusal {
  const char* src;
  const char* message;
  std::uint32_t line, column;
};

void expect_refusals(Grammar g, std::initializer_list<Refusal> cases) {
  for (const Refusal& c : cases) {
    std::optional<CompileError> e = compile_error(c.src, g);
    ASSERT_TRUE(e.has_value()) << c.src;
    EXPECT_EQ(*e, (CompileError{c.message, c.line, c.column})) << "grammar 3." << grammar_minor(g) << "\n" << c.src;
  }
}

void expect_compiles(Grammar g, std::initializer_list<const char*> sources) {
  for (const char* src : sources) {
    std::optional<CompileError> e = compile_error(src, g);
    EXPECT_FALSE(e.has_value()) << src << "\n" << (e ? e->message : "");
  }
}

TEST(CompileCheck, FutureImports) {
  for (Grammar g : {G12, G13, G14}) {
    expect_refusals(g, {
        {"x = 1\nfrom __future__ import annotations\n", "from __future__ imports must occur at the beginning of the file", 2, 1},
        {"x = 1; from __future__ import annotations\n", "from __future__ imports must occur at the beginning of the file", 1, 8},
        {"def f():\n    from __future__ import annotations\n", "from __future__ imports must occur at the beginning of the file", 2, 5},
        {"from __future__ import braces\n", "not a chance", 1, 1},
        {"from __future__ import spam\n", "future feature spam is not defined", 1, 1},
    });
    expect_compiles(g, {"'''doc'''\nfrom __future__ import annotations\nfrom __future__ import annotations\n"});
  }
  // 3.12 takes a relative `from .__future__` for a future import; 3.13 does not.
  expect_refusals(G12, {{"from .__future__ import braces\n", "not a chance", 1, 1}});
  expect_compiles(G13, {"from .__future__ import braces\n"});
}

TEST(CompileCheck, FramesAndLoops) {
  for (Grammar g : {G12, G13, G14}) {
    expect_refusals(g, {
        {"return 1\n", "'return' outside function", 1, 1},
        {"class C:\n    return\n", "'return' outside function", 2, 5},
        {"async def f():\n    yield 1\n    return 2\n", "'return' with value in async generator", 3, 5},
        {"yield\n", "'yield' outside function", 1, 1},
        {"x = yield from y\n", "'yield from' outside function", 1, 5},
        {"async def f():\n    yield from x\n", "'yield from' inside async function", 2, 5},
        {"def f():\n    await x\n", "'await' outside async function", 2, 5},
        {"for x in y:\n    def f():\n        break\n", "'break' outside loop", 3, 9},
        {"while x:\n    pass\nelse:\n    continue\n", "'continue' not properly in loop", 4, 5},
        {"try:\n    pass\nexcept:\n    pass\nexcept E:\n    pass\n", "default 'except:' must be last", 3, 1},
        {"async with a:\n    pass\n", "'async with' outside async function", 1, 1},
        {"def f():\n    async for x in y:\n        pass\n", "'async for' outside async function", 2, 5},
        {"[x async for x in y]\n", "asynchronous comprehension outside of an asynchronous function", 1, 1},
        // A later error in the try body comes after the finally body run on the way out.
        {"def f():\n    try:\n        return\n        g(a=1, a=1)\n    finally:\n        h(b=1, b=1)\n",
         "keyword argument repeated: b", 6, 16},
    });
    expect_compiles(g, {"async def f():\n    yield 1\n    return\n", "def f():\n    (await x for x in y)\n",
                        "for x in y:\n    break\nelse:\n    pass\n", "if 0:\n    pass\n"});
  }
}

TEST(CompileCheck, LeavingExceptStarHandlers) {
  for (Grammar g : {G12, G13, G14}) {
    expect_refusals(g, {
        {"for x in y:\n    try:\n        pass\n    except* E:\n        break\n",
         "'break', 'continue' and 'return' cannot appear in an except* block", 5, 9},
        {"try:\n    pass\nexcept* E:\n    continue\n", "'break', 'continue' and 'return' cannot appear in an except* block", 4, 5},
        // A constant returned on the statement's line lends its position.
        {"def f():\n    try:\n        pass\n    except* E:\n        return 1\n",
         "'break', 'continue' and 'return' cannot appear in an except* block", 5, 16},
        // Through a with block CPython has no position left.
        {"def f():\n    try:\n        pass\n    except* E:\n        with a:\n            return\n",
         "'break', 'continue' and 'return' cannot appear in an except* block", 0, 0},
    });
    expect_compiles(g, {"for x in y:\n    try:\n        pass\n    except* E:\n        for z in w:\n            break\n",
                        "def f():\n    try:\n        pass\n    except* E:\n        def g():\n            return\n"});
  }
}

TEST(CompileCheck, StaticallyNestedBlocks) {
  auto nested = [](int depth, const char* head) {
    std::string src = head;
    int indent = *head ? 1 : 0;
    for (int i = 0; i < depth; ++i) src += std::string(indent + i, ' ') + "while x:\n";
    return src + std::string(indent + depth, ' ') + "pass\n";
  };
  for (Grammar g : {G12, G13, G14}) {
    std::string ok = nested(21, ""), too_deep = nested(22, "");
    EXPECT_FALSE(compile_error(ok, g));
    EXPECT_EQ(compile_error(too_deep, g), (CompileError{"too many statically nested blocks", 22, 22}));
    // A generator's body runs inside one block more.
    std::string gen = nested(21, "def f():\n yield\n");
    EXPECT_EQ(compile_error(gen, g), (CompileError{"too many statically nested blocks", 23, 22}));
    // Also when the yield (or, before 3.14 refuses it earlier, an await) comes only
    // after the nested blocks; a plain function has no such block.
    for (const char* tail : {" yield\n", " await x\n", " return [x async for x in y]\n"}) {
      if (g == G14 && tail[1] != 'y') continue;
      EXPECT_EQ(compile_error(nested(21, "def f():\n") + tail, g),
                (CompileError{"too many statically nested blocks", 22, 22}))
          << tail;
    }
    EXPECT_FALSE(compile_error(nested(21, "def f():\n") + " return 1\n", g));
  }
}

TEST(CompileCheck, StarredAndKeywords) {
  std::string many = "a0";
  for (int i = 1; i < 256; ++i) many += ",a" + std::to_string(i);
  for (Grammar g : {G12, G13, G14}) {
    expect_refusals(g, {
        {"*a = b\n", "starred assignment target must be in a list or tuple", 1, 1},
        {"a, *b, *c = d\n", "multiple starred expressions in assignment", 1, 1},
        {"x = *a\n", "can't use starred expression here", 1, 5},
        {"f(a=1, a=2)\n", "keyword argument repeated: a", 1, 8},
        {"class C(a=1, a=2): pass\n", "keyword argument repeated: a", 1, 14},
        {"f(__debug__=1, __debug__=2)\n", "cannot assign to __debug__", 1, 3},
    });
    expect_refusals(g, {{(many + ", *b = c\n").c_str(), "too many expressions in star-unpacking assignment", 1, 1}});
    expect_compiles(g, {"print(*a)\n", "[*a] = b\n", "class C(*bases): pass\n", "x = *a, b\n", "f(**k, a=1)\n",
                        "def f(*args: *Ts): pass\n", "a[*b] = 1\n", "f'{*a,}'\n"});
    expect_refusals(g, {
        {"def f(): return *a\n", "can't use starred expression here", 1, 17},
        {"for x in *a: pass\n", "can't use starred expression here", 1, 10},
        {"f'{*a!r}'\n", "can't use starred expression here", 1, 4},
        {"x += *a\n", "can't use starred expression here", 1, 6},
    });
  }
  // A TypeVarTuple's default is unpacked like the annotation of `*args`; only there, and
  // only the default itself, may be a lone starred expression.
  for (Grammar g : {G13, G14}) {
    expect_compiles(g, {"class C[*Ts = *tuple[int]]: pass\n", "type A[*Ts = *int] = int\n",
                        "def f[*Ts = *tuple[int]](): pass\n", "class C:\n    def f[*Ts = *a](self): pass\n",
                        "from __future__ import annotations\ndef f[*Ts = *a](*x: *Ts): pass\n"});
    expect_refusals(g, {{"def f[*Ts = *a](): x = *a\n", "can't use starred expression here", 1, 24}});
  }
}

TEST(CompileCheck, DebugTargets) {
  for (Grammar g : {G12, G13, G14}) {
    expect_refusals(g, {
        {"__debug__ = 1\n", "cannot assign to __debug__", 1, 1},
        {"del __debug__\n", "cannot delete __debug__", 1, 5},
        {"def f(x, *, __debug__): pass\n", "cannot assign to __debug__", 1, 13},
        {"x.__debug__ = 1\n", "cannot assign to __debug__", 1, 1},
        {"def __debug__(): pass\n", "cannot assign to __debug__", 1, 1},
        {"try:\n    pass\nexcept E as __debug__:\n    pass\n", "cannot assign to __debug__", 3, 1},
        {"match x:\n    case [__debug__]: pass\n", "cannot assign to __debug__", 2, 11},
        {"def f[__debug__](): pass\n", "cannot assign to __debug__", 1, 7},
    });
  }
  // Imports are refused at the statement before 3.14, at the name from 3.14 on; an
  // augmented or deleted attribute only from 3.14 on.
  expect_refusals(G12, {{"import os, __debug__.x\n", "cannot assign to __debug__", 1, 1}});
  expect_refusals(G14, {{"import os, __debug__.x\n", "cannot assign to __debug__", 1, 12},
                        {"x.__debug__ += 1\n", "cannot assign to __debug__", 1, 1},
                        {"del x.__debug__\n", "cannot delete __debug__", 1, 5}});
  expect_compiles(G13, {"x.__debug__ += 1\n", "del x.__debug__\n", "global __debug__\n"});
}

TEST(CompileCheck, MatchPatterns) {
  for (Grammar g : {G12, G13, G14}) {
    expect_refusals(g, {
        {"match x:\n    case _:\n        pass\n    case 1:\n        pass\n", "wildcard makes remaining patterns unreachable", 2, 10},
        {"match x:\n    case y:\n        pass\n    case 1:\n        pass\n", "name capture 'y' makes remaining patterns unreachable", 2, 10},
        {"match x:\n    case [a, a]: pass\n", "multiple assignments to name 'a' in pattern", 2, 14},
        {"match x:\n    case [a] | (b): pass\n", "alternative patterns bind different names", 2, 10},
        {"match x:\n    case [a, ([a] | [a])]: pass\n", "multiple assignments to name 'a' in pattern", 2, 15},
        {"match x:\n    case [*a, *b]: pass\n", "multiple starred names in sequence pattern", 2, 10},
        {"match x:\n    case {'a': 1, 'a': 2}: pass\n", "mapping pattern checks duplicate key ('a')", 2, 10},
        // Keys compare as Python values: 1 == 1.0 == True.
        {"match x:\n    case {1: p, 1.0: q}: pass\n", "mapping pattern checks duplicate key (1.0)", 2, 10},
        {"match x:\n    case {-1: p, -1: q}: pass\n", "mapping pattern checks duplicate key (-1)", 2, 10},
        {"match x:\n    case {f'a': p}: pass\n", "mapping pattern keys may only match literals and attribute lookups", 2, 10},
        {"match x:\n    case f'a': pass\n", "patterns may only match literals and attribute lookups", 2, 10},
        {"match x:\n    case C(a=1, b=2, b=3, a=4): pass\n", "attribute name repeated in class pattern: a", 2, 29},
    });
    expect_compiles(g, {"match x:\n    case (a, b) | (b, a): pass\n", "match x:\n    case _ if y: pass\n    case _: pass\n",
                        "match x:\n    case {'a': p, b'a': q, a.b: r, a.b: s}: pass\n",
                        "match x:\n    case {1: p, 2: q}: pass\n"});
  }
}

TEST(CompileCheck, SymbolTableRefusals) {
  for (Grammar g : {G12, G13, G14}) {
    expect_refusals(g, {
        {"def f(a, a): pass\n", "duplicate argument 'a' in function definition", 1, 10},
        {"def f[T, T](): pass\n", "duplicate type parameter 'T'", 1, 10},
        {"def f():\n    x = 1\n    global x\n", "name 'x' is assigned to before global declaration", 3, 5},
        {"def f():\n    print(x)\n    global x\n", "name 'x' is used prior to global declaration", 3, 5},
        {"def f(x):\n    global x\n", "name 'x' is parameter and global", 2, 5},
        {"def f():\n    global x\n    x: int\n", "annotated name 'x' can't be global", 3, 5},
        {"nonlocal x\n", "nonlocal declaration not allowed at module level", 1, 1},
        {"def f():\n    nonlocal x\n", "no binding for nonlocal 'x' found", 2, 5},
        {"def f():\n    x = 1\n    def g():\n        global x\n        nonlocal x\n", "name 'x' is nonlocal and global", 4, 9},
        {"def f[T]():\n    def g():\n        nonlocal T\n", "nonlocal binding not allowed for type parameter 'T'", 3, 9},
        {"def f():\n    from m import *\n", "import * only allowed at module level", 2, 19},
        {"class C:\n    [y := 1 for x in z]\n", "assignment expression within a comprehension cannot be used in a class body", 2, 6},
        {"[x := 0 for x in y]\n", "assignment expression cannot rebind comprehension iteration variable 'x'", 1, 2},
        {"[i for i in (j := y)]\n", "assignment expression cannot be used in a comprehension iterable expression", 1, 14},
        {"[[(j := 0) for i in x] for j in y]\n", "assignment expression cannot rebind comprehension iteration variable 'j'", 1, 4},
        {"def f():\n    [(yield x) for x in y]\n", "'yield' inside list comprehension", 2, 7},
        {"def f():\n    ((yield) for x in y)\n", "'yield' inside generator expression", 2, 7},
        {"type X = (yield)\n", "yield expression cannot be used within a type alias", 1, 11},
        {"def f[T: (await x)](): pass\n", "await expression cannot be used within a TypeVar bound", 1, 11},
    });
  }
  // With postponed annotations an annotation is its own scope before 3.14 too.
  expect_refusals(G12, {{"from __future__ import annotations\nx: (yield)\n",
                         "yield expression cannot be used within an annotation", 2, 5},
                        {"def f[T: (yield)](): pass\n", "yield expression cannot be used within a TypeVar bound", 1, 11},
                        {"class C:\n    def f[T: [x for x in y]](): pass\n",
                         "Cannot use comprehension in annotation scope within class scope", 2, 14}});
  expect_refusals(G13, {{"def f[T: (yield)](): pass\n", "yield expression cannot be used within a TypeVar bound", 1, 11},
                        {"def f[T = (yield)](): pass\n", "yield expression cannot be used within a TypeVar default", 1, 12}});
  expect_refusals(G12, {{"x: (yield)\n", "'yield' outside function", 1, 5}});
  expect_refusals(G14, {{"x: (yield)\n", "yield expression cannot be used within an annotation", 1, 5},
                        {"def f[__classdict__](): pass\n", "reserved name '__classdict__' cannot be used for type parameter", 1, 7}});
  expect_compiles(G13, {"def f[__classdict__](): pass\n", "class C:\n    def f[T: [x for x in y]](): pass\n"});
}

TEST(CompileCheck, MangledNames) {
  for (Grammar g : {G12, G13, G14}) {
    expect_refusals(g, {{"class _C:\n    def f(self):\n        __x = 1\n        global __x\n",
                         "name '__x' is assigned to before global declaration", 4, 9},
                        {"class C:\n    def f(self):\n        def g():\n            nonlocal __y\n",
                         "no binding for nonlocal '_C__y' found", 4, 13}});
  }
}

TEST(CompileCheck, SyntaxErrorTupleOfParserErrors) {
  const std::string text = "\xc3\xa9 = (1,\n";
  auto module = parse(text, G12);
  ASSERT_FALSE(module.has_value());
  SyntaxErrorTuple t = syntax_error_tuple(text, module.error().message, module.error().line, module.error().column,
                                          module.error().offset);
  EXPECT_EQ(t.line, 1u);
  EXPECT_EQ(t.offset, 5u);  // the '(' is the fifth character
  EXPECT_EQ(t.message, "'(' was never closed");
}

}  // namespace
}  // namespace tw::compile
