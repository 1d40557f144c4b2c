// The parser: what the differential tests against CPython cannot show (nesting limits,
// the stack guard, comment ranges, the prepared token arrays, the choice between a
// tokenizer and a parser error) and the refusals it words itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compile/compile.h"
#include "parser/parse.h"
#include "parser/parser.h"
#include "support/stack.h"

namespace tw::text {}
namespace tw::tree {}
namespace tw::parser {}
namespace tw::compile {}
using namespace tw::text;
using namespace tw::tree;
using namespace tw::parser;
using namespace tw::compile;
using tw::Grammar;

namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Parses on a thread with the analysis threads' 64 MiB stack.
std::expected<ModulePtr, ParseError> parse_big(const std::string& text, Grammar g = Grammar::Py313) {
  std::expected<ModulePtr, ParseError> result = std::unexpected(ParseError{});
  tw::run_with_stack([&] { result = parse(text, g); });
  return result;
}

struct Deep {
  const char* name;
  std::function<std::string(std::size_t)> make;
};

const Deep DEEP[] = {
    {"unary minus", [](std::size_t n) { return "x = " + repeat("-", n) + "1\n"; }},
    {"not", [](std::size_t n) { return "x = " + repeat("not ", n) + "1\n"; }},
    {"power", [](std::size_t n) { return "x = " + repeat("2 ** ", n) + "2\n"; }},
    {"operator chain", [](std::size_t n) { return "x = 1" + repeat(" + 1", n) + "\n"; }},
    {"attribute chain", [](std::size_t n) { return "x = a" + repeat(".b", n) + "\n"; }},
    {"call chain", [](std::size_t n) { return "x = f" + repeat("()", n) + "\n"; }},
    {"subscript chain", [](std::size_t n) { return "x = a" + repeat("[0]", n) + "\n"; }},
    {"lambda", [](std::size_t n) { return "x = " + repeat("lambda: ", n) + "1\n"; }},
    {"conditional", [](std::size_t n) { return "x = " + repeat("a if b else ", n) + "1\n"; }},
    {"elif", [](std::size_t n) { return "if a: pass\n" + repeat("elif a: pass\n", n); }},
};

TEST(ParserNesting, AMillionLevelsAreDeclinedWithoutCrashing) {
  for (const auto& d : DEEP) {
    SCOPED_TRACE(d.name);
    auto result = parse_big(d.make(1'000'000));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().too_deep) << result.error().message;
  }
}

