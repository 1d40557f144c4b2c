// The tokenizer: token streams, errors with their positions, grammar differences, the
// sink contract and the character tables. Expected streams and errors are CPython's
// (tokenize.generate_tokens for the lax scan, compile() for the strict scan's errors),
// checked against the oracle when written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexer/identifiers.h"
#include "lexer/lexer_impl.h"  // this file instantiates the scanner for a sink of its own
#include "lexer/numbers.h"
#include "lexer/prefixes.h"

namespace tw::lexer {
namespace {

// Shorthands for the three grammars; each case lists the grammars it must hold for.
constexpr Grammar G12 = Grammar::Py312, G13 = Grammar::Py313, G14 = Grammar::Py314;

// scan below turns Lax into a non-strict lexer, and turns Strict and Bytes into a strict one. Only
// Bytes switches columns from characters to bytes.
enum class Mode { Lax, Strict, Bytes };  // Bytes: the parser's mode (strict, byte columns)

// Renders a token as kind, quoted text and start-end line:column, with 1-based lines and 0-based
// columns, so a stream compares as strings and a mismatch prints readably. For example, a name x
// at the start becomes "Name 'x' 1:0-1:1". As lone_carriage_returns shows, a token with rewritten
// text renders that text rather than the raw source bytes.
std::string render(const Token& t, std::string_view src) {
  return std::string(kind_name(t.kind)) + " '" + std::string(t.text(src)) + "' " +
         std::to_string(t.start_line) + ":" + std::to_string(t.start_col) + "-" +
         std::to_string(t.end_line) + ":" + std::to_string(t.end_col);
}

// Everything one scan produced: the rendered tokens and, when the scan failed, its error. Tokens
// emitted before an error are kept.
struct Scan {
  std::vector<std::string> tokens;
  std::optional<LexError> error;
};

// Runs the scanner with a TokenList sink. The fourth argument is the strict flag and the fifth
// selects byte columns. run's optional result is the error, and the sink is read afterwards in
// either case.
Scan scan(std::string_view src, Grammar g, Mode mode) {
  Lexer<TokenList> lexer(TokenList{}, src, g, mode != Mode::Lax, mode == Mode::Bytes);
  Scan out;
  out.error = lexer.run();
  for (const Token& t : lexer.sink().tokens) out.tokens.push_back(render(t, src));
  return out;
}

using Stream = std::vector<std::string>;

// name becomes the test's suffix through the name generator passed to INSTANTIATE_TEST_SUITE_P.
struct StreamCase {
  const char* name;
  std::string src;
  std::vector<Grammar> grammars;
  Mode mode;
  Stream expected;
};

const std::vector<Grammar> ALL = {G12, G13, G14};

class TokenStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(TokenStreams, MatchCPython) {
  const StreamCase& c = GetParam();
  // Every listed grammar must give the same stream. gtest evaluates the streamed message only when
  // the assertion fails, so s.error is dereferenced only when it is set.
  for (Grammar g : c.grammars) {
    Scan s = scan(c.src, g, c.mode);
    EXPECT_FALSE(s.error) << "grammar " << grammar_minor(g) << ": " << s.error->message;
    EXPECT_EQ(s.tokens, c.expected) << "grammar 3." << grammar_minor(g);
  }
}

// Stream cases. A text without a final line break still gets a Newline (or an Nl after a comment)
// with empty text one column past the end, then EndMarker on the next line. Open blocks close with
// one Dedent per level at the end. Brackets turn line breaks into Nl. The same "é = 'ü'" ends at
// column 7 by characters but at column 9 by bytes, since é and ü take two bytes each.
INSTANTIATE_TEST_SUITE_P(
    Lexer, TokenStreams,
    testing::Values(
        StreamCase{"empty", "", ALL, Mode::Lax, {"EndMarker '' 1:0-1:0"}},
        StreamCase{"no_final_newline", "x", ALL, Mode::Lax,
                   {"Name 'x' 1:0-1:1", "Newline '' 1:1-1:2", "EndMarker '' 2:0-2:0"}},
        StreamCase{"final_newline", "x\n", ALL, Mode::Lax,
                   {"Name 'x' 1:0-1:1", "Newline '\n' 1:1-1:2", "EndMarker '' 2:0-2:0"}},
        StreamCase{"comment_without_newline", "# c", ALL, Mode::Lax,
                   {"Comment '# c' 1:0-1:3", "Nl '' 1:3-1:4", "EndMarker '' 2:0-2:0"}},
        StreamCase{"block", "if x:\n    y\n", ALL, Mode::Lax,
                   {"Name 'if' 1:0-1:2", "Name 'x' 1:3-1:4", "Op ':' 1:4-1:5", "Newline '\n' 1:5-1:6",
                    "Indent '    ' 2:0-2:4", "Name 'y' 2:4-2:5", "Newline '\n' 2:5-2:6", "Dedent '' 3:0-3:0",
                    "EndMarker '' 3:0-3:0"}},
        StreamCase{"blank_and_comment_lines_keep_the_block", "if x:\n  y\n\n# c\n  z\nw\n", ALL, Mode::Lax,
                   {"Name 'if' 1:0-1:2", "Name 'x' 1:3-1:4", "Op ':' 1:4-1:5", "Newline '\n' 1:5-1:6",
                    "Indent '  ' 2:0-2:2", "Name 'y' 2:2-2:3", "Newline '\n' 2:3-2:4", "Nl '\n' 3:0-3:1",
                    "Comment '# c' 4:0-4:3", "Nl '\n' 4:3-4:4", "Name 'z' 5:2-5:3", "Newline '\n' 5:3-5:4",
                    "Dedent '' 6:0-6:0", "Name 'w' 6:0-6:1", "Newline '\n' 6:1-6:2", "EndMarker '' 7:0-7:0"}},
        StreamCase{"dedents_at_end_of_text", "if x:\n if y:\n  z", ALL, Mode::Lax,
                   {"Name 'if' 1:0-1:2", "Name 'x' 1:3-1:4", "Op ':' 1:4-1:5", "Newline '\n' 1:5-1:6",
                    "Indent ' ' 2:0-2:1", "Name 'if' 2:1-2:3", "Name 'y' 2:4-2:5", "Op ':' 2:5-2:6",
                    "Newline '\n' 2:6-2:7", "Indent '  ' 3:0-3:2", "Name 'z' 3:2-3:3", "Newline '' 3:3-3:4",
                    "Dedent '' 4:0-4:0", "Dedent '' 4:0-4:0", "EndMarker '' 4:0-4:0"}},
        StreamCase{"form_feed_resets_the_indentation", "if x:\n  \f    y\n", ALL, Mode::Lax,
                   {"Name 'if' 1:0-1:2", "Name 'x' 1:3-1:4", "Op ':' 1:4-1:5", "Newline '\n' 1:5-1:6",
                    "Indent '  \f    ' 2:0-2:7", "Name 'y' 2:7-2:8", "Newline '\n' 2:8-2:9",
                    "Dedent '' 3:0-3:0", "EndMarker '' 3:0-3:0"}},
        // A continuation at column 0 of the indentation leaves the measure to the
        // whitespace after it.
        StreamCase{"continuation_in_indentation", "if 1:\n\\\n  x\n", ALL, Mode::Lax,
                   {"Name 'if' 1:0-1:2", "Number '1' 1:3-1:4", "Op ':' 1:4-1:5", "Newline '\n' 1:5-1:6",
                    "Indent '  ' 3:0-3:2", "Name 'x' 3:2-3:3", "Newline '\n' 3:3-3:4", "Dedent '' 4:0-4:0",
                    "EndMarker '' 4:0-4:0"}},
        // Elsewhere the column before the first backslash is the indentation, for the
        // tab-blind measure too: a tab there matches eight spaces of the block.
        StreamCase{"tab_continuation_in_indentation", "if x:\n        y\n\t\\\n\tz\n", ALL, Mode::Strict,
                   {"Name 'if' 1:0-1:2", "Name 'x' 1:3-1:4", "Op ':' 1:4-1:5", "Newline '\n' 1:5-1:6",
                    "Indent '        ' 2:0-2:8", "Name 'y' 2:8-2:9", "Newline '\n' 2:9-2:10", "Name 'z' 4:1-4:2",
                    "Newline '\n' 4:2-4:3", "Dedent '' 5:0-5:0", "EndMarker '' 5:0-5:0"}},
        StreamCase{"brackets_make_line_breaks_nl", "(a,\n b)\n", ALL, Mode::Lax,
                   {"Op '(' 1:0-1:1", "Name 'a' 1:1-1:2", "Op ',' 1:2-1:3", "Nl '\n' 1:3-1:4",
                    "Name 'b' 2:1-2:2", "Op ')' 2:2-2:3", "Newline '\n' 2:3-2:4", "EndMarker '' 3:0-3:0"}},
        StreamCase{"continuation_line", "x = 1 + \\\n  2\n", ALL, Mode::Lax,
                   {"Name 'x' 1:0-1:1", "Op '=' 1:2-1:3", "Number '1' 1:4-1:5", "Op '+' 1:6-1:7",
                    "Number '2' 2:2-2:3", "Newline '\n' 2:3-2:4", "EndMarker '' 3:0-3:0"}},
        StreamCase{"operators_longest_match", "a**=b//c<<=d->e...f!=g<>h:=i", ALL, Mode::Lax,
                   {"Name 'a' 1:0-1:1", "Op '**=' 1:1-1:4", "Name 'b' 1:4-1:5", "Op '//' 1:5-1:7",
                    "Name 'c' 1:7-1:8", "Op '<<=' 1:8-1:11", "Name 'd' 1:11-1:12", "Op '->' 1:12-1:14",
                    "Name 'e' 1:14-1:15", "Op '...' 1:15-1:18", "Name 'f' 1:18-1:19", "Op '!=' 1:19-1:21",
                    "Name 'g' 1:21-1:22", "Op '<>' 1:22-1:24", "Name 'h' 1:24-1:25", "Op ':=' 1:25-1:27",
                    "Name 'i' 1:27-1:28", "Newline '' 1:28-1:29", "EndMarker '' 2:0-2:0"}},
        StreamCase{"stray_punctuation", "a $ b ? `", ALL, Mode::Lax,
                   {"Name 'a' 1:0-1:1", "Op '$' 1:2-1:3", "Name 'b' 1:4-1:5", "Op '?' 1:6-1:7",
                    "Op '`' 1:8-1:9", "Newline '' 1:9-1:10", "EndMarker '' 2:0-2:0"}},
        StreamCase{"character_columns", "é = 'ü'", ALL, Mode::Lax,
                   {"Name 'é' 1:0-1:1", "Op '=' 1:2-1:3", "String ''ü'' 1:4-1:7", "Newline '' 1:7-1:8",
                    "EndMarker '' 2:0-2:0"}},
        StreamCase{"byte_columns", "é = 'ü'", ALL, Mode::Bytes,
                   {"Name 'é' 1:0-1:2", "Op '=' 1:3-1:4", "String ''ü'' 1:5-1:9", "Newline '' 1:9-1:10",
                    "EndMarker '' 2:0-2:0"}},
        StreamCase{"numbers", "0x_1f 0o17 0b1 1_000 1.5e-3j .5 1. 0e1 00", ALL, Mode::Strict,
                   {"Number '0x_1f' 1:0-1:5", "Number '0o17' 1:6-1:10", "Number '0b1' 1:11-1:14",
                    "Number '1_000' 1:15-1:20", "Number '1.5e-3j' 1:21-1:28", "Number '.5' 1:29-1:31",
                    "Number '1.' 1:32-1:34", "Number '0e1' 1:35-1:38", "Number '00' 1:39-1:41",
                    "Newline '' 1:41-1:42", "EndMarker '' 2:0-2:0"}},
        StreamCase{"keywords_glued_to_numbers", "1if x else 1or y", ALL, Mode::Strict,
                   {"Number '1' 1:0-1:1", "Name 'if' 1:1-1:3", "Name 'x' 1:4-1:5", "Name 'else' 1:6-1:10",
                    "Number '1' 1:11-1:12", "Name 'or' 1:12-1:14", "Name 'y' 1:15-1:16",
                    "Newline '' 1:16-1:17", "EndMarker '' 2:0-2:0"}},
        StreamCase{"lax_scan_splits_glued_letters", "1abc 012", ALL, Mode::Lax,
                   {"Number '1' 1:0-1:1", "Name 'abc' 1:1-1:4", "Number '012' 1:5-1:8",
                    "Newline '' 1:8-1:9", "EndMarker '' 2:0-2:0"}},
        StreamCase{"string_prefixes", "b'' R\"\" Rb'' bR'''x''' u'' f''", ALL, Mode::Lax,
                   {"String 'b''' 1:0-1:3", "String 'R\"\"' 1:4-1:7", "String 'Rb''' 1:8-1:12",
                    "String 'bR'''x'''' 1:13-1:22", "String 'u''' 1:23-1:26", "FStringStart 'f'' 1:27-1:29",
                    "FStringEnd ''' 1:29-1:30", "Newline '' 1:30-1:31", "EndMarker '' 2:0-2:0"}},
        StreamCase{"t_is_a_name_before_314", "t'x'", {G12, G13}, Mode::Lax,
                   {"Name 't' 1:0-1:1", "String ''x'' 1:1-1:4", "Newline '' 1:4-1:5", "EndMarker '' 2:0-2:0"}},
        StreamCase{"t_string", "t'x{y}'", {G14}, Mode::Lax,
                   {"TStringStart 't'' 1:0-1:2", "TStringMiddle 'x' 1:2-1:3", "Op '{' 1:3-1:4",
                    "Name 'y' 1:4-1:5", "Op '}' 1:5-1:6", "TStringEnd ''' 1:6-1:7", "Newline '' 1:7-1:8",
                    "EndMarker '' 2:0-2:0"}},
        StreamCase{"long_prefixes_314", "Rt'' bR''", {G14}, Mode::Lax,
                   {"TStringStart 'Rt'' 1:0-1:3", "TStringEnd ''' 1:3-1:4", "String 'bR''' 1:5-1:9",
                    "Newline '' 1:9-1:10", "EndMarker '' 2:0-2:0"}},
        StreamCase{"doubled_braces", "f'a{{b}}c'", ALL, Mode::Lax,
                   {"FStringStart 'f'' 1:0-1:2", "FStringMiddle 'a{' 1:2-1:4", "FStringMiddle 'b}' 1:5-1:7",
                    "FStringMiddle 'c' 1:8-1:9", "FStringEnd ''' 1:9-1:10", "Newline '' 1:10-1:11",
                    "EndMarker '' 2:0-2:0"}},
        StreamCase{"conversion_and_nested_spec", "f'{x!r:>{w}}'", ALL, Mode::Lax,
                   {"FStringStart 'f'' 1:0-1:2", "Op '{' 1:2-1:3", "Name 'x' 1:3-1:4", "Op '!' 1:4-1:5",
                    "Name 'r' 1:5-1:6", "Op ':' 1:6-1:7", "FStringMiddle '>' 1:7-1:8", "Op '{' 1:8-1:9",
                    "Name 'w' 1:9-1:10", "Op '}' 1:10-1:11", "FStringMiddle '' 1:11-1:11", "Op '}' 1:11-1:12",
                    "FStringEnd ''' 1:12-1:13", "Newline '' 1:13-1:14", "EndMarker '' 2:0-2:0"}},
        StreamCase{"empty_spec", "f'{x:}'", ALL, Mode::Lax,
                   {"FStringStart 'f'' 1:0-1:2", "Op '{' 1:2-1:3", "Name 'x' 1:3-1:4", "Op ':' 1:4-1:5",
                    "FStringMiddle '' 1:5-1:5", "Op '}' 1:5-1:6", "FStringEnd ''' 1:6-1:7",
                    "Newline '' 1:7-1:8", "EndMarker '' 2:0-2:0"}},
        StreamCase{"colon_in_brackets_and_walrus_spec", "f'{d[1:2]}{x:=5}'", ALL, Mode::Lax,
                   {"FStringStart 'f'' 1:0-1:2", "Op '{' 1:2-1:3", "Name 'd' 1:3-1:4", "Op '[' 1:4-1:5",
                    "Number '1' 1:5-1:6", "Op ':' 1:6-1:7", "Number '2' 1:7-1:8", "Op ']' 1:8-1:9",
                    "Op '}' 1:9-1:10", "Op '{' 1:10-1:11", "Name 'x' 1:11-1:12", "Op ':' 1:12-1:13",
                    "FStringMiddle '=5' 1:13-1:15", "Op '}' 1:15-1:16", "FStringEnd ''' 1:16-1:17",
                    "Newline '' 1:17-1:18", "EndMarker '' 2:0-2:0"}},
        // A nested field ends the format spec's own text: "{{" is a literal brace after it.
        StreamCase{"doubled_brace_after_nested_field", "f'{x:{y}{{z}}}'", ALL, Mode::Lax,
                   {"FStringStart 'f'' 1:0-1:2", "Op '{' 1:2-1:3", "Name 'x' 1:3-1:4", "Op ':' 1:4-1:5",
                    "Op '{' 1:5-1:6", "Name 'y' 1:6-1:7", "Op '}' 1:7-1:8", "FStringMiddle '{' 1:8-1:9",
                    "FStringMiddle 'z' 1:10-1:11", "Op '}' 1:11-1:12", "FStringMiddle '}' 1:12-1:13",
                    "FStringEnd ''' 1:14-1:15", "Newline '' 1:15-1:16", "EndMarker '' 2:0-2:0"}},
        StreamCase{"same_quotes_nested", "f'{'a'}'", ALL, Mode::Lax,
                   {"FStringStart 'f'' 1:0-1:2", "Op '{' 1:2-1:3", "String ''a'' 1:3-1:6", "Op '}' 1:6-1:7",
                    "FStringEnd ''' 1:7-1:8", "Newline '' 1:8-1:9", "EndMarker '' 2:0-2:0"}},
        StreamCase{"named_escape_braces_are_text", "f'\\N{DASH}{x}'", ALL, Mode::Lax,
                   {"FStringStart 'f'' 1:0-1:2", "FStringMiddle '\\N{DASH}' 1:2-1:10", "Op '{' 1:10-1:11",
                    "Name 'x' 1:11-1:12", "Op '}' 1:12-1:13", "FStringEnd ''' 1:13-1:14",
                    "Newline '' 1:14-1:15", "EndMarker '' 2:0-2:0"}},
        StreamCase{"raw_named_escape_opens_a_field", "rf'\\N{x}'", ALL, Mode::Lax,
                   {"FStringStart 'rf'' 1:0-1:3", "FStringMiddle '\\N' 1:3-1:5", "Op '{' 1:5-1:6",
                    "Name 'x' 1:6-1:7", "Op '}' 1:7-1:8", "FStringEnd ''' 1:8-1:9", "Newline '' 1:9-1:10",
                    "EndMarker '' 2:0-2:0"}},
        StreamCase{"triple_quoted_spec_keeps_line_breaks", "f'''{x:\n}'''", ALL, Mode::Lax,
                   {"FStringStart 'f'''' 1:0-1:4", "Op '{' 1:4-1:5", "Name 'x' 1:5-1:6", "Op ':' 1:6-1:7",
                    "FStringMiddle '\n' 1:7-2:0", "Op '}' 2:0-2:1", "FStringEnd ''''' 2:1-2:4",
                    "Newline '' 2:4-2:5", "EndMarker '' 3:0-3:0"}},
        StreamCase{"spec_ends_at_line_break_312", "f'{x:\n}'", {G12}, Mode::Lax,
                   {"FStringStart 'f'' 1:0-1:2", "Op '{' 1:2-1:3", "Name 'x' 1:3-1:4", "Op ':' 1:4-1:5",
                    "FStringMiddle '' 1:5-1:5", "Nl '\n' 1:5-1:6", "Op '}' 2:0-2:1", "FStringEnd ''' 2:1-2:2",
                    "Newline '' 2:2-2:3", "EndMarker '' 3:0-3:0"}},
        StreamCase{"lone_carriage_returns", "'''a\rb'''\rx", ALL, Mode::Lax,
                   {"String ''''a\r\nb'''' 1:0-2:4", "Newline '\r' 2:4-2:6", "Name 'x' 3:0-3:1",
                    "Newline '' 3:1-3:2", "EndMarker '' 4:0-4:0"}}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

// message is the exact expected wording; line and column are 1-based, unlike the 0-based token
// columns above.
struct ErrorCase {
  std::string src;
  std::vector<Grammar> grammars;
  Mode mode;
  const char* message;
  std::uint32_t line, column;
};

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, HaveCPythonsWordingAndPosition) {
  const ErrorCase& c = GetParam();
  for (Grammar g : c.grammars) {
    Scan s = scan(c.src, g, c.mode);
    // ASSERT stops the remaining grammars of this case once one gives no error. PrintToString
    // shows control characters in the source escaped.
    ASSERT_TRUE(s.error) << "grammar 3." << grammar_minor(g) << ": no error for " << testing::PrintToString(c.src);
    EXPECT_EQ(s.error->message, c.message) << "grammar 3." << grammar_minor(g);
    EXPECT_EQ(s.error->line, c.line) << c.message;
    EXPECT_EQ(s.error->column, c.column) << c.message;
  }
}

// String errors point at the literal's opening quote or prefix, e.g. "x = '''a\nb" at column 5,
// where the quote sits at offset 4. The "detected at" line is where the scan gave up. The prefix
// cases run under 3.14 only, the grammar that reports incompatible letters this way.
INSTANTIATE_TEST_SUITE_P(
    Strings, Errors,
    testing::Values(
        ErrorCase{"'abc", ALL, Mode::Strict, "unterminated string literal (detected at line 1)", 1, 1},
        ErrorCase{"x = '''a\nb", ALL, Mode::Strict, "unterminated triple-quoted string literal (detected at line 2)", 1, 5},
        ErrorCase{"'''a\n", ALL, Mode::Lax, "unterminated triple-quoted string literal (detected at line 1)", 1, 1},
        ErrorCase{"x = 'a\\\nb\n", ALL, Mode::Strict, "unterminated string literal (detected at line 2)", 1, 5},
        ErrorCase{"'a\\'b\n", {G12}, Mode::Strict, "unterminated string literal (detected at line 1)", 1, 1},
        ErrorCase{"'a\\'b\n", {G13, G14}, Mode::Strict,
                  "unterminated string literal (detected at line 1); perhaps you escaped the end quote?", 1, 1},
        ErrorCase{"'a\\\\'b'\n", {G13, G14}, Mode::Strict, "unterminated string literal (detected at line 1)", 1, 6},
        ErrorCase{"f'abc\n", ALL, Mode::Strict, "unterminated f-string literal (detected at line 1)", 1, 1},
        ErrorCase{"x = f'''{x}\n\n", ALL, Mode::Strict,
                  "unterminated triple-quoted f-string literal (detected at line 2)", 1, 5},
        ErrorCase{"t'abc", {G14}, Mode::Strict, "unterminated t-string literal (detected at line 1)", 1, 1},
        ErrorCase{"'a\rb'", ALL, Mode::Strict, "unterminated string literal (detected at line 1)", 1, 1},
        ErrorCase{"ub''", {G14}, Mode::Strict, "'u' and 'b' prefixes are incompatible", 1, 1},
        ErrorCase{"x = Tb''", {G14}, Mode::Lax, "'b' and 't' prefixes are incompatible", 1, 5},
        ErrorCase{"rfu''", {G14}, Mode::Strict, "'u' and 'r' prefixes are incompatible", 1, 1}));

// f-string and t-string errors. Here the column points at the brace or character concerned, e.g.
// "f'{" is refused at column 3, the '{' at offset 2. Several cases differ between grammars, so
// each lists the ones it holds for.
INSTANTIATE_TEST_SUITE_P(
    FStrings, Errors,
    testing::Values(
        ErrorCase{"f'{", ALL, Mode::Strict, "'{' was never closed", 1, 3},
        ErrorCase{"f'{'", ALL, Mode::Strict, "f-string: expecting '}'", 1, 4},
        ErrorCase{"f'{x'", ALL, Mode::Lax, "f-string: expecting '}'", 1, 5},
        ErrorCase{"f'{x\n", ALL, Mode::Strict, "'{' was never closed", 1, 3},
        ErrorCase{"f'}'", ALL, Mode::Strict, "f-string: single '}' is not allowed", 1, 3},
        ErrorCase{"t'a}'", {G14}, Mode::Lax, "t-string: single '}' is not allowed", 1, 4},
        ErrorCase{"f'{)}'", ALL, Mode::Strict, "f-string: unmatched ')'", 1, 4},
        ErrorCase{"f'{x:{y:{z:{w}}}}'", ALL, Mode::Strict, "f-string: expressions nested too deeply", 1, 11},
        ErrorCase{"f'{x:\n}'", {G13, G14}, Mode::Strict,
                  "f-string: newlines are not allowed in format specifiers for single quoted f-strings", 1, 6},
        ErrorCase{"f'{x:a\r\n}'", {G14}, Mode::Strict,
                  "f-string: newlines are not allowed in format specifiers for single quoted f-strings", 1, 7},
        ErrorCase{"t'{x:\n}'", {G14}, Mode::Lax,
                  "t-string: newlines are not allowed in format specifiers for single quoted t-strings", 1, 6},
        // The end of the text in a single-quoted format spec ends the spec (3.12, 3.13) or
        // is refused like a line break (3.14).
        ErrorCase{"f'{x:abc", {G12, G13}, Mode::Strict, "'{' was never closed", 1, 3},
        ErrorCase{"f'{x:abc", {G14}, Mode::Strict,
                  "f-string: newlines are not allowed in format specifiers for single quoted f-strings", 1, 9},
        ErrorCase{"f'{x:{y}\n}'", ALL, Mode::Strict, "unterminated f-string literal (detected at line 1)", 1, 1},
        ErrorCase{"f'{x:a{y}b}}c'", ALL, Mode::Strict, "f-string: single '}' is not allowed", 1, 12},
        ErrorCase{"f'{x]+)}'", ALL, Mode::Lax, "f-string: unmatched ')'", 1, 7},
        // After a named escape's "\N{" a further '{' still opens a field.
        ErrorCase{"f'\\N{{'", ALL, Mode::Lax, "f-string: expecting '}'", 1, 7}));

// Number errors. For an invalid digit the column is that digit's, e.g. "0b102" at column 5. Some
// malformed forms are refused in both lax and strict scans.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Errors,
    testing::Values(
        ErrorCase{"0b102", ALL, Mode::Strict, "invalid digit '2' in binary literal", 1, 5},
        ErrorCase{"0o78", ALL, Mode::Lax, "invalid digit '8' in octal literal", 1, 4},
        ErrorCase{"0x", ALL, Mode::Strict, "invalid hexadecimal literal", 1, 2},
        ErrorCase{"0b__1", ALL, Mode::Strict, "invalid binary literal", 1, 3},
        ErrorCase{"0b1_2", ALL, Mode::Strict, "invalid digit '2' in binary literal", 1, 5},
        ErrorCase{"1__0", ALL, Mode::Lax, "invalid decimal literal", 1, 2},
        ErrorCase{"1e+", ALL, Mode::Strict, "invalid decimal literal", 1, 3},
        ErrorCase{"1._5", ALL, Mode::Strict, "invalid decimal literal", 1, 2},
        ErrorCase{"012", ALL, Mode::Strict,
                  "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers",
                  1, 1},
        ErrorCase{"x = 1abc", ALL, Mode::Strict, "invalid decimal literal", 1, 5},
        ErrorCase{"1jx", ALL, Mode::Strict, "invalid imaginary literal", 1, 2},
        ErrorCase{"0x1g", ALL, Mode::Strict, "invalid hexadecimal literal", 1, 3},
        ErrorCase{"01e", ALL, Mode::Strict, "invalid decimal literal", 1, 2},
        // "and", "else", "for", "not" and "or" may follow a number only as whole words.
        ErrorCase{"8ore", ALL, Mode::Strict, "invalid decimal literal", 1, 1},
        ErrorCase{"[0x1forx in y]", ALL, Mode::Strict, "invalid hexadecimal literal", 1, 5},
        // Placed by byte column, as CPython does.
        ErrorCase{"\xc3\xa9=012", ALL, Mode::Strict,
                  "leading zeros in decimal integer literals are not permitted; use an 0o prefix for octal integers",
                  1, 4},
        ErrorCase{"\xc3\xa9=Bf''", {G14}, Mode::Strict, "'b' and 'f' prefixes are incompatible", 1, 4}));

// Bracket, continuation and indentation errors. The same "(\n" is reported differently by the
// strict and lax scans. With 201 openers, the 201st is the one refused.
INSTANTIATE_TEST_SUITE_P(
    Structure, Errors,
    testing::Values(
        ErrorCase{"(\n", ALL, Mode::Strict, "'(' was never closed", 1, 1},
        ErrorCase{"(\n", ALL, Mode::Lax, "unexpected EOF in multi-line statement", 1, 1},
        ErrorCase{"(]", ALL, Mode::Strict, "closing parenthesis ']' does not match opening parenthesis '('", 1, 2},
        ErrorCase{"(\n]", ALL, Mode::Strict,
                  "closing parenthesis ']' does not match opening parenthesis '(' on line 1", 2, 1},
        ErrorCase{"x = )", ALL, Mode::Strict, "unmatched ')'", 1, 5},
        ErrorCase{std::string(201, '('), ALL, Mode::Strict, "too many nested parentheses", 1, 201},
        ErrorCase{"a \\ b", ALL, Mode::Lax, "unexpected character after line continuation character", 1, 4},
        ErrorCase{"x = 1 +\\\n", ALL, Mode::Strict, "unexpected EOF while parsing", 1, 9},
        ErrorCase{"\\", ALL, Mode::Strict, "unexpected EOF while parsing", 1, 2},
        ErrorCase{"if x:\n  \\ y\n", ALL, Mode::Strict, "unexpected character after line continuation character", 2, 4},
        // Counted from where the logical line's read began (3.12, 3.13), at most to the
        // end of the backslash's own line plus one (3.14).
        ErrorCase{"x = 1 + \\\n  2 \\y", {G12, G13}, Mode::Strict,
                  "unexpected character after line continuation character", 2, 16},
        ErrorCase{"x = 1 + \\\n  2 \\y", {G14}, Mode::Strict,
                  "unexpected character after line continuation character", 2, 8},
        ErrorCase{"x = '''a\nb''' \\y + 345\n", {G12, G13}, Mode::Strict,
                  "unexpected character after line continuation character", 2, 16},
        ErrorCase{"x = '''a\nb''' \\y + 345\n", {G14}, Mode::Strict,
                  "unexpected character after line continuation character", 2, 15},
        ErrorCase{"x = (1,\n  2 \\\n", ALL, Mode::Strict, "'(' was never closed", 1, 5},
        ErrorCase{"if x:\n\ty\n        z\n", ALL, Mode::Strict, "inconsistent use of tabs and spaces in indentation", 3, 1},
        ErrorCase{"if x:\n        y\n\tz\n", ALL, Mode::Lax, "inconsistent use of tabs and spaces in indentation", 3, 1},
        ErrorCase{"if x:\n    y\n  z\n", ALL, Mode::Strict, "unindent does not match any outer indentation level", 3, 4},
        ErrorCase{"if x:\r\n    y\r\n  z\r\n", ALL, Mode::Strict,
                  "unindent does not match any outer indentation level", 3, 4},
        // The last line without a line break counts one for it all the same.
        ErrorCase{"if x:\n    y\n  z", ALL, Mode::Strict, "unindent does not match any outer indentation level", 3, 4}));

// A character that is printable but cannot appear in a name is quoted with its code point. A
// non-printable one is only given as U+ with at least four hex digits.
INSTANTIATE_TEST_SUITE_P(
    Characters, Errors,
    testing::Values(
        ErrorCase{"€ = 1", ALL, Mode::Strict, "invalid character '€' (U+20AC)", 1, 1},
        ErrorCase{"a€ = 1", ALL, Mode::Lax, "invalid character '€' (U+20AC)", 1, 2},
        ErrorCase{"x = \xe2\x80\x8d", ALL, Mode::Strict, "invalid non-printable character U+200D", 1, 5},
        ErrorCase{"a \x01 b", ALL, Mode::Strict, "invalid non-printable character U+0001", 1, 3},
        ErrorCase{"\xc2\xb7" "a = 1", ALL, Mode::Strict, "invalid character '\xc2\xb7' (U+00B7)", 1, 1},
        // Letters new in Unicode 15.1 (3.13) and 16.0 (3.14): unassigned, hence
        // non-printable, for the grammars before.
        ErrorCase{"\xf0\xae\xaf\xb0 = 1", {G12}, Mode::Strict, "invalid non-printable character U+2EBF0", 1, 1},
        ErrorCase{"\xe1\xb2\x89 = 1", {G12, G13}, Mode::Strict, "invalid non-printable character U+1C89", 1, 1}));

TEST(Lexer, TooManyIndentationLevels) {
  std::string src;
  for (int i = 0; i < 101; ++i) src += std::string(i, ' ') + "if x:\n";
  src += std::string(101, ' ') + "pass\n";
  Scan s = scan(src, G13, Mode::Strict);
  ASSERT_TRUE(s.error);
  EXPECT_EQ(s.error->message, "too many levels of indentation");
  EXPECT_EQ(s.error->line, 101u);
  EXPECT_EQ(s.error->column, 1u);
}

TEST(Lexer, TooManyNestedFStrings) {
  // Builds n f-strings, each opening a field that holds the next, with 1 innermost, then closes
  // them all in reverse.
  auto nested = [](int n, const std::string& quote) {
    std::string src;
    for (int i = 0; i < n; ++i) src += "f" + quote + "{";
    src += "1";
    for (int i = 0; i < n; ++i) src += "}" + quote;
    return src;
  };
  // 149 levels of nesting are accepted.
  EXPECT_FALSE(scan(nested(149, "'"), G12, Mode::Strict).error);
  // The column falls on the last quote character of the 150th opening. 149 three-character
  // openings "f'{" take 447 characters, so that quote is at offset 448, column 449. With
  // five-character triple-quote openings, 745 characters plus "f'''" give column 749.
  for (auto [quote, column] : {std::pair{std::string("'"), 449u}, std::pair{std::string(3, '\''), 749u}}) {
    for (Grammar g : ALL) {
      Scan s = scan(nested(150, quote), g, Mode::Strict);
      ASSERT_TRUE(s.error);
      // 3.14 names t-strings in the message too.
      EXPECT_EQ(s.error->message, g == G14 ? "too many nested f-strings or t-strings" : "too many nested f-strings");
      EXPECT_EQ(s.error->column, column) << quote;
    }
  }
}

TEST(Lexer, NewLettersAreNamesFromTheirUnicodeVersion) {
  // Each letter must be accepted from the grammar listed with it onward. g >= from relies on the
  // Grammar enumerators being declared in version order.
  for (auto [src, from] : {std::pair{"\xf0\xae\xaf\xb0 = 1", G13}, std::pair{"\xe1\xb2\x89 = 1", G14}}) {
    for (Grammar g : ALL) {
      Scan s = scan(src, g, Mode::Strict);
      EXPECT_EQ(!s.error, g >= from) << src << " under 3." << grammar_minor(g);
    }
  }
}

// A sink of another type, as the parser has: the same scanner feeds it, the tokens
// pushed before an error stay in it, and the caller takes it back.
struct KindCounter {
  // One counter per token kind, indexed by the kind's integer value.
  std::vector<int> counts = std::vector<int>(KIND_COUNT);
  std::size_t last_end = 0;
  // The scanner hands each token to its sink through push. Recording the last end offset shows how
  // far the scan got before stopping.
  void push(Token t) {
    ++counts[static_cast<int>(t.kind)];
    last_end = t.end;
  }
};

}  // namespace

// An explicit instantiation compiles every member of Lexer for this sink, not only those the test
// calls, so a member needing something KindCounter lacks fails to build here.
template class Lexer<KindCounter>;

namespace {

TEST(Lexer, AnySinkReceivesTheTokensBeforeAnError) {
  const std::string src = "x = [1, 2\ny = )\n";
  Lexer<KindCounter> lexer(KindCounter{}, src, G13, /*strict=*/true, /*byte_columns=*/true);
  auto error = lexer.run();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "closing parenthesis ')' does not match opening parenthesis '[' on line 1");
  // take_sink hands the sink back by value after the run.
  KindCounter sink = lexer.take_sink();
  // x and y are the two names, and 1 and 2 the two numbers. No EndMarker is produced because the
  // scan stopped at the error.
  EXPECT_EQ(sink.counts[static_cast<int>(Kind::Name)], 2);
  EXPECT_EQ(sink.counts[static_cast<int>(Kind::Number)], 2);
  EXPECT_EQ(sink.counts[static_cast<int>(Kind::EndMarker)], 0);
  // end is an exclusive offset. The ')' is preceded by a space, which is preceded by the '=', so
  // the '=' ends one before the ')'.
  EXPECT_EQ(sink.last_end, src.find(')') - 1);  // the '=' before the bad closer
}

TEST(Lexer, TokenizeDropsTokensOnError) {
  // tokenize returns the whole token list on success, but on failure only the error.
  auto ok = tokenize("a = 1\n", G12);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->back().kind, Kind::EndMarker);
  auto bad = tokenize("a = 'x\n", G12);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "unterminated string literal (detected at line 1)");
}

