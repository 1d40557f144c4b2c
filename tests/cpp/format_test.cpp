// The formatter's helpers and its refusals; whole-file behaviour is in the golden files
// (tests/golden/format, through the module).
#include <gtest/gtest.h>

#include <string>

#include "format/format.h"
#include "format/spacing.h"
#include "format/token_index.h"
#include "support/stack.h"

namespace tw::format {
namespace {

std::expected<std::string, FormatError> run(std::string_view text, std::optional<std::size_t> width = std::nullopt,
                                            bool hug = false) {
  std::expected<std::string, FormatError> out;
  run_with_stack([&] { out = format_source(text, width, hug, Grammar::Py313); });
  return out;
}

TEST(FormatHelpers, SplitLineEndsKeepsEveryEnding) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_line_ends("a\r\nb\rc\nd"), (V{"a", "\r\n", "b", "\r", "c", "\n", "d"}));
  EXPECT_EQ(split_line_ends("a\n"), (V{"a", "\n", ""}));
  EXPECT_EQ(split_line_ends("\r\r\n"), (V{"", "\r", "", "\r\n", ""}));
  EXPECT_EQ(split_line_ends(""), (V{""}));
}

// The index built from the parser's kept token ranges must be the scanner's own index,
// token for token: positions in characters, the line breaks and the tokens the scanner
// supplies at the end of a text.
TEST(FormatHelpers, IndexFromKeptTokensIsTheScannersIndex) {
  const std::string_view texts[] = {
      "",
      "x=1",
      "# only a comment",
      "if a:\n    b\n",
      "if a:\n    b",
      "if a:\n    if b:\n        c  # c\n\n",
      "s = '\xc3\xa9t\xc3\xa9' + \"\xe2\x82\xac\" ; t = \"\"\"a\n\xc3\xa9\n\"\"\"  # \xc3\xa9\n",
      "f'{a!r:>{w}} {{x}} {b=}' f\"\"\"\n{c}\xc3\xa9\n\"\"\"\nx = (1,\n     2)\n",
      "x = 1 + \\\n    2\n",
      "def f(\xc3\xa9,\n      b):\n\tpass\n",
      "class A:\n  def m(self): return [i for i in x if i]\n# end",
      "t'{a} {b:{c}}'\n",
  };
  for (std::string_view text : texts) {
    const Grammar grammar = Grammar::Py314;
    std::expected<TokenIndex, FormatError> scanned;
    std::optional<TokenIndex> kept;
    run_with_stack([&] {
      scanned = build_token_index(text, grammar);
      auto parsed = compile::front_end(text, grammar, compile::Stage::Parse, compile::Keep{.tokens = true});
      if (parsed) kept = index_from_spans(text, parsed->tokens);
    });
    ASSERT_TRUE(scanned && kept) << text;
    ASSERT_EQ(scanned->tokens.size(), kept->tokens.size()) << text;
    for (std::size_t i = 0; i < kept->tokens.size(); ++i) {
      const Tok &a = scanned->tokens[i], &b = kept->tokens[i];
      EXPECT_TRUE(a.text == b.text && a.start == b.start && a.end == b.end && a.offset == b.offset && a.kind == b.kind)
          << text << " token " << i << " '" << a.text << "' (" << a.start.line << "," << a.start.col << ")-("
          << a.end.line << "," << a.end.col << ") kept as '" << b.text << "' (" << b.start.line << ","
          << b.start.col << ")-(" << b.end.line << "," << b.end.col << ")";
    }
    EXPECT_EQ(scanned->lines, kept->lines) << text;
  }
}

// The reading of a spaced text derived from its input's (shifted tokens) must be the
// reading of the spaced text itself, token for token.
TEST(FormatHelpers, RespacedReadingIsTheReadingOfTheSpacedText) {
  const std::string_view texts[] = {
      "x=1\ny  =  [1 ,2,3 ]   \n",
      "def f(a ,b):\n    return a+b    \n   \nx=2\n",
      "s = '\xc3\xa9'+f(\xc3\xa9 ,\xc3\xa9) ;t=\"\"\"a\n  \xc3\xa9 ,\n\"\"\"  ,  1\nz=(1 ,\n   2)  # c  \n",
      "a=f'{x ,y}' ;b=1\r\nc  =  2\r\n",
      "if x<y :\n    pass  \n    \nelse :\n    y=1 ,\n",
  };
  for (std::string_view text : texts) {
    std::optional<Reading> derived;
    std::expected<Reading, FormatError> fresh;
    std::string spaced;
    run_with_stack([&] {
      auto input = read_text(text, Grammar::Py313, /*checked=*/true);
      ASSERT_TRUE(input) << text;
      std::vector<Shift> shifts;
      spaced = apply_spacing(text, *input, &shifts);
      derived = respaced_reading(*input, spaced, shifts);
      fresh = read_text(spaced, Grammar::Py313, /*checked=*/false);
    });
    ASSERT_NE(spaced, text);
    ASSERT_TRUE(derived && fresh) << spaced;
    ASSERT_EQ(derived->index.tokens.size(), fresh->index.tokens.size()) << spaced;
    for (std::size_t i = 0; i < fresh->index.tokens.size(); ++i) {
      const Tok &a = fresh->index.tokens[i], &b = derived->index.tokens[i];
      EXPECT_TRUE(a.text == b.text && a.start == b.start && a.end == b.end && a.offset == b.offset && a.kind == b.kind)
          << spaced << " token " << i << " '" << a.text << "' (" << a.start.line << "," << a.start.col << ")-("
          << a.end.line << "," << a.end.col << ") @" << a.offset << " derived as '" << b.text << "' ("
          << b.start.line << "," << b.start.col << ")-(" << b.end.line << "," << b.end.col << ") @" << b.offset;
    }
    EXPECT_EQ(derived->index.lines, fresh->index.lines);
  }
}

