// Units of the compile check that need no parser: name mangling, CPython's
// syntax-error tuples, and the values of match-pattern literals.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "compile/compile.h"
#include "compile/pattern_keys.h"
#include "compile/symtable.h"
#include "tree_builder.h"

namespace tw::compile {
namespace {

TEST(Mangle, PrivateNamesInClasses) {
  struct Case {
    const char* cls;  // nullptr: outside any class
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"_B", "__x", "_B__x"},         {"Foo", "__x", "_Foo__x"},     {"__Foo", "__x", "_Foo__x"},
      {"__", "__x", "__x"},           {"_B", "__x__", "__x__"},      {"_B", "__", "__"},
      {"_B", "___", "___"},           {"_B", "__x.y", "__x.y"},      {"_B", "_x", "_x"},
      {"_B", "x", "x"},               {nullptr, "__x", "__x"},       {"C", "__é", "_C__é"},
  };
  for (const Case& c : cases) {
    std::optional<SmallStr> cls;
    if (c.cls) cls = SmallStr(c.cls);
    EXPECT_EQ(mangle(cls, SmallStr(c.name)).as_str(), c.expected) << (c.cls ? c.cls : "-") << " " << c.name;
  }
}

TEST(SyntaxErrorTuple, OffsetsCountCharacters) {
  struct Case {
    const char* text;
    std::uint32_t line, column, offset;
    std::uint32_t expected_offset;
  };
  const Case cases[] = {
      {"\xc3\xa9 = (1,\n", 1, 6, 0, 6},        // five characters before byte 6
      {"x = (1,\n", 1, 6, 0, 7},
      {"a\n\xc3\xa9\xc3\xa9 = (\n", 2, 4, 0, 3},  // second line
      {"x = 1\n", 1, 3, 9, 9},                 // the tokenizer's offset is kept
      {"x = 1\n", 5, 2, 0, 1},                 // a line past the end
      {"x = 1\n", 2, 0, 0, 1},                 // the line starts at the end of the text
      {"ab\n", 1, 40, 0, 4},                   // clamped to the line, newline included
      {"\xc3\xa9x\n", 1, 1, 0, 4},             // inside a character: the whole line
      {"x = 1", 0, 2, 0, 3},                   // line 0 starts at the beginning too
  };
  for (const Case& c : cases) {
    SyntaxErrorTuple t = syntax_error_tuple(c.text, "invalid syntax", c.line, c.column, c.offset);
    EXPECT_EQ(t.line, c.line) << c.text;
    EXPECT_EQ(t.offset, c.expected_offset) << c.text << " column " << c.column;
    EXPECT_EQ(t.message, "invalid syntax");
  }
}

TEST(SyntaxErrorTuple, CompileErrorsKeepTheirByteColumn) {
  SyntaxErrorTuple t = syntax_error_tuple(CompileError{"'return' outside function", 3, 6});
  EXPECT_EQ(t, (SyntaxErrorTuple{3, 6, "'return' outside function"}));
}

// Literal keys of mapping patterns, built as the parser builds them.
struct Keys : test::TreeBuilder {
  Expr* integer(std::string_view digits) { return constant(Constant::integer(arena, digits)); }
  Expr* real(double v) { return constant(Constant::floating(v)); }
  Expr* imag(double v) { return constant(Constant::imaginary(v)); }
  Expr* boolean(bool v) { return constant(Constant::boolean(v)); }
  Expr* bytes(std::string_view v) { return constant(Constant::bytes(arena, v)); }
  Expr* neg(Expr* e) { return new_node<UnaryOp>(arena, at, UnaryOperator::USub, e); }
  Expr* add(Expr* a, Expr* b) { return new_node<BinOp>(arena, at, a, Operator::Add, b); }
  Expr* sub(Expr* a, Expr* b) { return new_node<BinOp>(arena, at, a, Operator::Sub, b); }
  PatternConstant fold(Expr* e, Grammar g = Grammar::Py312) {
    std::optional<PatternConstant> v = fold_pattern_constant(*e, g);
    EXPECT_TRUE(v.has_value());
    return v.value_or(PatternConstant{});
  }
};

TEST(PatternConstants, PythonEquality) {
  Keys k;
  struct Case {
    Expr* a;
    Expr* b;
    bool equal;
  };
  const Case cases[] = {
      {k.num(1), k.real(1.0), true},
      {k.num(1), k.boolean(true), true},
      {k.num(0), k.boolean(false), true},
      {k.num(0), k.neg(k.num(0)), true},
      {k.real(0.0), k.neg(k.real(0.0)), true},
      {k.num(1), k.add(k.num(1), k.imag(0)), true},
      {k.num(1), k.add(k.num(1), k.imag(2)), false},
      {k.add(k.num(1), k.imag(2)), k.add(k.real(1.0), k.imag(2)), true},
      {k.neg(k.num(1)), k.neg(k.num(1)), true},
      {k.neg(k.num(1)), k.num(1), false},
      {k.real(0.5), k.num(0), false},
      {k.integer("18446744073709551616"), k.real(18446744073709551616.0), true},
      {k.integer("18446744073709551617"), k.real(18446744073709551616.0), false},
      {k.real(HUGE_VAL), k.real(HUGE_VAL), true},
      {k.str(U"a"), k.bytes("a"), false},
      {k.str(U"a"), k.str(U"a"), true},
      {k.bytes("a"), k.bytes("a"), true},
      {k.constant(Constant::none()), k.constant(Constant::none()), true},
      {k.constant(Constant::none()), k.boolean(false), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(k.fold(cases[i].a) == k.fold(cases[i].b), cases[i].equal) << "case " << i;
  }
}

TEST(PatternConstants, ReprsFollowPython) {
  Keys k;
  struct Case {
    Expr* key;
    Grammar grammar;
    const char* repr;
  };
  const Case cases[] = {
      {k.num(1), Grammar::Py312, "1"},
      {k.neg(k.num(0)), Grammar::Py312, "0"},
      {k.boolean(true), Grammar::Py312, "True"},
      {k.real(1.0), Grammar::Py312, "1.0"},
      {k.neg(k.real(0.0)), Grammar::Py312, "-0.0"},
      {k.imag(1), Grammar::Py312, "1j"},
      {k.neg(k.imag(1)), Grammar::Py312, "(-0-1j)"},
      {k.add(k.num(1), k.imag(2)), Grammar::Py312, "(1+2j)"},
      // A real number joins a complex one differently from 3.14 on.
      {k.sub(k.num(1), k.imag(0)), Grammar::Py312, "(1+0j)"},
      {k.sub(k.num(1), k.imag(0)), Grammar::Py314, "(1-0j)"},
      {k.real(HUGE_VAL), Grammar::Py312, "inf"},
      {k.str(U"\u00e9"), Grammar::Py312, "'\u00e9'"},
      {k.str(U"it's"), Grammar::Py312, "\"it's\""},
      {k.bytes("a\xff"), Grammar::Py312, "b'a\\xff'"},
      {k.constant(Constant::none()), Grammar::Py312, "None"},
  };
  for (const Case& c : cases) EXPECT_EQ(k.fold(c.key, c.grammar).repr(c.grammar), c.repr);
}

TEST(PatternConstants, OnlyLiteralsFold) {
  Keys k;
  Expr* fstring = new_node<JoinedStr>(k.arena, k.at, k.list<Expr*>({k.str(U"a")}));
  EXPECT_FALSE(fold_pattern_constant(*fstring, Grammar::Py312));
  EXPECT_FALSE(fold_pattern_constant(*k.name("x"), Grammar::Py312));
  // A real part too large for a complex number stays unfolded, as in CPython.
  std::string big(400, '9');
  EXPECT_FALSE(fold_pattern_constant(*k.add(k.integer(big), k.imag(1)), Grammar::Py312));
  EXPECT_TRUE(fold_pattern_constant(*k.integer(big), Grammar::Py312));
}

}  // namespace
}  // namespace tw::compile
