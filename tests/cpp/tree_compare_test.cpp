// The direct tree comparison against the canonical dump it stands in for: pairs of
// programs that differ in one field each must be told apart, pairs that differ only in
// layout (or in how a value is spelled) must not, and over every pair of the programs
// below the comparison and the dump equality must agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/front_end.h"
#include "support/stack.h"
#include "tree/compare.h"
#include "tree/dump.h"
#include "tree_builder.h"

namespace tw::tree {
namespace {

// Two source texts and whether their trees must be equal. For example, "0x10" and "16" both parse
// to the integer 16, so that pair is marked same.
struct Pair {
  const char* a;
  const char* b;
  // The expected result for three checks: dump equality, and same_tree in both argument orders.
  bool same;
};

// Each pair changes one field of one node (or the node's kind), or nothing but layout.
const Pair PAIRS[] = {
    // statements
    {"def f(a): pass", "def g(a): pass", false},
    {"def f(a): pass", "async def f(a): pass", false},
    {"def f(a): pass", "def f(b): pass", false},
    {"def f(a, /): pass", "def f(a): pass", false},
    {"def f(*a): pass", "def f(): pass", false},
    {"def f(*a): pass", "def f(*b): pass", false},
    {"def f(*, a=1): pass", "def f(*, a=2): pass", false},
    {"def f(*, a): pass", "def f(*, a=1): pass", false},
    {"def f(**k): pass", "def f(**j): pass", false},
    {"def f(**k): pass", "def f(): pass", false},
    {"def f(a=1): pass", "def f(a=2): pass", false},
    {"def f(a: int): pass", "def f(a: str): pass", false},
    {"def f(a: int): pass", "def f(a): pass", false},
    {"def f(): return 1", "def f(): return 2", false},
    {"@d\ndef f(): pass", "@e\ndef f(): pass", false},
    {"def f() -> int: pass", "def f(): pass", false},
    {"def f[T](): pass", "def f[U](): pass", false},
    {"def f[T](): pass", "def f[*T](): pass", false},
    {"def f[**T](): pass", "def f[*T](): pass", false},
    {"def f[T: int](): pass", "def f[T: str](): pass", false},
    {"def f[T: int](): pass", "def f[T](): pass", false},
    {"def f[T=int](): pass", "def f[T=str](): pass", false},
    {"def f[T=int](): pass", "def f[T](): pass", false},
    {"def f( a ,b = 1 ) : pass", "def f(a, b=1):\n    pass", true},
    {"class C: pass", "class D: pass", false},
    {"class C(A): pass", "class C(B): pass", false},
    {"class C(x=M): pass", "class C(y=M): pass", false},
    {"class C(x=M): pass", "class C(x=N): pass", false},
    {"class C(**M): pass", "class C(x=M): pass", false},
    {"class C[T]: pass", "class C: pass", false},
    {"@d\nclass C: pass", "class C: pass", false},
    {"return", "return x", false},
    {"return x", "return y", false},
    {"del a", "del b", false},
    {"del a, b", "del a", false},
    {"a = b = 1", "a = 1", false},
    {"a = 1", "b = 1", false},
    {"a = 1", "a = 2", false},
    {"type X = int", "type Y = int", false},
    {"type X[T] = int", "type X = int", false},
    {"type X = int", "type X = str", false},
    {"a += 1", "a -= 1", false},
    {"a += 1", "b += 1", false},
    {"a += 1", "a += 2", false},
    {"a: int = 1", "a: int", false},
    {"(a): int", "a: int", false},
    {"a: int", "a: str", false},
    {"a: int", "b: int", false},
    {"for a in b: pass", "for c in b: pass", false},
    {"for a in b: pass", "for a in c: pass", false},
    {"for a in b: pass", "for a in b: x", false},
    {"for a in b: pass\nelse: pass", "for a in b: pass", false},
    {"async def f():\n    for a in b: pass", "async def f():\n    async for a in b: pass", false},
    {"while a: pass", "while b: pass", false},
    {"while a: pass\nelse: pass", "while a: pass", false},
    {"if a: pass", "if b: pass", false},
    {"if a: pass", "if a: x", false},
    {"if a: pass\nelse: pass", "if a: pass", false},
    {"if a: pass\nelif b: pass", "if a: pass\nelse:\n    if b: pass", true},
    {"with a: pass", "with a as b: pass", false},
    {"with a as b: pass", "with a as c: pass", false},
    {"with a, b: pass", "with a: pass", false},
    {"with a: pass", "with b: pass", false},
    {"with a: pass", "with a: x", false},
    {"async def f():\n    with a: pass", "async def f():\n    async with a: pass", false},
    {"with (a as b, c): pass", "with a as b, c: pass", true},
    {"match x:\n    case 1: pass", "match y:\n    case 1: pass", false},
    {"match x:\n    case 1 if g: pass", "match x:\n    case 1: pass", false},
    {"match x:\n    case 1: pass", "match x:\n    case 1: y", false},
    {"match x:\n    case 1: pass\n    case 2: pass", "match x:\n    case 1: pass", false},
    {"raise a", "raise a from b", false},
    {"raise", "raise a", false},
    {"raise a from b", "raise a from c", false},
    {"try: pass\nexcept E: pass", "try: pass\nexcept F: pass", false},
    {"try: pass\nexcept E as e: pass", "try: pass\nexcept E as f: pass", false},
    {"try: pass\nexcept E as e: pass", "try: pass\nexcept E: pass", false},
    {"try: pass\nexcept: pass", "try: pass\nexcept E: pass", false},
    {"try: pass\nexcept E: pass", "try: pass\nexcept E: x", false},
    {"try: pass\nexcept E: pass", "try: pass\nexcept* E: pass", false},
    {"try: pass\nexcept E: pass\nelse: pass", "try: pass\nexcept E: pass", false},
    {"try: pass\nfinally: pass", "try: pass\nfinally: x", false},
    {"try: x\nfinally: pass", "try: pass\nfinally: pass", false},
    {"assert a", "assert a, m", false},
    {"assert a", "assert b", false},
    {"import a", "import b", false},
    {"import a as b", "import a as c", false},
    {"import a as b", "import a", false},
    {"import a.b", "import a", false},
    {"import a, b", "import a", false},
    {"from a import b", "from .a import b", false},
    {"from a import b", "from c import b", false},
    {"from . import b", "from .. import b", false},
    {"from a import b", "from a import c", false},
    {"from a import b as c", "from a import b", false},
    {"from a import (b,\n    c)", "from a import b, c", true},
    {"global a", "global b", false},
    {"global a, b", "global a", false},
    {"def f():\n    nonlocal a", "def f():\n    nonlocal b", false},
    {"pass", "break", false},
    {"break", "continue", false},
    {"x", "pass", false},
    // expressions
    {"a and b", "a or b", false},
    {"a and b", "a and b and c", false},
    {"a and b", "a and c", false},
    {"(a := 1)", "(b := 1)", false},
    {"(a := 1)", "(a := 2)", false},
    {"a + b", "a - b", false},
    {"a + b", "a + c", false},
    {"a + b", "c + b", false},
    {"a+b*c", "a + (b * c)", true},
    {"-a", "+a", false},
    {"not a", "~a", false},
    {"-a", "-b", false},
    {"lambda a: 1", "lambda b: 1", false},
    {"lambda: 1", "lambda: 2", false},
    {"lambda *a, b=1, **c: 1", "lambda *a, b=2, **c: 1", false},
    {"a if b else c", "a if b else d", false},
    {"a if b else c", "a if d else c", false},
    {"a if b else c", "d if b else c", false},
    {"{a: b}", "{a: c}", false},
    {"{a: b}", "{c: b}", false},
    {"{**a}", "{b: a}", false},
    {"{a}", "{b}", false},
    {"{a}", "[a]", false},
    {"[a for a in b]", "{a for a in b}", false},
    {"[a for a in b]", "(a for a in b)", false},
    {"[a for a in b]", "[c for a in b]", false},
    {"[a for a in b]", "[a for c in b]", false},
    {"[a for a in b]", "[a for a in c]", false},
    {"[a for a in b if c]", "[a for a in b]", false},
    {"[a for a in b if c]", "[a for a in b if d]", false},
    {"[a for a in b for c in d]", "[a for a in b]", false},
    {"async def f():\n    [a async for a in b]", "async def f():\n    [a for a in b]", false},
    {"{a: b for a in c}", "{a: c for a in c}", false},
    {"{a: b for a in c}", "{b: b for a in c}", false},
    {"{a: b for a in c}", "{a: b for a in d}", false},
    {"async def f():\n    await a", "async def f():\n    await b", false},
    {"def f():\n    yield", "def f():\n    yield a", false},
    {"def f():\n    yield from a", "def f():\n    yield from b", false},
    {"def f():\n    yield a", "def f():\n    yield from a", false},
    {"a < b", "a > b", false},
    {"a < b < c", "a < b < d", false},
    {"a < b < c", "a < b > c", false},
    {"a < b", "c < b", false},
    {"a is not b", "a is b", false},
    {"a not in b", "a in b", false},
    {"a == b", "a != b", false},
    {"a <= b", "a >= b", false},
    {"f(a)", "f(b)", false},
    {"f(a)", "g(a)", false},
    {"f(a)", "f(a, b)", false},
    {"f(x=1)", "f(y=1)", false},
    {"f(x=1)", "f(x=2)", false},
    {"f(**x)", "f(x=x)", false},
    {"f(*a)", "f(a)", false},
    {"f(a, *b, c=1, **d)", "f( a,*b,c = 1,** d )", true},
    {"f'{a}'", "f'{a!r}'", false},
    {"f'{a!s}'", "f'{a!a}'", false},
    {"f'{a:>10}'", "f'{a:<10}'", false},
    {"f'{a:>10}'", "f'{a}'", false},
    {"f'{a}'", "f'{b}'", false},
    {"f'x{a}'", "f'y{a}'", false},
    {"f'{a}'", "t'{a}'", false},
    {"t'{a}'", "t'{a!r}'", false},
    {"t'{a}'", "t'{b}'", false},
    {"t'{a+b}'", "t'{a + b}'", false},
    {"t'{a:>3}'", "t'{a:<3}'", false},
    {"t'{a:>3}'", "t'{a}'", false},
    {"t'x{a}'", "t'y{a}'", false},
    {"'a'", "u'a'", false},
    {"'a'", "'b'", false},
    {"'a'", "'a\\x00'", false},
    {"b'a'", "'a'", false},
    {"b'a'", "b'b'", false},
    {"'a' 'b'", "'ab'", true},
    {"'a'", "\"a\"", true},
    {"'\\u00e9'", "'\xc3\xa9'", true},
    {"1", "True", false},
    {"True", "False", false},
    {"None", "...", false},
    {"None", "False", false},
    {"1", "1.0", false},
    {"1j", "1.0", false},
    {"1j", "2j", false},
    {"0x10", "16", true},
    {"1_000", "1000", true},
    {"1", "2", false},
    {"18446744073709551616", "0x10000000000000000", true},
    {"18446744073709551616", "18446744073709551617", false},
    {"18446744073709551615", "18446744073709551616", false},
    {"1e400", "2e400", true},
    {"1.0", "1.0000000000000002", false},
    {"0.1", "0.10000000000000001", true},
    {"1e400j", "1e400", false},
    {"a.b", "a.c", false},
    {"a.b", "c.b", false},
    {"a[b]", "a[c]", false},
    {"a[b]", "c[b]", false},
    {"*a, b = c", "a, b = c", false},
    {"*a, b = c", "*d, b = c", false},
    {"a", "b", false},
    {"[a]", "[a, b]", false},
    {"[a]", "[b]", false},
    {"(a,)", "(a, b)", false},
    {"(a,)", "(b,)", false},
    {"[a]", "(a,)", false},
    {"(a)", "a", true},
    {"a[1:2]", "a[1:3]", false},
    {"a[1:2]", "a[1:2:3]", false},
    {"a[1:2:3]", "a[1:2:4]", false},
    {"a[1:]", "a[:1]", false},
    {"a[:]", "a[::]", true},
    {"x = \u00e9t\u00e9", "x = ete", false},
    // patterns
    {"match x:\n    case 1: pass", "match x:\n    case 2: pass", false},
    {"match x:\n    case None: pass", "match x:\n    case True: pass", false},
    {"match x:\n    case False: pass", "match x:\n    case True: pass", false},
    {"match x:\n    case [a]: pass", "match x:\n    case [a, b]: pass", false},
    {"match x:\n    case [a]: pass", "match x:\n    case [b]: pass", false},
    {"match x:\n    case [a]: pass", "match x:\n    case (a,): pass", true},
    {"match x:\n    case {1: a}: pass", "match x:\n    case {2: a}: pass", false},
    {"match x:\n    case {1: a}: pass", "match x:\n    case {1: b}: pass", false},
    {"match x:\n    case {1: a, **r}: pass", "match x:\n    case {1: a, **s}: pass", false},
    {"match x:\n    case {1: a, **r}: pass", "match x:\n    case {1: a}: pass", false},
    {"match x:\n    case C(a): pass", "match x:\n    case D(a): pass", false},
    {"match x:\n    case C(a): pass", "match x:\n    case C(b): pass", false},
    {"match x:\n    case C(x=a): pass", "match x:\n    case C(y=a): pass", false},
    {"match x:\n    case C(x=a): pass", "match x:\n    case C(x=b): pass", false},
    {"match x:\n    case [*a]: pass", "match x:\n    case [*b]: pass", false},
    {"match x:\n    case [*_]: pass", "match x:\n    case [*a]: pass", false},
    {"match x:\n    case a: pass", "match x:\n    case b: pass", false},
    {"match x:\n    case 1 as a: pass", "match x:\n    case 1 as b: pass", false},
    {"match x:\n    case 1 as a: pass", "match x:\n    case 2 as a: pass", false},
    {"match x:\n    case _: pass", "match x:\n    case a: pass", false},
    {"match x:\n    case 1 | 2: pass", "match x:\n    case 1 | 3: pass", false},
    {"match x:\n    case 1 | 2: pass", "match x:\n    case 1 | 2 | 3: pass", false},
    {"match x:\n    case a.b: pass", "match x:\n    case a.c: pass", false},
};

// Parses the text with the Py314 grammar only as far as the Parse stage, inside run_with_stack.
// The result leaves the lambda through the captured pointer, which stays null when front_end
// yields nothing.
std::shared_ptr<Module> parse(const char* text) {
  std::shared_ptr<Module> module;
  run_with_stack([&] {
    auto parsed = compile::front_end(text, Grammar::Py314, compile::Stage::Parse);
    // Copying the module pointer keeps the tree alive after parsed goes out of scope.
    if (parsed) module = parsed->module;
  });
  return module;
}

// Runs same_tree inside run_with_stack. The answer comes back through the captured bool, which
// starts false.
bool compare(const Module& a, const Module& b) {
  bool same = false;
  run_with_stack([&] { same = same_tree(a, b); });
  return same;
}

// For each pair, checks that dump equality and same_tree both match the expected flag. Every
// parsed module and its dump are then kept for the all-against-all check below.
TEST(TreeCompare, TellsApartWhatTheDumpTellsApart) {
  std::vector<std::shared_ptr<Module>> modules;
  std::vector<std::string> dumps;
  for (const Pair& p : PAIRS) {
    auto a = parse(p.a), b = parse(p.b);
    // ASSERT ends the test at the first text that fails to parse and prints both texts.
    ASSERT_TRUE(a && b) << p.a << " | " << p.b;
    const std::string da = dump_module(*a, Grammar::Py314), db = dump_module(*b, Grammar::Py314);
    EXPECT_EQ(da == db, p.same) << p.a << " | " << p.b;
    EXPECT_EQ(compare(*a, *b), p.same) << p.a << " | " << p.b;
    // The reversed order checks that the comparison gives the same answer either way round.
    EXPECT_EQ(compare(*b, *a), p.same) << p.b << " | " << p.a;
    // Loops over the addresses of a and b so each can be moved into modules. The dump has to be
    // taken first, because after the move *m is null.
    for (auto* m : {&a, &b}) {
      dumps.push_back(dump_module(**m, Grammar::Py314));
      modules.push_back(std::move(*m));
    }
  }
  // Every program against every other: equal trees exactly where the dumps are equal.
  run_with_stack([&] {
    // Every index is paired with every other, itself included, giving n squared comparisons over
    // twice as many modules as pairs. Identical programs from different pairs, such as "def f(a):
    // pass", which appears in many pairs, must compare equal here because their dumps match.
    for (std::size_t i = 0; i < modules.size(); ++i)
      for (std::size_t j = 0; j < modules.size(); ++j)
        if (same_tree(*modules[i], *modules[j]) != (dumps[i] == dumps[j])) {
          // The dumps are printed because the source texts are not kept alongside the modules.
          ADD_FAILURE() << dumps[i] << "\n" << dumps[j];
        }
  });
}

// Fields the parser of the formatter's texts never fills differently, built by hand:
// the expression context, a type comment, and a float's sign.
TEST(TreeCompare, FieldsBuiltByHand) {
  // A label plus a factory that builds one statement in the given builder. The second flag picks
  // the variant that differs in a single field.
  struct Case {
    const char* what;
    // A plain function pointer, so only captureless lambdas fit here.
    Stmt* (*make)(test::TreeBuilder&, bool second);
  };
  // In the float and imaginary cases, 0.0 and -0.0 compare equal as doubles, yet both the dump and
  // the comparison are expected to tell them apart.
  const Case cases[] = {
      {"expression context",
       [](test::TreeBuilder& b, bool second) {
         // The only difference is Store versus Load on the same name.
         return b.expr_stmt(b.name("a", second ? ExprContext::Store : ExprContext::Load));
       }},
      {"type comment present",
       [](test::TreeBuilder& b, bool second) -> Stmt* {
         // No type comment versus the text "int".
         return new_node<Assign>(b.arena, b.at, b.list<Expr*>({b.name("a", ExprContext::Store)}), b.num(1),
                                 second ? OptText::of("int") : OptText{});
       }},
      {"type comment text",
       [](test::TreeBuilder& b, bool second) -> Stmt* {
         // Both variants have a type comment, and only its text differs.
         return new_node<Assign>(b.arena, b.at, b.list<Expr*>({b.name("a", ExprContext::Store)}), b.num(1),
                                 OptText::of(second ? "str" : "int"));
       }},
      {"float sign",
       [](test::TreeBuilder& b, bool second) { return b.expr_stmt(b.constant(Constant::floating(second ? -0.0 : 0.0))); }},
      {"imaginary sign",
       [](test::TreeBuilder& b, bool second) { return b.expr_stmt(b.constant(Constant::imaginary(second ? -0.0 : 0.0))); }},
  };
  // Separate builders x and y are needed because module moves each arena out. A third builder z
  // rebuilds the first variant, so equality is checked across distinct arenas and not by pointer
  // identity.
  for (const Case& c : cases) {
    test::TreeBuilder x, y;
    Stmt* sx = c.make(x, false);
    Stmt* sy = c.make(y, true);
    // The module is built after make, because make still needs the arena that module takes away.
    Module a = x.module({sx}), b = y.module({sy});
    // The dumps must also differ, which shows that the field is part of the dump the comparison is
    // checked against.
    EXPECT_NE(dump_module(a, Grammar::Py314), dump_module(b, Grammar::Py314)) << c.what;
    EXPECT_FALSE(compare(a, b)) << c.what;
    test::TreeBuilder z;
    Module same = z.module({c.make(z, false)});
    // Built in a different arena from a, so a true result depends on the values alone.
    EXPECT_TRUE(compare(a, same)) << c.what;
  }
}

}  // namespace
}  // namespace tw::tree
