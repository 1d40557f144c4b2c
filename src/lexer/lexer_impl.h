#pragma once
// Member definitions of Lexer<Sink>: the main loop, indentation, line structure,
// comments, names, operators and brackets. String literals and f-/t-strings are in
// strings_impl.h (included below), numbers in numbers.cpp. Include this header in
// exactly one .cpp per sink type and instantiate there (see lexer.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "lexer/chars.h"
#include "lexer/columns.h"
#include "lexer/identifiers.h"
#include "lexer/lexer.h"
#include "lexer/numbers.h"
#include "lexer/prefixes.h"
#include "text/utf8.h"

namespace tw::lexer {

// The bracket that closes `open`.
inline char closer(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }

// CPython's limits on nesting, refused with its messages.
inline constexpr std::size_t MAX_BRACKETS = 200;       // open brackets at once
inline constexpr std::size_t MAX_INDENT_LEVELS = 99;   // indentation levels above the base
inline constexpr std::int32_t MAX_FIELD_DEPTH = 2;     // replacement fields nested in specs
inline constexpr std::size_t MAX_FSTRING_NESTING = 149; // f-/t-strings open at once

template <TokenSink Sink>
Lexer<Sink>::Lexer(Sink sink, std::string_view text, Grammar grammar, bool strict,
                   bool byte_columns)
    : sink_(std::move(sink)),
      text_(text),
      bytes_(reinterpret_cast<const unsigned char*>(text.data())),
      size_(text.size()),
      first_non_ascii_(find_non_ascii(bytes_, 0, size_)),
      next_non_ascii_(first_non_ascii_),
      has_cr_(std::memchr(text.data(), '\r', text.size()) != nullptr),
      strict_(strict),
      byte_columns_(byte_columns),
      grammar_(grammar) {}

template <TokenSink Sink>
std::optional<LexError> Lexer<Sink>::run() {
  while (step()) {
  }
  return std::move(error_);
}

// ---- positions ----------------------------------------------------------------

template <TokenSink Sink>
std::uint32_t Lexer<Sink>::char_column(std::size_t line_start, std::size_t offset) const {
  return static_cast<std::uint32_t>(count_chars(bytes_ + line_start, offset - line_start));
}

template <TokenSink Sink>
inline std::uint32_t Lexer<Sink>::cursor_col() {
  // Fast path: everything between the line start and the cursor is ASCII. The offset
  // of the next non-ASCII byte only moves forward, so finding it costs one pass.
  if (next_non_ascii_ < line_start_) [[unlikely]]
    next_non_ascii_ = find_non_ascii(bytes_, line_start_, size_);
  if (pos_ <= next_non_ascii_) [[likely]]
    return static_cast<std::uint32_t>(pos_ - line_start_);
  return counted_col();
}

template <TokenSink Sink>
std::uint32_t Lexer<Sink>::counted_col() {
  if (cache_offset_ < line_start_ || cache_offset_ > pos_) {
    cache_offset_ = line_start_;
    cache_col_ = 0;
  }
  cache_col_ += static_cast<std::uint32_t>(count_chars(bytes_ + cache_offset_, pos_ - cache_offset_));
  cache_offset_ = pos_;
  return cache_col_;
}

template <TokenSink Sink>
inline std::uint32_t Lexer<Sink>::here_col() {
  return byte_columns_ ? static_cast<std::uint32_t>(pos_ - line_start_) : cursor_col();
}

template <TokenSink Sink>
std::size_t Lexer<Sink>::line_end(std::size_t from) const {
  if (from >= size_) return size_;
  const void* nl = std::memchr(bytes_ + from, '\n', size_ - from);
  std::size_t end = nl ? static_cast<std::size_t>(static_cast<const unsigned char*>(nl) - bytes_) : size_;
  if (has_cr_) {
    if (const void* cr = std::memchr(bytes_ + from, '\r', end - from))
      end = static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - bytes_);
  }
  return end;
}

template <TokenSink Sink>
void Lexer<Sink>::new_line(std::size_t next_line_start) {
  ++line_;
  line_start_ = next_line_start;
  cache_offset_ = next_line_start;
  cache_col_ = 0;
}