TEST(Lexer, SourceSlicesAndOwnedTexts) {
  const std::string src = "x = '''a\rb'''\n";
  auto tokens = tokenize(src, G12);
  ASSERT_TRUE(tokens);
  // Tokens 0 and 1 are x and '=', so index 2 is the string.
  const Token& string = (*tokens)[2];
  ASSERT_EQ(string.kind, Kind::String);
  // The token's offsets still cover the source bytes, lone carriage return included.
  EXPECT_EQ(src.substr(string.start, string.end - string.start), "'''a\rb'''");
  ASSERT_TRUE(string.owned_text);
  // The owned text holds the literal with its lone \r turned into \r\n.
  EXPECT_EQ(*string.owned_text, "'''a\r\nb'''");
  EXPECT_FALSE((*tokens)[0].owned_text);  // a plain name is a view into the source
}

// The word-at-a-time searches against a byte-by-byte reading, at every offset of
// texts that put names, quotes, breaks, spaces and non-ASCII bytes across 8- and
// 16-byte boundaries.
TEST(Chars, WordAtATimeSearchesAgreeWithBytes) {
  // Each text mixes name bytes, quotes, backslashes, line breaks, spaces, tabs, control and high
  // bytes so that runs start and stop on both sides of 8- and 16-byte boundaries.
  const std::vector<std::string> texts = {
      "abcdefgh_ijklmnop0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.x",
      "h\xc3\xa9llo w\xc3\xb6rld_\xe2\x82\xac" "9 @[`{/:] \x7f\x80\xff~",
      std::string("a'b\"c\\d\ne\rf'''g\"\"\"h x\0y \t\x0c\x1f", 27),
      std::string(17, 'x') + "\xf0\x9f\x98\x80" + std::string(9, '_') + "'" + std::string(12, 'q') + "\\",
      std::string(3, ' ') + "x" + std::string(8, ' ') + "\t" + std::string(19, ' ') + "#" + std::string(33, ' '),
  };
  for (const std::string& text : texts) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    // Every start offset, each paired with every end bound from there to the end of the text, so
    // each search is checked on every substring.
    for (std::size_t from = 0; from <= text.size(); ++from) {
      for (std::size_t size = from; size <= text.size(); ++size) {
        // The byte-by-byte reference: a word run continues while chars::is reports WORD, and it
        // counts as non-ASCII if any byte in it is 0x80 or above.
        std::size_t end = from;
        bool high = false;
        while (end < size && chars::is(b[end], chars::WORD)) high |= b[end++] >= 0x80;
        std::size_t spaces = from;
        while (spaces < size && b[spaces] == ' ') ++spaces;
        // Only ' ' counts as a space here; the tabs in the third and fifth texts end a run.
        ASSERT_EQ(chars::space_run(b, from, size), spaces) << text << " from " << from << " size " << size;
        const chars::WordRun run = chars::word_run(b, from, size);
        ASSERT_EQ(run.end, end) << text << " from " << from << " size " << size;
        ASSERT_EQ(run.non_ascii, high) << text << " from " << from << " size " << size;
        // For each quote character, the reference stops at that quote, a backslash, '\n' or '\r',
        // whichever comes first.
        for (unsigned char q : {'\'', '"'}) {
          std::size_t stop = from;
          while (stop < size && b[stop] != q && b[stop] != '\\' && b[stop] != '\n' && b[stop] != '\r') ++stop;
          ASSERT_EQ(chars::string_stop(b, from, size, q), stop) << text << " from " << from << " size " << size;
        }
      }
    }
  }
}