TEST(ParserNesting, DepthsThatCPythonAcceptsAreParsed) {
  // CPython 3.12 accepts each of these up to about 2,990 levels, 3.13 up to 2,980
  // lambdas or powers and thousands more of the others.
  for (const auto& d : DEEP) {
    SCOPED_TRACE(d.name);
    auto result = parse_big(d.make(2'500), Grammar::Py312);
    EXPECT_TRUE(result.has_value()) << result.error().message;
    result = parse_big(d.make(2'900), Grammar::Py313);
    EXPECT_TRUE(result.has_value()) << result.error().message;
  }
}

TEST(ParserNesting, DepthsThatCPythonRefusesAreDeclined) {
  // CPython refuses these by its parser's stack or its recursion limit, so the parser
  // must not accept them: it declines.
  struct Case {
    std::string text;
    Grammar grammar;
  };
  std::vector<Case> cases;
  for (const auto& d : DEEP) {
    cases.push_back({d.make(3'000), Grammar::Py312});
    cases.push_back({d.make(10'000), Grammar::Py313});
    cases.push_back({d.make(10'000), Grammar::Py314});
  }
  for (Grammar g : {Grammar::Py312, Grammar::Py313, Grammar::Py314}) {
    // Brackets cost CPython's parser about 30 rule calls each, a lambda 2.
    cases.push_back({"x = " + repeat("(", 200) + repeat("lambda: ", 200) + "1" + repeat(")", 200) + "\n", g});
    cases.push_back({"x = " + repeat("(", 100) + repeat("lambda: ", 1'600) + "1" + repeat(")", 100) + "\n", g});
    cases.push_back({"x = " + repeat("(1, ", 200) + "1" + repeat(")", 200) + "\n", g});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    auto result = parse_big(c.text, c.grammar);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().too_deep) << result.error().message;
  }
}

TEST(ParserNesting, BracketsAndIndentationStopAtCPythonsLimits) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"x = " + repeat("(", 1'000'000) + "1" + repeat(")", 1'000'000) + "\n", "too many nested parentheses"},
      {"x = " + repeat("[", 201) + repeat("]", 201) + "\n", "too many nested parentheses"},
      {[] {
         std::string s;
         for (int i = 0; i < 101; ++i) s += std::string(i, ' ') + "if a:\n";
         return s + std::string(101, ' ') + "pass\n";
       }(),
       "too many levels of indentation"},
  };
  for (const auto& c : cases) {
    auto result = parse_big(c.text);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_FALSE(result.error().too_deep);
  }
  // CPython accepts 200 brackets; the parser's estimate of CPython's parser stack is
  // an upper bound, so it accepts somewhat fewer and declines the rest.
  EXPECT_TRUE(parse_big("x = " + repeat("(", 140) + "1" + repeat(")", 140) + "\n").has_value());
  EXPECT_TRUE(parse_big("x = " + repeat("(", 200) + "1" + repeat(")", 200) + "\n").error().too_deep);
}

TEST(ParserNesting, AShortStackDeclinesInsteadOfOverflowing) {
  // Within every limit, but too deep for a 320 KiB stack (the parser keeps 256 KiB of it
  // in reserve).
  std::string text = "x = " + repeat("-", 2'900) + "1\n";
  std::expected<ModulePtr, ParseError> result = std::unexpected(ParseError{});
  tw::run_with_stack([&] { result = parse(text, Grammar::Py313); }, std::size_t{320} << 10);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().too_deep);
  EXPECT_TRUE(parse_big(text).has_value());
}

TEST(ParserComments, EveryCommentRangeInSourceOrder) {
  std::string text = "# head\nx = 1  # tail\nif x:\n    # inside\n    pass\ns = '# not a comment'\n";
  auto parsed = parse_with_comments(text, Grammar::Py312);
  ASSERT_TRUE(parsed.has_value());
  std::vector<std::string> comments;
  for (auto [start, end] : parsed->comments) comments.emplace_back(text.substr(start, end - start));
  EXPECT_EQ(comments, (std::vector<std::string>{"# head", "# tail", "# inside"}));
}

TEST(ParserTokens, NamesAreKeywordsByTheirWholeText) {
  // Every keyword and soft keyword is known by its text; a name that shares its
  // length and all but one byte with it, or extends it, is a plain name.
  for (auto c = static_cast<int>(Code::KwFalse); c <= static_cast<int>(Code::SoftUnderscore); ++c) {
    std::string text(code_text(static_cast<Code>(c)));
    EXPECT_EQ(name_code(text), static_cast<Code>(c)) << text;
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::string changed = text;
      changed[i] = changed[i] == 'x' ? 'y' : 'x';
      EXPECT_EQ(name_code(changed), Code::None) << changed;
    }
    EXPECT_EQ(name_code(text + "_"), Code::None) << text;
    EXPECT_EQ(name_code("_" + text), Code::None) << text;
  }
  EXPECT_EQ(name_code("continues"), Code::None);
  EXPECT_EQ(name_code(""), Code::None);
}

TEST(ParserTokens, PreparedArraysKeepIdentitiesDepthsAndCPythonsEndPositions) {
  std::string text = "match (a) if b:  # c\n    type\n";
  auto p = Parser::tokenized(text, Grammar::Py313);
  const TokenArrays& t = p.tokens();
  // match ( a ) if b : Newline Indent type Newline Dedent EndMarker
  ASSERT_EQ(t.size(), 13u);
  EXPECT_EQ(t.code(0), Code::SoftMatch);
  EXPECT_EQ(t.code(1), Code::LPar);
  EXPECT_EQ(t.code(2), Code::None);
  EXPECT_EQ(t.code(4), Code::KwIf);
  EXPECT_EQ(t.code(9), Code::SoftType);
  EXPECT_EQ(t.depth(1), 1u);
  EXPECT_EQ(t.depth(2), 1u);
  EXPECT_EQ(t.depth(3), 0u);
  // The Newline after a comment starts at the comment, and the end of the input is
  // placed at the end of the last line.
  EXPECT_EQ(t.kind(7), tw::lexer::Kind::Newline);
  EXPECT_EQ((std::pair{t.loc(7).line, t.loc(7).col}), (std::pair{1u, 17u}));
  EXPECT_EQ(t.kind(12), tw::lexer::Kind::EndMarker);
  EXPECT_EQ((std::pair{t.loc(12).line, t.loc(12).col}), (std::pair{2u, 8u}));
  ASSERT_EQ(t.comments.size(), 1u);
}

// Dedent and EndMarker at the end of the text stand at the end of its last line,
// however the text ends, and also after a scan error.
TEST(ParserTokens, EndTokensStandAtTheEndOfTheLastLine) {
  struct Case {
    const char* text;
    std::uint32_t line, col;
  };
  const Case cases[] = {
      {"", 1, 0},           {"x", 1, 1},          {"x\n", 1, 1},          {"x\n\n", 2, 0},
      {"x\r\n", 1, 1},      {"a\rbc", 2, 2},      {"a\rbc\r", 2, 2},      {"if x:\n  y\r", 2, 3},
      {"if x:\n  yy", 2, 4}, {"s = '''\n\n'''", 3, 3}, {"x = (\n\n", 2, 0},  {"x = (\r\n1", 2, 1},
      {"x = 'ab", 1, 7},    {"x = \\\n", 1, 5},
  };
  for (const Case& c : cases) {
    auto p = Parser::tokenized(c.text, Grammar::Py313);
    const TokenArrays& t = p.tokens();
    ASSERT_EQ(t.kind(t.size() - 1), tw::lexer::Kind::EndMarker) << c.text;
    const Loc& end = t.loc(t.size() - 1);
    EXPECT_EQ((std::pair{end.line, end.col}), (std::pair{c.line, c.col})) << c.text;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t.kind(i) == tw::lexer::Kind::Dedent && t.span(i).first == std::string_view(c.text).size()) {
        EXPECT_EQ((std::pair{t.loc(i).line, t.loc(i).col}), (std::pair{c.line, c.col})) << c.text;
      }
    }
  }
}

struct Refusal {
  const char* text;
  std::uint32_t line;
  std::uint32_t offset;
  const char* message;
};

// As CPython 3.13 reports them (line, 1-based character offset, message).
const Refusal REFUSALS[] = {
    {"x = (\n", 1, 5, "'(' was never closed"},
    {"x = )\n", 1, 5, "unmatched ')'"},
    {"  x = 1\n", 1, 2, "unexpected indent"},
    {"if x:\npass\n", 2, 1, "expected an indented block after 'if' statement on line 1"},
    {"if x pass\n", 1, 6, "invalid syntax"},
    {"if x\n    pass\n", 1, 5, "expected ':'"},
    {"try:\n    pass\nx = 1\n", 3, 1, "expected 'except' or 'finally' block"},
    {"def f(a=1, b): pass\n", 1, 12, "parameter without a default follows parameter with a default"},
    {"def f(*): pass\n", 1, 7, "named arguments must follow bare *"},
    {"def f(**k, a): pass\n", 1, 12, "arguments cannot follow var-keyword argument"},
    {"from x import a,\n", 1, 17, "trailing comma not allowed without surrounding parentheses"},
    {"x = 1 if y\n", 1, 5, "expected 'else' after 'if' expression"},
    {"f(**k, *a)\n", 1, 6, "iterable argument unpacking follows keyword argument unpacking"},
    {"f(a=1, b)\n", 1, 9, "positional argument follows keyword argument"},
    {"f(**k, b)\n", 1, 9, "positional argument follows keyword argument unpacking"},
    {"f(x for x in y, 1)\n", 1, 3, "Generator expression must be parenthesized"},
    {"(*a)\n", 1, 2, "cannot use starred expression here"},
    {"{1: 2, 3}\n", 1, 8, "':' expected after dictionary key"},
    {"del f()\n", 1, 5, "cannot delete function call"},
    {"for 1 in x: pass\n", 1, 5, "cannot assign to literal"},
    {"x = None = 1\n", 1, 5, "cannot assign to None"},
    {"match x:\n    case x as _:\n        pass\n", 2, 15, "cannot use '_' as a target"},
    {"match x:\n    case 1+2:\n        pass\n", 2, 12, "imaginary number required in complex literal"},
    {"match x:\nx = 1\n", 2, 1, "expected an indented block after 'match' statement on line 1"},
    {"f'{}'\n", 1, 4, "f-string: valid expression required before '}'"},
    {"f'{x!}'\n", 1, 6, "f-string: missing conversion character"},
    {"f'{x!z}'\n", 1, 6, "f-string: invalid conversion character 'z': expected 's', 'r', or 'a'"},
    {"f'{x! r}'\n", 1, 5, "f-string: conversion type must come right after the exclamanation mark"},
    {"b'a' 'b'\n", 1, 9, "cannot mix bytes and nonbytes literals"},
    {"1 <> 2\n", 1, 3, "invalid syntax"},
    {"[x for x in lambda: y]\n", 1, 13, "invalid syntax"},
    {"if x:\n  a\n b\n", 3, 3, "unindent does not match any outer indentation level"},
};

TEST(ParserRefusals, MessagesAndPositionsOfCPython) {
  for (const auto& r : REFUSALS) {
    SCOPED_TRACE(r.text);
    auto result = parse_big(r.text);
    ASSERT_FALSE(result.has_value());
    const ParseError& e = result.error();
    auto tuple = syntax_error_tuple(r.text, e.message, e.line, e.column, e.offset);
    EXPECT_EQ(tuple, (SyntaxErrorTuple{r.line, r.offset, r.message}));
    EXPECT_FALSE(e.too_deep);
  }
}

}  // namespace