template <TokenSink Sink>
void Lexer<Sink>::advance_char() {
  unsigned char c = bytes_[pos_];
  if (c == '\n') {
    new_line(++pos_);
  } else if (c == '\r') {
    pos_ += (pos_ + 1 < size_ && bytes_[pos_ + 1] == '\n') ? 2 : 1;
    new_line(pos_);
  } else {
    pos_ += char_length(bytes_ + pos_, size_ - pos_);
  }
}

template <TokenSink Sink>
std::uint32_t Lexer<Sink>::last_line() const {
  bool ends_with_break = size_ > 0 && (bytes_[size_ - 1] == '\n' || bytes_[size_ - 1] == '\r');
  return ends_with_break ? std::max<std::uint32_t>(1, line_ - 1) : line_;
}

// ---- tokens and errors ----------------------------------------------------------

template <TokenSink Sink>
void Lexer<Sink>::push_owned(Kind kind, std::size_t start, std::size_t end, std::uint32_t line,
                             std::uint32_t col, std::uint32_t end_line, std::uint32_t end_col,
                             std::optional<std::string> owned) {
  sink_.push(Token{std::move(owned), start, end, line, col, end_line, end_col, kind});
}

template <TokenSink Sink>
inline void Lexer<Sink>::push_span(Kind kind, std::size_t start, std::size_t end, std::uint32_t line, std::uint32_t col,
                            std::uint32_t end_line, std::uint32_t end_col) {
  if constexpr (PlainTokenSink<Sink>)
    sink_.push_plain(kind, start, end, line, col, end_line, end_col);
  else
    push_owned(kind, start, end, line, col, end_line, end_col, std::nullopt);
}

template <TokenSink Sink>
inline void Lexer<Sink>::emit(Kind kind, std::size_t start, std::uint32_t line, std::uint32_t col) {
  push_span(kind, start, pos_, line, col, line_, here_col());
}

template <TokenSink Sink>
void Lexer<Sink>::emit_synthetic(Kind kind, std::uint32_t line, std::uint32_t col,
                                 std::uint32_t end_line, std::uint32_t end_col) {
  // Its text is empty, and so is its slice (it starts and ends at the cursor): a sink
  // that takes plain tokens gets it as one.
  if constexpr (PlainTokenSink<Sink>)
    sink_.push_plain(kind, pos_, pos_, line, col, end_line, end_col);
  else
    push_owned(kind, pos_, pos_, line, col, end_line, end_col, std::string());
}

template <TokenSink Sink>
bool Lexer<Sink>::fail(std::string message, std::uint32_t line, std::uint32_t column) {
  error_ = LexError{std::move(message), line, column};
  return false;
}

template <TokenSink Sink>
bool Lexer<Sink>::fail_at(std::string message, std::size_t offset) {
  return fail(std::move(message), line_, char_column(line_start_, offset) + 1);
}

template <TokenSink Sink>
char Lexer<Sink>::fletter() const {
  return !fstrings_.empty() && fstrings_.back().is_t ? 't' : 'f';
}

// ---- main loop ------------------------------------------------------------------

template <TokenSink Sink>
std::size_t Lexer<Sink>::skip_while(std::size_t p, std::uint8_t cls) const {
  const unsigned char* const b = bytes_;
  const std::size_t n = size_;
  while (p < n && chars::is(b[p], cls)) ++p;
  return p;
}