TEST(Prefixes, PerGrammar) {
  struct Case {
    const char* word;
    Grammar g;
    std::optional<LiteralKind> kind;
    bool raw;
  };
  // string_prefix gives the literal's kind and rawness, or nothing when the word is not a prefix
  // under that grammar. "ub" is refused under 3.13 but accepted as Plain under 3.14, where the
  // incompatibility is reported separately. t forms a prefix only from 3.14 on.
  for (const Case& c : {
           Case{"rb", G12, LiteralKind::Plain, true}, Case{"F", G13, LiteralKind::FString, false},
           Case{"Rf", G12, LiteralKind::FString, true}, Case{"t", G13, std::nullopt, false},
           Case{"ub", G13, std::nullopt, false}, Case{"ur", G12, std::nullopt, false},
           Case{"t", G14, LiteralKind::TString, false}, Case{"rT", G14, LiteralKind::TString, true},
           Case{"ub", G14, LiteralKind::Plain, false}, Case{"bb", G14, std::nullopt, false},
           Case{"brx", G14, std::nullopt, false}, Case{"fbr", G13, std::nullopt, false}}) {
    auto p = string_prefix(c.word, c.g);
    ASSERT_EQ(p.has_value(), c.kind.has_value()) << c.word;
    if (p) {
      EXPECT_EQ(p->kind, *c.kind) << c.word;
      EXPECT_EQ(p->raw, c.raw) << c.word;
    }
  }
  // The incompatible pair is given as lowercase letters whatever the case in the word. A valid
  // combination such as "Rb" gives nothing.
  EXPECT_EQ(incompatible_prefixes("tub"), (std::pair{'u', 'b'}));
  EXPECT_EQ(incompatible_prefixes("FT"), (std::pair{'f', 't'}));
  EXPECT_EQ(incompatible_prefixes("Rb"), std::nullopt);
}

