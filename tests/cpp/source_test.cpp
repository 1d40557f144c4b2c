/*
 * Tests how source bytes become checked text: decode_source's acceptance of UTF-8 and coding
 * declarations, SourceFile's line table and its conversions to 1-based line and character
 * positions, definition-name lookup, the whitespace, code-splitting and upper-casing helpers, noqa
 * parsing and lookup, and decode_declared. Most tests run a table of cases in a loop, tagging each
 * failure with the case's name or input.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fault.h"
#include "text/encodings.h"
#include "text/source.h"

using namespace tw;
using namespace tw::text;

namespace tw::engine {
// gtest finds PrintTo by argument-dependent lookup; this overload makes a failing Position
// comparison print as line:column rather than as raw bytes.
void PrintTo(const Position& p, std::ostream* out) { *out << p.line << ":" << p.column; }
}  // namespace tw::engine

namespace {

struct DecodeCase {
  const char* name;
  std::string raw;
  std::optional<std::string> text;  // nullopt: not acceptable source
};

TEST(DecodeSource, AcceptsUtf8AndRefusesOtherEncodings) {
  const std::string bom = "\xEF\xBB\xBF";
  const DecodeCase cases[] = {
      {"plain", "x = 1\n", "x = 1\n"},
      {"empty", "", ""},
      {"bom dropped", bom + "x = 1\n", "x = 1\n"},
      {"two boms both dropped", bom + bom + "x", "x"},
      {"three boms keep one", bom + bom + bom + "x", bom + "x"},
      {"bom alone", bom, ""},
      {"latin-1 declared", "# -*- coding: latin-1 -*-\nx = 1\n", std::nullopt},
      {"declared name is lower-cased", "# coding=UTF-8\nx = 1\n", "# coding=UTF-8\nx = 1\n"},
      {"utf_8 on line 2", "#!/usr/bin/env python\n# vim: set fileencoding=utf_8 :\n",
       "#!/usr/bin/env python\n# vim: set fileencoding=utf_8 :\n"},
      {"utf-8-sig accepted", "# coding: utf-8-sig\n", "# coding: utf-8-sig\n"},
      {"line 3 is not examined", "a = 1\nb = 2\n# coding: latin-1\n", "a = 1\nb = 2\n# coding: latin-1\n"},
      {"line 2 examined after a valid line 1", "# coding: utf-8\n# coding: cp1252\n", std::nullopt},
      {"cr ends line 1", "x = 1\r# coding: latin-1\r", std::nullopt},
      {"crlf is one terminator", "x = 1\r\n# coding: latin-1\n", std::nullopt},
      {"an empty line 2 after crlf", "x = 1\r\n\r\n# coding: latin-1\n", "x = 1\r\n\r\n# coding: latin-1\n"},
      {"declaration after the bom", bom + "# coding: ascii\n", std::nullopt},
      {"not a comment", "s = 'coding: latin-1'\n", "s = 'coding: latin-1'\n"},
      {"indented with form feed", "\x0c  # coding: latin-1\n", std::nullopt},
      {"name stops at other characters", "# coding: utf-8;latin-1\n", "# coding: utf-8;latin-1\n"},
      {"coding needs : or =", "# coding latin-1\n", "# coding latin-1\n"},
      {"ascii declared in pure ascii", "# coding: ascii\nx = 1\n", std::nullopt},
      {"utf-16 bom", "\xFF\xFE", std::nullopt},
      {"utf-32 bom with zeros", std::string("\xFF\xFE\x00\x00", 4), std::nullopt},
      {"lone continuation byte", "x = '\x80'\n", std::nullopt},
      {"overlong slash", "\xC0\xAF", std::nullopt},
      {"overlong three bytes", "\xE0\x80\xAF", std::nullopt},
      {"surrogate", "\xED\xA0\x80", std::nullopt},
      {"above U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"truncated at the end", "abcdefgh\xE2\x82", std::nullopt},
      {"valid multibyte", "s = '\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'\n", "s = '\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80'\n"},
      {"largest scalar", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"nul is decodable", std::string("x = 1\0\n", 7), std::string("x = 1\0\n", 7)},
  };
  // An ASSERT failure ends the whole test, not just this case, which keeps *got from being read
  // when there is no value.
  for (const auto& c : cases) {
    auto got = decode_source(c.raw);
    if (!c.text) {
      EXPECT_FALSE(got.has_value()) << c.name;
    } else {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(std::string(*got), *c.text) << c.name;
    }
  }
}

// The result is no copy: it points into raw just past the three BOM bytes, so raw has to outlive
// it.
TEST(DecodeSource, ResultIsAViewIntoTheBytes) {
  std::string raw = "\xEF\xBB\xBFx = 1\n";
  auto text = decode_source(raw);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->data(), raw.data() + 3);
}

struct LinesCase {
  std::string text;
  std::vector<std::string> lines;
  std::vector<std::size_t> starts;
};

// line_starts also holds the start of the empty line after a final terminator, which lines leaves
// out: "a\nbb\n" has two lines but starts 0, 2 and 5, and "" has no lines but start 0; "\n\r" is
// two terminators, not one.
TEST(SourceFile, LineTable) {
  const LinesCase cases[] = {
      {"a\r\nb\rc\n", {"a", "b", "c"}, {0, 3, 5, 7}},
      {"x", {"x"}, {0}},
      {"", {}, {0}},
      {"\n", {""}, {0, 1}},
      {"\r\n\r\n", {"", ""}, {0, 2, 4}},
      {"\n\r", {"", ""}, {0, 1, 2}},
      {"a\n\nb", {"a", "", "b"}, {0, 2, 3}},
      {"a\nbb\n", {"a", "bb"}, {0, 2, 5}},
      {"a\r", {"a"}, {0, 2}},
  };
  for (const auto& c : cases) {
    SourceFile file = SourceFile::make(c.text, {});
    std::vector<std::string> lines(file.lines.begin(), file.lines.end());
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_EQ(file.line_starts, c.starts) << c.text;
    EXPECT_TRUE(file.suppressions.empty());
  }
}

struct PositionCase {
  std::uint32_t line, column;
  std::size_t want_line, want_column;
};

TEST(SourceFile, PositionCountsCharactersAndRunsOnPastLineEnds) {
  // Line 1 "é = 1" (é is 2 bytes), line 2 "b", line 3 "" (after the final newline).
  std::string text = "\xC3\xA9 = 1\nb\n";
  SourceFile file = SourceFile::make(text, {});
  // position takes a 1-based line and a byte column from that line's start, and gives a 1-based
  // line and character column. For {1, 3}: é fills bytes 0 and 1 and the space byte 2, so byte 3
  // is the third character. Byte columns run on past a terminator into later lines.
  const PositionCase cases[] = {
      {1, 0, 1, 1},   // start of line
      {1, 3, 1, 3},   // the "=": byte column 3 is character column 3
      {1, 5, 1, 5},   // the last character
      {1, 6, 1, 6},   // the terminator itself stays on its line
      {1, 7, 2, 1},   // just past the terminator: the next line
      {1, 8, 2, 2},   // further on the next line
      {1, 99, 3, 1},  // clamped to the end of the text
      {2, 0, 2, 1},
      {3, 0, 3, 1},   // the empty line after the final terminator
      {9, 4, 9, 1},   // beyond the table: the end of the text, on the line asked for
      {0, 3, 1, 3},   // line 0 is a byte offset into the text
  };
  for (const auto& c : cases) {
    Position p = file.position(c.line, c.column);
    EXPECT_EQ(p, (Position{c.want_line, c.want_column})) << c.line << ":" << c.column;
  }
}

TEST(SourceFile, LocateAndItsFaults) {
  std::string text = "ab\r\n\xC3\xA9z\rq";
  SourceFile file = SourceFile::make(text, {});
  // locate takes a byte offset into the whole text; it accepts 0 up to the text's length, here 9,
  // and throws tw::Fault inside a multibyte character or past the end.
  EXPECT_EQ(file.locate(0), (Position{1, 1}));
  EXPECT_EQ(file.locate(2), (Position{1, 3}));
  EXPECT_EQ(file.locate(3), (Position{1, 4}));  // the "\n" of "\r\n" belongs to line 1
  EXPECT_EQ(file.locate(4), (Position{2, 1}));
  EXPECT_EQ(file.locate(6), (Position{2, 2}));  // after the two-byte é
  EXPECT_EQ(file.locate(8), (Position{3, 1}));
  EXPECT_EQ(file.locate(9), (Position{3, 2}));  // the end of the text
  EXPECT_THROW(file.locate(5), tw::Fault);      // inside é
  EXPECT_THROW(file.locate(10), tw::Fault);     // beyond the text
}

struct DefinitionCase {
  std::string line;
  std::string name;
  std::uint32_t column;
  std::size_t want_column;
};

// definition_name looks from the byte column for "def" or "class", perhaps after "async", then
// whitespace and the expected name, and gives the name's 1-based character column: in "def",
// U+3000, "f" the f is byte 6 but character 5. Every failing row starts at column 0 and expects
// column 1. The whitespace here is Unicode White_Space, so U+001C does not count.
TEST(SourceFile, DefinitionName) {
  const DefinitionCase cases[] = {
      {"async  def  name(x):", "name", 0, 13},
      {"def f(): pass", "f", 0, 5},
      {"class Box: pass", "Box", 0, 7},
      {"    def method(self): pass", "method", 4, 9},
      {"def\tf(): pass", "f", 0, 5},
      {"def(x)", "def", 0, 1},            // no whitespace after the keyword
      {"async def f(): pass", "g", 0, 1},  // the name is not there
      {"asyncdef f(): pass", "f", 0, 1},  // "async" needs whitespace after it
      {"de", "de", 0, 1},
      {"clas", "clas", 0, 1},
      {"def \xC3\xA9t\xC3\xA9(): pass", "\xC3\xA9t\xC3\xA9", 0, 5},
      {"x = 1; def f(): pass", "f", 7, 12},  // byte 7 is the "def"
      {"def\xE3\x80\x80" "f(): pass", "f", 0, 5},  // U+3000 is whitespace
      {"def\x1c" "f(): pass", "f", 0, 1},      // U+001C is not Unicode White_Space
  };
  for (const auto& c : cases) {
    std::string text = "\n" + c.line + "\n";
    SourceFile file = SourceFile::make(text, {});
    EXPECT_EQ(file.definition_name(2, c.column, c.name), (Position{2, c.want_column})) << c.line;
  }
  SourceFile empty = SourceFile::make("", {});
  // A line past lines still gives a position, column 1 on the line asked for, instead of throwing.
  EXPECT_EQ(empty.definition_name(1, 0, "f"), (Position{1, 1}));  // beyond `lines`
}

// Besides the usual blanks, is_python_space takes 0x1C to 0x1F, 0x85 and the no-break spaces, and
// refuses zero-width and format characters such as 0x200B and 0xFEFF; is_unicode_space parts from
// it at 0x1C.
TEST(Whitespace, FollowsStrIsspace) {
  const char32_t spaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0,
                             0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : spaces) EXPECT_TRUE(is_python_space(c)) << std::hex << static_cast<unsigned>(c);
  const char32_t others[] = {0x00, 0x08, 0x0E, 0x1B, 0x21, 0x84, 0x180E, 0x200B, 0x2060, 0xFEFF, 0x3001};
  for (char32_t c : others) EXPECT_FALSE(is_python_space(c)) << std::hex << static_cast<unsigned>(c);
  EXPECT_FALSE(is_unicode_space(0x1C));
  EXPECT_TRUE(is_unicode_space(0x85));
}

TEST(Whitespace, StripAndIndentWorkOnCharacters) {
  // The strips and python_indent step over whole UTF-8 characters and treat 0x1C as whitespace, so
  // the leading 0x1C and the trailing three-byte U+3000 go, and the indent here is 2 characters.
  std::string text = "\x1c a \xE3\x80\x80";
  EXPECT_EQ(python_strip(text), "a");
  EXPECT_EQ(python_strip_start(text), "a \xE3\x80\x80");
  EXPECT_EQ(python_strip_end(text), "\x1c a");
  EXPECT_EQ(python_indent(text), 2u);
  EXPECT_EQ(python_indent("\xE3\x80\x80\xE3\x80\x80x"), 2u);  // characters, not bytes
  EXPECT_EQ(python_strip("\xC3\xA9"), "\xC3\xA9");              // é ends in a byte that is no space
  std::string blank = " \t\xC2\xA0";
  std::string_view stripped = python_strip(blank);
  EXPECT_TRUE(stripped.empty());
  EXPECT_EQ(stripped.data(), blank.data());  // an empty slice at the start of the input
  EXPECT_EQ(python_strip_end(blank).data(), blank.data());
}

// split_codes splits at commas and any whitespace, U+3000 included, drops the empty pieces that
// doubled or edge separators leave, and upper-cases by full mappings, so one character may become
// two.
TEST(SplitCodes, SplitsAtCommasAndWhitespaceAndUpperCases) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"e501, w291", {"E501", "W291"}},
      {"tw1,,w291", {"TW1", "W291"}},
      {" ,E501 ", {"E501"}},
      {"E501\xE3\x80\x80W291", {"E501", "W291"}},
      {"", {}},
      {"\xC3\x9F" "1", {"SS1"}},          // ß upper-cases to two letters
      {"\xC5\xBF" "1", {"S1"}},           // long s
      {"\xE2\x84\xAA" "1", {"\xE2\x84\xAA" "1"}},  // the Kelvin sign is already upper case
      {"\xC3\xA9t\xC3\xA9", {"\xC3\x89T\xC3\x89"}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(split_codes(text), want) << text;
}

// to_upper uses full case mappings, so the output may hold more characters than the input.
TEST(ToUpper, FullMappings) {
  EXPECT_EQ(to_upper("abc_xyz09"), "ABC_XYZ09");
  EXPECT_EQ(to_upper("\xC3\xBF"), "\xC5\xB8");              // ÿ -> Ÿ (outside Latin-1)
  EXPECT_EQ(to_upper("\xC5\x89"), "\xCA\xBCN");            // ŉ -> ʼN
  EXPECT_EQ(to_upper("\xEF\xAC\x83"), "FFI");              // the ffi ligature
  EXPECT_EQ(to_upper("\xC4\x81\xC4\x83"), "\xC4\x80\xC4\x82");  // alternating ranges
  EXPECT_EQ(to_upper("\xF0\x90\x90\xA8"), "\xF0\x90\x90\x80");  // Deseret, 4-byte
  EXPECT_EQ(to_upper("\xE2\x82\xAC"), "\xE2\x82\xAC");      // no case
}

// Builds a SourceFile from lines, with every "#" to the line's end taken as a comment.
SourceFile with_comments(const std::string& text) {
  // Ranges are byte offsets that end before the newline, or at the text's end on a last line
  // without one; the scan ignores strings, so a '#' inside quotes would start a comment too.
  std::vector<CommentRange> ranges;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '#') continue;
    std::size_t end = text.find('\n', i);
    if (end == std::string::npos) end = text.size();
    ranges.push_back({i, end});
    // Jumping to the newline keeps a later '#' on the line inside this range, so "# some text #
    // noqa" stays one comment.
    i = end;
  }
  return SourceFile::make(text, ranges);
}

struct SuppressionCase {
  const char* name;
  std::string comment;   // the whole comment, on line 3 of the file
  bool file_level;       // recorded under key 0 instead of line 3
  CodeList codes;        // nullopt: every code
};

// Line-level noqa may follow '#' and optional whitespace, in any case and with letters after it,
// or follow a later '#' in the comment. Codes are read only when ':' comes at once; they split at
// commas and whitespace, run on through later words and stop at punctuation, and without them the
// entry covers every code. The flake8 and ruff forms must open the comment, match case-blind, need
// noqa to end as a word and go under key 0.
TEST(Suppressions, CommentForms) {
  using V = std::vector<std::string>;
  const SuppressionCase cases[] = {
      {"bare", "# noqa", false, std::nullopt},
      {"codes upper-cased", "# NOQA:e501, w291", false, V{"E501", "W291"}},
      {"no space needed", "#noqa:E501", false, V{"E501"}},
      {"words continue the list", "# noqa: E501 explained here", false, V{"E501", "EXPLAINED", "HERE"}},
      {"list ends at punctuation", "# noqa: E501. because", false, V{"E501"}},
      {"trailing separator not part", "# noqa: E501, ", false, V{"E501"}},
      {"colon must follow at once", "# noqa : E501", false, std::nullopt},
      {"letters right after noqa", "# noqaxyz", false, std::nullopt},
      {"unanchored", "# some text # noqa", false, std::nullopt},
      {"flake8 file form", "# flake8: noqa", true, std::nullopt},
      {"ruff file form with codes", "# ruff: noqa: F401,e501", true, V{"F401", "E501"}},
      {"file form is case-blind", "#FLAKE8:NOQA", true, std::nullopt},
      {"kelvin sign in flake8", "# fla\xE2\x84\xAA" "e8: noqa", true, std::nullopt},
      {"superscript digit ends the word", "# flake8: noqa\xC2\xB2", true, std::nullopt},
      {"Mongolian separator is no whitespace", "# noqa:\xE1\xA0\x8E" "E501", false, std::nullopt},
      {"ideographic space is whitespace", "# noqa:\xE3\x80\x80" "E501", false, V{"E501"}},
      {"long s in a code", "# noqa: \xC5\xBF" "101", false, V{"S101"}},
  };
  for (const auto& c : cases) {
    SourceFile file = with_comments("x = 1\ny = 2\nz = 3  " + c.comment + "\n");
    std::size_t key = c.file_level ? 0 : 3;
    ASSERT_EQ(file.suppressions.size(), 1u) << c.name;
    auto it = file.suppressions.find(key);
    ASSERT_NE(it, file.suppressions.end()) << c.name;
    EXPECT_EQ(it->second, c.codes) << c.name;
  }
}

TEST(Suppressions, CommentsThatSuppressNothing) {
  const char* comments[] = {
      "#: noqa", "# no qa", "# noq", "# nqa", "#", "# flake8 noqa-ish",
      "# see noqa: F401",          // noqa must follow the '#' and whitespace
      "# flake8: noqaxyz",         // the file form needs the word to end
      "# flake8: noqa\xCC\x81",    // a combining mark continues the word
      "# x # flake8: noqa: F401",  // the file form only at the comment's start
  };
  for (const char* comment : comments) {
    SourceFile file = with_comments(std::string("x = 1  ") + comment + "\n");
    EXPECT_TRUE(file.suppressions.empty()) << comment;
  }
}

// File-level comments merge into one key 0 entry: lists join in order with repeats dropped, so
// F401, E501, F401, W1 gives F401, E501, W1, and once a bare form appears the entry covers every
// code whatever lists surround it.
TEST(Suppressions, FileLevelEntriesMerge) {
  using V = std::vector<std::string>;
  SourceFile lists = with_comments("# flake8: noqa: F401\n# ruff: noqa: e501, F401\n# ruff: noqa: W1\n");
  EXPECT_EQ(lists.suppressions.at(0), (CodeList{V{"F401", "E501", "W1"}}));

  SourceFile widened = with_comments("# flake8: noqa: F401\n# ruff: noqa\n# flake8: noqa: E501\n");
  EXPECT_EQ(widened.suppressions.at(0), CodeList{});

  SourceFile stays_all = with_comments("# ruff: noqa\n# flake8: noqa: E501\n");
  EXPECT_EQ(stays_all.suppressions.at(0), CodeList{});
}

TEST(Suppressions, LineKeyIsTheCommentsStartLine) {
  using V = std::vector<std::string>;
  // Two comments on one line: the later replaces the earlier.
  std::string text = "a = 1\r\nb = 2\rc = 3\nd = 4  # noqa: E1  # noqa: W2\n";
  std::size_t first = text.find("# noqa: E1");
  std::size_t second = text.find("# noqa: W2");
  // Each range ends where its comment's text does: the first two bytes before the second '#',
  // leaving out the spaces, the second before the final newline.
  std::vector<CommentRange> ranges = {{first, second - 2}, {second, text.size() - 1}};
  SourceFile file = SourceFile::make(text, ranges);
  ASSERT_EQ(file.suppressions.size(), 1u);
  EXPECT_EQ(file.suppressions.at(4), (CodeList{V{"W2"}}));

  // A comment that starts a line belongs to that line.
  SourceFile at_start = with_comments("x = 1\n# noqa\n");
  ASSERT_EQ(at_start.suppressions.size(), 1u);
  EXPECT_TRUE(at_start.suppressions.contains(2));
}

TEST(Suppressions, IsSuppressedMatchesPrefixes) {
  SourceFile file = with_comments("x = 1  # noqa: E5, TW2\ny = 2  # noqa\nz = 3\n");
  struct Case {
    std::size_t line;
    const char* code;
    bool want;
  } cases[] = {
      {1, "E501", true}, {1, "E5", true},    {1, "E", false},     {1, "TW201", true},
      {1, "TW101", false}, {1, "W291", false}, {2, "anything", true}, {3, "E501", false},
      {0, "E501", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_suppressed(file.suppressions, c.line, c.code), c.want) << c.line << " " << c.code;

  SourceFile everything = with_comments("x = 1\n# ruff: noqa\n");
  EXPECT_TRUE(is_suppressed(everything.suppressions, 1, "TW101"));
  EXPECT_TRUE(is_suppressed(everything.suppressions, 7, "F401"));

  SourceFile file_codes = with_comments("# flake8: noqa: F401\nimport os  # noqa: E501\n");
  EXPECT_TRUE(is_suppressed(file_codes.suppressions, 5, "F401"));
  EXPECT_TRUE(is_suppressed(file_codes.suppressions, 2, "F401"));
  EXPECT_TRUE(is_suppressed(file_codes.suppressions, 2, "E501"));
  EXPECT_FALSE(is_suppressed(file_codes.suppressions, 2, "E502"));
  EXPECT_FALSE(is_suppressed(file_codes.suppressions, 5, "F40"));  // a prefix longer than the code
  EXPECT_FALSE(is_suppressed({}, 1, "E501"));
}

}  // namespace

// ---- declared encodings (twc check-syntax) ----------------------------------------

TEST(DeclaredEncoding, NamesSelectCodecsAsPythonLooksThemUp) {
  struct Case {
    const char* declared;
    const char* codec;
  };
  // codec_of maps spellings and aliases of one encoding, differing in case, hyphens or
  // underscores, onto one codec name; utf-8-sig maps to plain utf_8 and an unknown name gives
  // nullopt.
  for (const Case& c : {Case{"latin-1", "latin_1"}, Case{"ISO-8859-1", "latin_1"}, Case{"iso_latin_1-x", "latin_1"},
                        Case{"Latin1", "latin_1"}, Case{"windows-1252", "cp1252"}, Case{"CP1252", "cp1252"},
                        Case{"utf-8-sig", "utf_8"}, Case{"UTF8", "utf_8"}, Case{"ascii", "ascii"},
                        Case{"us-ascii", "ascii"}, Case{"latin9", "iso8859_15"}}) {
    EXPECT_EQ(tw::text::codec_of(c.declared), std::optional<std::string>(c.codec)) << c.declared;
  }
  EXPECT_EQ(tw::text::codec_of("klingon"), std::nullopt);
}

TEST(DeclaredEncoding, DecodesIntoUtf8OrSaysWhyNot) {
  std::string storage;
  // decode_declared writes converted text into the storage it is handed; one storage serves every
  // call, so each result is compared before the next call.
  auto decoded = [&](std::string_view raw) { return tw::text::decode_declared(raw, storage); };
  // Latin-1 maps each byte to one code point, so 0xE9 and 0xFF each become two UTF-8 bytes.
  EXPECT_EQ(decoded("# coding: latin-1\nx = '\xe9\xff'\n").text, "# coding: latin-1\nx = '\xc3\xa9\xc3\xbf'\n");
  EXPECT_EQ(decoded("# coding: cp1252\nx = '\x80\x93'\n").text, "# coding: cp1252\nx = '\xe2\x82\xac\xe2\x80\x9c'\n");
  // A second line's declaration counts only after a comment or a blank first line.
  EXPECT_EQ(decoded("#!python\n# coding: latin-1\n\xe9\n").text, "#!python\n# coding: latin-1\n\xc3\xa9\n");
  EXPECT_EQ(decoded("x = 1\n# coding: latin-1\n\xe9\n").problem, "not UTF-8");
  EXPECT_FALSE(decoded("# coding: cp1252\nx = '\x81'\n").problem.empty());
  EXPECT_FALSE(decoded("# coding: ascii\nx = '\xe9'\n").problem.empty());
  EXPECT_EQ(decoded("# coding: nowhere\n").problem, "unknown encoding: nowhere");
  // A BOM with a non-UTF-8 declaration is a problem, and the message names the encoding as
  // iso-8859-1 rather than as written.
  EXPECT_EQ(decoded("\xEF\xBB\xBF# coding: latin-1\n").problem, "encoding problem: iso-8859-1 with BOM");
  EXPECT_EQ(decoded("\xEF\xBB\xBFx = 1\n").text, "x = 1\n");
}