template <TokenSink Sink>
inline bool Lexer<Sink>::step() {
  if (!fstrings_.empty() && !fstrings_.back().in_expression) return fstring_literal();
  if (at_line_start_) {
    at_line_start_ = false;
    if (brackets_.empty() && !indentation()) return false;
  }
  // Mostly no blank or one space stands before a token.
  if (pos_ < size_ && bytes_[pos_] == ' ') ++pos_;
  if (pos_ < size_ && chars::is(bytes_[pos_], chars::BLANK)) [[unlikely]]
    pos_ = skip_while(pos_, chars::BLANK);
  if (pos_ >= size_) {
    end_of_input();
    return false;
  }
  const std::size_t start = pos_;
  const std::uint32_t line = line_;
  const std::uint32_t col = here_col();
  const chars::Start what = chars::STARTS[bytes_[pos_]];
  if (what > chars::Start::Other) __builtin_unreachable();  // spares the switch a range check
  switch (what) {
    case chars::Start::Word:
      return word(start, line, col);
    case chars::Start::Operator:
      if (bytes_[pos_] == '.' && pos_ + 1 < size_ && chars::is(bytes_[pos_ + 1], chars::DIGIT))
        return lex_number(start, line, col);
      pos_ += operator_length();
      break;
    // Brackets, '!' and ':' outside f-strings and t-strings, when nothing is to be
    // reported, here; everything else in `op`.
    case chars::Start::Open:
      if (!fstrings_.empty() || brackets_.size() >= MAX_BRACKETS) return op(start, line, col);
      brackets_.push_back(Bracket{line_start_, line_, static_cast<char>(bytes_[pos_]), pos_});
      ++pos_;
      break;
    case chars::Start::Close:
      if (!fstrings_.empty() || brackets_.empty() || closer(brackets_.back().ch) != static_cast<char>(bytes_[pos_]))
        return op(start, line, col);
      brackets_.pop_back();
      ++pos_;
      break;
    case chars::Start::Mark:
      if (!fstrings_.empty()) return op(start, line, col);
      pos_ += (pos_ + 1 < size_ && bytes_[pos_ + 1] == '=') ? 2 : 1;
      break;
    case chars::Start::Break:
      line_break(start, col);
      return true;
    case chars::Start::Quote:
      return lex_string(start, line, col, LiteralKind::Plain, false);
    case chars::Start::Digit:
      return lex_number(start, line, col);
    case chars::Start::Comment:
      comment(start, line, col);
      return true;
    case chars::Start::Backslash:
      return continuation();
    case chars::Start::Other:
      return op(start, line, col);
  }
  emit(Kind::Op, start, line, col);
  line_has_content_ = true;
  return true;
}

template <TokenSink Sink>
void Lexer<Sink>::comment(std::size_t start, std::uint32_t line, std::uint32_t col) {
  pos_ = line_end(pos_);
  emit(Kind::Comment, start, line, col);
}

template <TokenSink Sink>
void Lexer<Sink>::line_break(std::size_t start, std::uint32_t col) {
  const bool cr = bytes_[pos_] == '\r';
  const bool crlf = cr && pos_ + 1 < size_ && bytes_[pos_ + 1] == '\n';
  const bool logical = line_has_content_ && brackets_.empty();
  pos_ += crlf ? 2 : 1;
  const Kind kind = logical ? Kind::Newline : Kind::Nl;
  const std::uint32_t end_col = col + (cr ? 2 : 1);
  if (!logical && cr && !crlf)  // a lone carriage return: its text is rewritten (empty)
    push_owned(kind, start, pos_, line_, col, line_, end_col, std::string());
  else
    push_span(kind, start, pos_, line_, col, line_, end_col);
  new_line(pos_);
  if (pos_ < size_) read_start_ = pos_;  // at the end no further line is read
  if (brackets_.empty()) {
    at_line_start_ = true;
    line_has_content_ = false;
  }
}

template <TokenSink Sink>
bool Lexer<Sink>::continuation() {
  const std::size_t backslash = pos_;
  const std::uint32_t line = line_;
  const std::uint32_t column = char_column(line_start_, backslash) + 2;
  if (pos_ + 1 < size_ && bytes_[pos_ + 1] != '\n' && bytes_[pos_ + 1] != '\r')
    return fail("unexpected character after line continuation character", line, stray_backslash_column(backslash));
  if (pos_ + 1 < size_) {
    ++pos_;
    advance_char();
    if (pos_ < size_) return true;
  }
  // The text ends after the backslash (and its line break): inside brackets the
  // parser's mode names the bracket left open, as CPython does.
  if (strict_ && !brackets_.empty()) return never_closed();
  return fail("unexpected EOF while parsing", line, column);
}