TEST(Numbers, EndWhereTheGrammarEnds) {
  struct Case {
    const char* text;
    bool strict;
    std::size_t end;  // 0: an error
  };
  // end is where scan_number stopped, and an error is folded to 0. For example, "1e5.3" stops at 3
  // before the '.', "1else" at 1 because "else" may follow a number, and "0x1for" at 4 before
  // "or". "0777" and "1abc" pass the lax scan but fail the strict one, while "1__2" fails both.
  for (const Case& c : {Case{"1_000+", true, 5}, Case{"1e5.3", true, 3}, Case{"1.e", false, 2},
                        Case{"1else", true, 1}, Case{"0x1for", true, 4}, Case{"1abc", false, 1},
                        Case{"1abc", true, 0}, Case{"0777", false, 4}, Case{"0777", true, 0},
                        Case{"9.5j", true, 4}, Case{"1__2", false, 0}}) {
    std::string_view t = c.text;
    auto r = scan_number(reinterpret_cast<const unsigned char*>(t.data()), t.size(), 0, c.strict);
    EXPECT_EQ(r.message.empty() ? r.end : 0, c.end) << c.text << (c.strict ? " strict" : " lax");
  }
}

TEST(Identifiers, TablesFollowEachUnicodeVersion) {
  // U+2EBF0 can start a name from 3.13 on but not under 3.12, matching the error case above.
  EXPECT_FALSE(is_xid_start(0x2EBF0, G12));
  EXPECT_TRUE(is_xid_start(0x2EBF0, G13));
  EXPECT_TRUE(is_nonprintable(0x1C89, G13));
  EXPECT_TRUE(is_xid_continue(0x1C89, G14));
  // In this table the middle dot is only a continuing character, so it may follow a letter but
  // cannot start a name.
  EXPECT_TRUE(is_xid_continue(0xB7, G12));   // MIDDLE DOT continues, never starts
  EXPECT_FALSE(is_xid_start(0xB7, G12));
  EXPECT_FALSE(is_nonprintable(' ', G12));
  EXPECT_TRUE(is_nonprintable(0xA0, G14));  // NO-BREAK SPACE
  // The returned index counts characters, not bytes: a, b and the middle dot are accepted, and the
  // euro sign is the fourth character, index 3.
  auto bad = first_invalid_identifier_char("ab\xc2\xb7\xe2\x82\xac", G13);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->index, 3u);
  EXPECT_EQ(bad->cp, char32_t(0x20AC));
  // 0x7F is named only by code point, padded to four hex digits, while a printable character is
  // also quoted itself.
  EXPECT_EQ(invalid_character_message(0x7F, G12), "invalid non-printable character U+007F");
  EXPECT_EQ(invalid_character_message(0x1F600, G14), "invalid character '\xf0\x9f\x98\x80' (U+1F600)");
}

}  // namespace
}  // namespace tw::lexer
