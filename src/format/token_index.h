#pragma once
// What both formatter stages read: the token index of a text (character columns), the
// gate to the front end, the lines neither stage may touch, tokens grouped by line, and
// the cutting of text into lines and their endings.
//
// The gate to the front end is read_text: the front end with every compile check
// (what compile() refuses is refused; a NUL character is a Message failure, any
// other refusal a Syntax failure), or as ast.parse sees the text.
//
// Every view here points into the text the index was built from (normalised: "\n"
// line breaks only) or into the index itself; the caller keeps both alive.
#include <compare>
#include <deque>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compile/front_end.h"
#include "format/format.h"
#include "lexer/token.h"
#include "support/grammar.h"

namespace tw::format {

// 1-based line, 0-based character column.
struct Pos {
  std::uint32_t line = 0;
  std::uint32_t col = 0;
  friend constexpr auto operator<=>(const Pos&, const Pos&) = default;
};

// One token of formatter text.
struct Tok {
  std::string_view text;
  Pos start;
  Pos end;
  std::uint32_t offset = 0;  // byte offset of the first byte in the text
  lexer::Kind kind = lexer::Kind::EndMarker;
};

struct TokenIndex {
  std::deque<std::string> owned;         // texts the scanner rewrote (token views point here)
  std::vector<Tok> tokens;               // every token, EndMarker last
  std::vector<std::string_view> lines;   // the text split at every "\n"
  bool ascii = false;                    // every character is one byte (columns are offsets)
};

// The tokens of `text` (normalised); a tokenizer error becomes a Syntax failure.
std::expected<TokenIndex, FormatError> build_token_index(std::string_view text, Grammar grammar);

// Splits `text` at every "\n" into the index's lines.
void split_lines(std::string_view text, TokenIndex& index);

// The index of `text` (normalised) from the byte ranges of its tokens as the front end
// kept them (compile::Keep::tokens), without scanning the text a second time.
TokenIndex index_from_spans(std::string_view text, const std::vector<lexer::TokenSpan>& spans);

// A text as the stages and the proof read it: normalised, parsed and token-indexed.
// The views of the index point into `normalized`, which lives on the heap so that a
// Reading can move. With `checked` the compile checks ran too.
struct Reading {
  std::unique_ptr<std::string> normalized;
  parser::ModulePtr module;
  TokenIndex index;
};
std::expected<Reading, FormatError> read_text(std::string_view text, Grammar grammar, bool checked);

// The failure of a text the front end refused.
FormatError refusal(compile::Refusal&& refused);

// The kind and text of every String and Comment token, in order.
struct Literal {
  lexer::Kind kind;
  std::string_view text;
  friend bool operator==(const Literal&, const Literal&) = default;
};
std::vector<Literal> literal_tokens(const std::vector<Tok>& tokens);

// 2: not a type comment; 0: a type comment that is no ignore; 1: a type-ignore comment.
int type_comment_kind(std::string_view comment);

// Lines (1-based) that both stages copy byte for byte; indexed by line number, sized
// for every line of the index plus one.
using LineSet = std::vector<std::uint8_t>;
inline bool contains(const LineSet& set, std::uint32_t line) { return line < set.size() && set[line]; }

// Comment lines, multi-line strings, f- and t-string lines (when `fstrings`), the
// regions and lines of the fmt directives, and backslash continuations.
LineSet protected_lines(const TokenIndex& index, const tree::Module& module, bool fstrings = true);

// The same with the f- and t-string lines given as (first, last) line ranges.
struct LineRange {
  std::uint32_t first, last;
};
LineSet protected_lines(const TokenIndex& index, const std::vector<LineRange>& fstrings);

// The tokens that begin and end on one line, other than line breaks, indentation and
// the end marker, grouped by that line.
struct LineTokens {
  std::vector<std::uint32_t> tokens;  // positions in the index's token list
  std::vector<std::uint32_t> first;   // tokens of line L: [first[L], first[L + 1])

  std::size_t count(std::uint32_t line) const {
    return line + 1 < first.size() ? first[line + 1] - first[line] : 0;
  }
  const std::uint32_t* begin(std::uint32_t line) const { return tokens.data() + first[line]; }
};
LineTokens line_tokens(const std::vector<Tok>& tokens, std::size_t line_count);

// Content, ending, content, ending, ..., content: always an odd number of pieces. An
// ending is "\r\n", "\n" or "\r". Works on text that is not normalised.
std::vector<std::string_view> split_line_ends(std::string_view text);

// Number of characters in the first `byte_col` bytes of line `line` (1-based) of
// `lines`; the whole line's count past its end or inside a character; 0 for a line
// outside `lines`.
std::uint32_t char_column(const std::vector<std::string_view>& lines, std::uint32_t line, std::uint32_t byte_col);

// Number of characters of `text` (UTF-8).
std::size_t char_length(std::string_view text);

// The byte offset of every character column of one line, so that slices by character
// position cost no walk from the line's start (an ASCII line needs no table). Columns
// past the end are clamped to it.
class CharColumns {
 public:
  explicit CharColumns(std::string_view line = {}) { reset(line); }
  // Points at another line, reusing the table's storage.
  void reset(std::string_view line);
  std::size_t chars() const { return chars_; }
  std::size_t byte_at(std::size_t col) const {
    const std::size_t c = col < chars_ ? col : chars_;
    return ascii_ ? c : offsets_[c];
  }
  // The characters [start, end) of the line.
  std::string_view slice(std::size_t start, std::size_t end) const {
    const std::size_t from = byte_at(start);
    const std::size_t to = end <= start ? from : byte_at(end);
    return line_.substr(from, to - from);
  }

 private:
  std::string_view line_;
  bool ascii_ = true;
  std::size_t chars_ = 0;
  std::vector<std::uint32_t> offsets_;  // per character, then the line's end (non-ASCII lines)
};

}  // namespace tw::format