// "'(' was never closed" for the innermost open bracket, at the end of the text.
// CPython 3.12 and 3.13 convert the bracket's byte column into characters over the
// buffer of the current logical line when the bracket stands on the text's last line,
// which differs from its own line when that line was reached inside a multi-line token
// or through a continuation.
template <TokenSink Sink>
bool Lexer<Sink>::never_closed() {
  const Bracket& b = brackets_.back();
  std::uint32_t column = char_column(b.line_start, b.offset) + 1;
  if (grammar_ != Grammar::Py314 && b.line == last_line() && read_start_ < b.line_start)
    column = read_prefix_chars(text_, read_start_, b.offset - b.line_start) + 1;
  return fail(std::string("'") + b.ch + "' was never closed", b.line, column);
}

// CPython places "unexpected character after line continuation character" by the
// byte offset of the character after the backslash within the buffer of the current
// logical line (see columns.h), converted into characters over that buffer (3.12,
// 3.13) or over the backslash's own line (3.14).
template <TokenSink Sink>
std::uint32_t Lexer<Sink>::stray_backslash_column(std::size_t backslash) const {
  const std::size_t offset = read_length(text_, read_start_, backslash) + 1;
  if (grammar_ == Grammar::Py314) {
    const std::size_t eol = line_end(backslash);
    return read_prefix_chars(text_, line_start_, std::min(offset, eol - line_start_ + 1)) + 1;
  }
  return read_prefix_chars(text_, read_start_, offset) + 1;
}

// ---- indentation ----------------------------------------------------------------

template <TokenSink Sink>
bool Lexer<Sink>::indentation() {
  std::uint32_t col = 0, alt = 0;
  // A line continuation inside the indentation: the column before the first backslash
  // met at a non-zero column becomes the line's indentation, for both measures (one at
  // column 0 leaves them to the next backslash or to the whitespace after). This is
  // how CPython reads it.
  std::uint32_t continued_col = 0;
  {  // most lines are indented by spaces alone: count them eight at a time first
    const std::size_t p = chars::space_run(bytes_, pos_, size_);
    col = alt = static_cast<std::uint32_t>(p - pos_);
    pos_ = p;
  }
  while (pos_ < size_) {
    const unsigned char c = bytes_[pos_];
    if (c == ' ') {
      ++col;
      ++alt;
    } else if (c == '\t') {
      col = (col / 8 + 1) * 8;
      ++alt;
    } else if (c == '\f') {
      col = alt = 0;
    } else if (c == '\\') {
      const bool at_break = pos_ + 1 < size_ && (bytes_[pos_ + 1] == '\n' || bytes_[pos_ + 1] == '\r');
      if (!at_break) {
        if (strict_) return continuation();
        break;
      }
      if (continued_col == 0) continued_col = col;
      if (!continuation()) return false;
      read_start_ = line_start_;  // no token is under way: CPython starts a new buffer
      continue;
    } else {
      break;
    }
    ++pos_;
  }
  if (continued_col != 0) col = alt = continued_col;
  if (pos_ >= size_ || bytes_[pos_] == '\n' || bytes_[pos_] == '\r' || bytes_[pos_] == '#')
    return true;  // blank line: indentation is not compared

  static constexpr const char* INCONSISTENT = "inconsistent use of tabs and spaces in indentation";
  const std::uint32_t top = indents_.back();
  if (col == top) {
    if (alt != alt_indents_.back()) return fail(INCONSISTENT, line_, 1);
    return true;
  }
  if (col > top) {
    if (alt <= alt_indents_.back()) return fail(INCONSISTENT, line_, 1);
    if (indents_.size() > MAX_INDENT_LEVELS) return fail("too many levels of indentation", line_, 1);
    indents_.push_back(col);
    alt_indents_.push_back(alt);
    emit(Kind::Indent, line_start_, line_, 0);
    return true;
  }
  std::size_t level = indents_.size() - 1;
  while (level > 0 && indents_[level] > col) --level;
  if (indents_[level] != col) {
    // Reported at the end of the line, its line break counted as one character; a
    // last line without one counts one too (CPython's reader supplies the missing
    // line feed).
    const std::size_t eol = line_end(pos_);
    return fail("unindent does not match any outer indentation level", line_, char_column(line_start_, eol) + 1);
  }
  if (alt_indents_[level] != alt) return fail(INCONSISTENT, line_, 1);
  const std::uint32_t here = here_col();
  while (indents_.size() > level + 1) {
    indents_.pop_back();
    alt_indents_.pop_back();
    emit_synthetic(Kind::Dedent, line_, here, line_, here);
  }
  return true;
}