TEST(FormatHelpers, TypeCommentKinds) {
  const std::pair<std::string_view, int> cases[] = {
      {"# type: ignore", 1},        {"#type:ignore[attr]", 1}, {"# \ttype:  ignore_x", 1},
      {"# type: ignored", 0},       {"# type: ignore2", 0},    {"# type: ignoreé", 0},
      {"# type: int", 0},           {"# type:", 0},            {"# typo: ignore", 2},
      {"#  type : ignore", 2},      {"x # type: ignore", 2},   {"", 2},
  };
  for (auto [comment, kind] : cases) EXPECT_EQ(type_comment_kind(comment), kind) << comment;
}

TEST(FormatHelpers, CharColumnCountsCharacters) {
  const std::vector<std::string_view> lines = {"a\xc3\xa9" "b", "x"};
  EXPECT_EQ(char_column(lines, 1, 0), 0u);
  EXPECT_EQ(char_column(lines, 1, 3), 2u);
  EXPECT_EQ(char_column(lines, 1, 2), 3u);   // inside a character: the whole line
  EXPECT_EQ(char_column(lines, 1, 99), 3u);  // past the end: the whole line
  EXPECT_EQ(char_column(lines, 3, 0), 0u);   // no such line
}

TEST(FormatHelpers, ProtectedLinesFollowTheDirectives) {
  const std::string text =
      "a=1\n"                  // 1
      "# fmt: off\n"           // 2
      "b=1\n"                  // 3
      "#fmt:on\n"              // 4
      "c=1\n"                  // 5
      "d=1  # fmt:  skip\n"    // 6  (comment line anyway)
      "e=1\\\n"                // 7  backslash: this line and the next
      "+2\n"                   // 8
      "f=1\n"                  // 9
      "# fmt: offside\n"       // 10 no directive
      "g=1\n";                 // 11
  auto read = read_text(text, Grammar::Py313, /*checked=*/true);
  ASSERT_TRUE(read);
  const LineSet set = protected_lines(read->index, *read->module);
  const bool expected[] = {false, false, true, true, true, false, true, true, true, false, true, false};
  for (std::uint32_t line = 1; line <= 11; ++line) EXPECT_EQ(contains(set, line), expected[line]) << line;
}

TEST(FormatDriver, Refusals) {
  struct Case {
    std::string_view text;
    std::optional<std::size_t> width;
    FormatError error;
  };
  using K = FormatError::Kind;
  const Case cases[] = {
      {std::string_view("x = 1\0\n", 7), std::nullopt, {K::Message, "source code string cannot contain null bytes", 0}},
      {"x = 1\ny = (\n", std::nullopt, {K::Syntax, "'(' was never closed", 2}},
      {"x = 1\nreturn x\n", std::nullopt, {K::Syntax, "'return' outside function", 2}},
      {"x = 'abc\n", std::nullopt, {K::Syntax, "unterminated string literal (detected at line 1)", 1}},
      {"x = 1\n", 39, {K::Message, std::string(WIDTH_OUT_OF_RANGE), 0}},
      {"x = 1\n", 201, {K::Message, std::string(WIDTH_OUT_OF_RANGE), 0}},
  };
  for (const Case& c : cases) {
    auto result = run(c.text, c.width);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error(), c.error) << c.text;
  }
  EXPECT_TRUE(run("x = 1\n", 40));
  EXPECT_TRUE(run("x = 1\n", 200));
}

TEST(FormatDriver, WidthAbsentIgnoresHug) {
  const std::string text = "result = function(argument_one, argument_two, argument_three, argument_four_and_more)\n";
  EXPECT_EQ(run(text, std::nullopt, true), run(text, std::nullopt, false));
  EXPECT_EQ(*run(text), text);
}

}  // namespace
}  // namespace tw::format
