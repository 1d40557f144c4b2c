#pragma once
// Source decoding, the line table with position conversion, Python's notion of
// whitespace, and suppression comments (the noqa forms).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/regex.h"
#include "text/upper.h"
#include "text/utf8.h"

namespace tw::text {

// ---- decoding -------------------------------------------------------------------

// The text of a Python source file, or nullopt when the bytes are not acceptable
// UTF-8 source (invalid UTF-8, or an encoding declaration in the first two lines
// that names anything but UTF-8). A leading byte-order mark is dropped. The result
// is a view into `raw`.
std::optional<std::string_view> decode_source(std::string_view raw);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

// Encoding declarations ("# -*- coding: latin-1 -*-"), searched byte-wise in each of
// the first two lines; group 1 is the encoding name. \w is ASCII here.
extern const LazyRegex CODING_PATTERN;

// ---- characters -----------------------------------------------------------------

using text::next_char;

// Number of code points in valid UTF-8 `text` (a count of non-continuation bytes).
std::size_t char_count(std::string_view text);

// Whitespace as Python's str.isspace() sees it (includes U+001C..U+001F).
bool is_python_space(char32_t c);
// The Unicode White_Space property (what most regular-expression engines call \s).
bool is_unicode_space(char32_t c);

// Leading whitespace characters of `text` (a count of characters, not bytes).
std::size_t python_indent(std::string_view text);
// Sub-slices of `text` without surrounding / leading / trailing Python whitespace.
// Stripping all-whitespace text gives an empty slice at the start of the input.
std::string_view python_strip(std::string_view text);
std::string_view python_strip_start(std::string_view text);
std::string_view python_strip_end(std::string_view text);

using text::to_upper;

// ---- suppression comments ---------------------------------------------------------

// A line suppression: "# noqa" or "# noqa: E501, W291" anywhere in a comment.
extern const LazyRegex NOQA_PATTERN;
// A file suppression: "# flake8: noqa" / "# ruff: noqa[: codes]" at a comment's start.
extern const LazyRegex FILE_NOQA_PATTERN;
// Separators inside a code list.
extern const LazyRegex CODE_SPLIT_PATTERN;

// Code prefixes of one suppression; nullopt means every code.
using CodeList = std::optional<std::vector<std::string>>;
// Key 0: the whole file; key n >= 1: the 1-based line on which the comment starts.
using Suppressions = std::unordered_map<std::size_t, CodeList>;

// The codes of a noqa code list, upper-cased, in order.
std::vector<std::string> split_codes(std::string_view text);

// Does a suppression of the file or of `line` cover `code`?
bool is_suppressed(const Suppressions& suppressions, std::size_t line, std::string_view code);

// ---- the source file ------------------------------------------------------------------

// Byte range [start, end) of one comment token, from its '#' to the end of the comment.
struct CommentRange {
  std::size_t start = 0;
  std::size_t end = 0;
};

// A reported position: 1-based line, 1-based character column.
struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// Decoded text with its line table and suppression map. Borrows the text.
struct SourceFile {
  // Every line without its terminator; a final unterminated line only when not empty.
  std::vector<std::string_view> lines;
  // Byte offset of every line start ("\n", "\r" and "\r\n" end a line); [0] first.
  std::vector<std::size_t> line_starts;
  std::string_view text;
  Suppressions suppressions;
  // No byte of the text is above 0x7F: a character column is then the byte column,
  // and positions cost nothing however many findings a long line has.
  bool ascii = false;

  // Builds the tables in one scan and collects the suppression comments among
  // `comments` (in source order).
  static SourceFile make(std::string_view text, std::span<const CommentRange> comments);

  // A tree location (1-based line, 0-based UTF-8 byte column) as the reported
  // (line, character column). A column that runs past its line continues on the
  // following lines, as the byte offset says.
  Position position(std::uint32_t line, std::uint32_t column) const;
  // The line and character column of a byte offset. An offset inside a character or
  // beyond the text is an internal fault.
  Position locate(std::size_t offset) const;
  // For a def / async def / class statement at (line, column): the position of the
  // defined `name` right after the keyword, else the statement's own position.
  Position definition_name(std::uint32_t line, std::uint32_t column, std::string_view name) const;
};

}  // namespace tw::text