// ---- names ------------------------------------------------------------------------

template <TokenSink Sink>
inline bool Lexer<Sink>::word(std::size_t start, std::uint32_t line, std::uint32_t col) {
  // One pass finds the end of the word and whether it holds a non-ASCII byte.
  const chars::WordRun run = chars::word_run(bytes_, pos_, size_);
  if (run.non_ascii || (run.end < size_ && (bytes_[run.end] == '"' || bytes_[run.end] == '\''))) [[unlikely]]
    return rare_word(start, line, col, run.end, run.non_ascii);
  pos_ = run.end;
  emit(Kind::Name, start, line, col);
  line_has_content_ = true;
  return true;
}

// A word before a quote (perhaps a string prefix) or with non-ASCII characters.
template <TokenSink Sink>
bool Lexer<Sink>::rare_word(std::size_t start, std::uint32_t line, std::uint32_t col, std::size_t p,
                            bool non_ascii) {
  const std::string_view w = text_.substr(start, p - start);
  if (p < size_ && (bytes_[p] == '"' || bytes_[p] == '\'')) {
    if (auto prefix = string_prefix(w, grammar_)) {
      if (grammar_ == Grammar::Py314) {
        if (auto pair = incompatible_prefixes(w)) {
          // CPython places this error by its byte column.
          return fail(std::string("'") + pair->first + "' and '" + pair->second + "' prefixes are incompatible",
                      line_, static_cast<std::uint32_t>(start - line_start_) + 1);
        }
      }
      pos_ = p;
      return lex_string(start, line, col, prefix->kind, prefix->raw);
    }
  }
  if (non_ascii) {
    if (auto bad = first_invalid_identifier_char(w, grammar_)) {
      return fail(invalid_character_message(bad->cp, grammar_), line_,
                  char_column(line_start_, start) + bad->index + 1);
    }
  }
  pos_ = p;
  emit(Kind::Name, start, line, col);
  line_has_content_ = true;
  return true;
}

// ---- operators and brackets --------------------------------------------------------

template <TokenSink Sink>
bool Lexer<Sink>::op(std::size_t start, std::uint32_t line, std::uint32_t col) {
  const unsigned char c = bytes_[pos_];
  if (!chars::is(c, chars::OPERATOR)) {
    const bool punctuation = (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
                             (c >= 123 && c <= 126);
    if (!punctuation) {
      if (c == 0) return fail_at("source code string cannot contain null bytes", pos_);
      return fail_at(invalid_character_message(c, grammar_), pos_);
    }
    ++pos_;
    emit(Kind::Op, start, line, col);
    line_has_content_ = true;
    return true;
  }

  FString* fs = fstrings_.empty() ? nullptr : &fstrings_.back();
  if (fs && fs->depth < 0) fs = nullptr;  // the field rules apply inside a replacement field
  switch (c) {
    case '(':
    case '[':
    case '{':
      if (brackets_.size() >= MAX_BRACKETS) return fail_at("too many nested parentheses", pos_);
      brackets_.push_back(Bracket{line_start_, line_, static_cast<char>(c), pos_});
      if (fs) ++fs->brackets;
      ++pos_;
      break;
    case ')':
    case ']':
    case '}':
      if (c == '}' && !fstrings_.empty() && fstrings_.back().brackets == 0)
        return fail_at(std::string(1, fletter()) + "-string: single '}' is not allowed", pos_);
      if (brackets_.empty()) {
        if (strict_) return fail_at(std::string("unmatched '") + char(c) + "'", pos_);
      } else {
        const Bracket open = brackets_.back();
        brackets_.pop_back();
        if (strict_ && closer(open.ch) != static_cast<char>(c)) {
          // A closer meeting the '{' that opened an f-string's replacement field.
          if (fs && open.ch == '{' && fs->brackets - 1 == fs->depth)
            return fail_at(std::string(1, fletter()) + "-string: unmatched '" + char(c) + "'", pos_);
          std::string message = std::string("closing parenthesis '") + char(c) +
                                "' does not match opening parenthesis '" + open.ch + "'";
          if (open.line != line_) message += " on line " + std::to_string(open.line);
          return fail_at(std::move(message), pos_);
        }
      }
      // A closer with nothing open inside the innermost f-/t-string (possible once a
      // mismatched closer went by unchecked in the lax mode).
      if (!fstrings_.empty() && fstrings_.back().brackets == 0)
        return fail_at(std::string(1, fletter()) + "-string: unmatched '" + char(c) + "'", pos_);
      if (fs) {
        --fs->brackets;
        if (c == '}' && fs->brackets == fs->depth) {  // the replacement field ends
          --fs->depth;
          fs->in_expression = false;
          fs->in_format_spec = false;
        }
      }
      ++pos_;
      break;
    case '!':
    case ':':
      if (c == ':' && fs && fs->brackets - 1 == fs->depth) {
        ++pos_;
        fs->in_expression = false;  // the format spec begins
        fs->in_format_spec = true;
        break;
      }
      pos_ += (pos_ + 1 < size_ && bytes_[pos_ + 1] == '=') ? 2 : 1;
      break;
    default:
      pos_ += operator_length();
      break;
  }
  emit(Kind::Op, start, line, col);
  line_has_content_ = true;
  return true;
}

// Length of the longest operator at the cursor (brackets, '!' and ':' excluded).
template <TokenSink Sink>
inline std::size_t Lexer<Sink>::operator_length() const {
  const unsigned char c = bytes_[pos_];
  const unsigned char n = pos_ + 1 < size_ ? bytes_[pos_ + 1] : 0;
  const unsigned char n2 = pos_ + 2 < size_ ? bytes_[pos_ + 2] : 0;
  if (c == '.') return (n == '.' && n2 == '.') ? 3 : 1;
  if ((c == '*' || c == '/' || c == '<' || c == '>') && n == c) return n2 == '=' ? 3 : 2;
  if ((c == '-' && n == '>') || (c == '<' && n == '>')) return 2;
  if (n == '=') {
    switch (c) {
      case '%': case '&': case '*': case '+': case '-': case '/':
      case '<': case '=': case '>': case '@': case '^': case '|':
        return 2;
      default:
        break;
    }
  }
  return 1;
}

// ---- end of input -----------------------------------------------------------------

template <TokenSink Sink>
void Lexer<Sink>::end_of_input() {
  if (!brackets_.empty()) {
    if (strict_) {
      never_closed();
    } else {
      fail("unexpected EOF in multi-line statement", last_line(), cursor_col() + 1);
    }
    return;
  }
  const std::uint32_t col = here_col();
  if (line_has_content_) {
    emit_synthetic(Kind::Newline, line_, col, line_, col + 1);
  } else if (size_ > 0 && bytes_[size_ - 1] != '\n' && bytes_[size_ - 1] != '\r') {
    emit_synthetic(Kind::Nl, line_, col, line_, col + 1);
  }
  const bool ends_with_break = size_ > 0 && (bytes_[size_ - 1] == '\n' || bytes_[size_ - 1] == '\r');
  const std::uint32_t last = size_ == 0 ? 1 : ends_with_break ? line_ : line_ + 1;
  while (indents_.size() > 1) {
    indents_.pop_back();
    alt_indents_.pop_back();
    emit_synthetic(Kind::Dedent, last, 0, last, 0);
  }
  emit_synthetic(Kind::EndMarker, last, 0, last, 0);
}

}  // namespace tw::lexer

#include "lexer/strings_impl.h"
