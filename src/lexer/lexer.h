#pragma once
// The scanner: Python source text (decoded, UTF-8) to tokens, with CPython's
// tokenizer errors, for the 3.12, 3.13 and 3.14 grammars.
//
// Design: one scanner, `Lexer<Sink>`, a class template over the receiver of its
// tokens. The sink is any type with `void push(Token)` (the `TokenSink` concept); the
// scanner calls it directly, so a sink's push inlines into the scan loop and costs no
// indirect call per token. Two sinks exist: `TokenList` here (used by `tokenize`, the
// formatter's entry) and the parser's token preparation, which lives in the parser
// library. The member definitions are in lexer_impl.h; the lexer library instantiates
// `Lexer<TokenList>` (see `extern template` below), and a library with its own sink
// includes "lexer/lexer_impl.h" in exactly one .cpp and writes
//     template class tw::lexer::Lexer<MySink>;
// Everything that does not emit tokens (identifier tables, number syntax, prefixes,
// character counting) is plain compiled code in this library.
//
// Mode flags, chosen by whoever constructs the scanner:
//   strict        report bracket mismatches, unclosed brackets by name, leading zeros
//                 and letters glued to numbers (the parser's mode; `tokenize` is lax);
//   byte_columns  token columns in UTF-8 bytes (the syntax tree's unit) instead of
//                 characters.
// Error positions are CPython's whatever the mode: 1-based columns, in characters
// except for the few errors CPython places by bytes or over its line buffer (see
// columns.h and the call sites).
//
// Every error is a LexError returned by `run`; the scan stops at the first one and the
// tokens pushed before it stay in the sink.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/prefixes.h"
#include "lexer/token.h"
#include "support/grammar.h"

namespace tw::lexer {

struct LexError {
  std::string message;
  std::uint32_t line = 0;    // 1-based
  std::uint32_t column = 0;  // 1-based, in characters
};

template <class S>
concept TokenSink = requires(S& sink, Token token) { sink.push(std::move(token)); };

// A sink that also takes a token whose text is its source slice as plain values
// (kind, byte range, start and end positions), which spares the scanner building a
// Token record for nearly every token.
template <class S>
concept PlainTokenSink =
    TokenSink<S> && requires(S& sink, Kind kind, std::size_t offset, std::uint32_t n) {
      sink.push_plain(kind, offset, offset, n, n, n, n);
    };

// The plain sink: a growing list.
struct TokenList {
  std::vector<Token> tokens;
  void push(Token token) { tokens.push_back(std::move(token)); }
  // A token whose text is its source slice, built in place.
  [[gnu::flatten]] void push_plain(Kind kind, std::size_t start, std::size_t end, std::uint32_t line, std::uint32_t col,
                  std::uint32_t end_line, std::uint32_t end_col) {
    tokens.emplace_back(std::nullopt, start, end, line, col, end_line, end_col, kind);
  }
};

// One open f-string or t-string.
struct FString {
  std::size_t start = 0;       // start of its start token (prefix included)
  std::size_t line_start = 0;  // start of the line on which it opens
  std::uint32_t line = 0;      // line on which it opens
  std::int32_t brackets = 0;   // brackets open inside it, replacement-field braces included
  std::int32_t depth = -1;     // replacement fields open minus one (-1: in literal text)
  char quote = '\'';
  bool triple = false;
  bool raw = false;
  bool in_expression = false;  // scanning a replacement field's expression
  bool in_format_spec = false; // scanning a format spec's own text: from the field's
                               // ':' up to the next '{' or '}' (a nested field ends it)
  bool is_t = false;           // a t-string
};

// One open bracket.
struct Bracket {
  std::size_t line_start = 0;  // start of its line
  std::uint32_t line = 0;
  char ch = '(';
  std::size_t offset = 0;
};

template <TokenSink Sink>
class Lexer {
 public:
  // `text` must outlive the lexer; tokens refer to it by offsets.
  Lexer(Sink sink, std::string_view text, Grammar grammar, bool strict, bool byte_columns);

  // Scans the whole text, pushing every token; stops at the first error. Call once.
  std::optional<LexError> run();

  Sink& sink() { return sink_; }
  Sink take_sink() { return std::move(sink_); }

  // The brackets still open where the scan stopped, innermost last. After an error
  // such as "unexpected character after line continuation character", CPython's parser
  // may report the innermost of them as "'(' was never closed" instead (when it opened
  // on a line before the parser's own error); the parser needs them for that choice.
  const std::vector<Bracket>& open_brackets() const { return brackets_; }

  // The offset of the text's first non-ASCII byte (its size when it has none).
  std::size_t first_non_ascii() const { return first_non_ascii_; }

 private:
  // Operations (lexer_impl.h, strings_impl.h). Those returning bool return false when
  // the scan ends: on an error (stored in error_) or after the end of input.
  struct Run {  // a pending run of f-/t-string middle text
    std::size_t start;
    std::uint32_t line, col;
  };
  // The main loop's pass and the plain name inline into `run`: one frame for the scan.
  [[gnu::always_inline]] bool step();
  std::size_t skip_while(std::size_t p, std::uint8_t byte_class) const;  // chars.h classes
  void line_break(std::size_t start, std::uint32_t col);
  bool continuation();
  bool never_closed();
  std::uint32_t stray_backslash_column(std::size_t backslash) const;
  bool indentation();
  [[gnu::always_inline]] bool word(std::size_t start, std::uint32_t line, std::uint32_t col);
  bool rare_word(std::size_t start, std::uint32_t line, std::uint32_t col, std::size_t end, bool non_ascii);
  void comment(std::size_t start, std::uint32_t line, std::uint32_t col);
  bool op(std::size_t start, std::uint32_t line, std::uint32_t col);
  [[gnu::always_inline]] std::size_t operator_length() const;
  void end_of_input();
  bool lex_string(std::size_t start, std::uint32_t line, std::uint32_t col, LiteralKind kind, bool raw);
  bool plain_string(std::size_t start, std::uint32_t line, std::uint32_t col, char quote, bool triple);
  std::string unterminated_message(std::uint32_t detected, bool escaped_quote) const;
  bool at_fstring_close(const FString& fs) const;
  bool open_field(FString& fs);
  bool fstring_literal();
  bool end_spec(FString& fs, const Run& run);
  bool spec_line_break(FString& fs, const Run& run);
  bool fstring_unterminated(const FString& fs, std::uint32_t detected);
  void flush_middle(const Run& run);
  void finish_middle(const Run& run, bool empty_too);
  bool lex_number(std::size_t start, std::uint32_t line, std::uint32_t col);
  // The token emitters and the cursor's column inline into every caller: the kind is
  // then a constant, and the sink's work for it folds to that kind's own.
  [[gnu::always_inline]] void emit(Kind kind, std::size_t start, std::uint32_t line,
                                   std::uint32_t col);  // ends at the cursor
  // A token whose text is its source slice, and one whose text `owned` replaces.
  [[gnu::always_inline]] void push_span(Kind kind, std::size_t start, std::size_t end, std::uint32_t line, std::uint32_t col,
                 std::uint32_t end_line, std::uint32_t end_col);
  void push_owned(Kind kind, std::size_t start, std::size_t end, std::uint32_t line, std::uint32_t col,
                  std::uint32_t end_line, std::uint32_t end_col, std::optional<std::string> owned);
  void emit_synthetic(Kind kind, std::uint32_t line, std::uint32_t col, std::uint32_t end_line,
                      std::uint32_t end_col);
  [[gnu::always_inline]] std::uint32_t here_col();    // cursor column in the token unit
  [[gnu::always_inline]] std::uint32_t cursor_col();  // cursor column in characters
  std::uint32_t counted_col();  // the same past a non-ASCII byte, through the cache
  std::uint32_t char_column(std::size_t line_start, std::size_t offset) const;
  void advance_char();         // one character, or one whole line break (counted)
  void new_line(std::size_t next_line_start);
  // The offset of the first line break ("\n" or "\r") at or after `from`, or the size.
  std::size_t line_end(std::size_t from) const;
  bool fail(std::string message, std::uint32_t line, std::uint32_t column);
  bool fail_at(std::string message, std::size_t offset);  // on the current line
  char fletter() const;        // 'f' or 't' for messages about the innermost literal
  std::uint32_t last_line() const;  // the text's last line

  Sink sink_;
  std::vector<std::uint32_t> indents_{0};      // columns, tabs to multiples of 8
  std::vector<std::uint32_t> alt_indents_{0};  // columns, tabs counting 1
  std::vector<Bracket> brackets_;
  std::vector<FString> fstrings_;               // innermost last
  std::string_view text_;
  const unsigned char* bytes_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t line_start_ = 0;
  std::size_t read_start_ = 0;  // start of the line last entered through a line-break token
  std::size_t cache_offset_ = 0;  // column cache: cache_col_ characters precede cache_offset_
  std::uint32_t cache_col_ = 0;
  std::size_t first_non_ascii_;
  std::size_t next_non_ascii_;  // first non-ASCII byte at or after a recent line start
  bool has_cr_;                 // the text holds a carriage return somewhere
  std::uint32_t line_ = 1;
  bool strict_;
  bool byte_columns_;
  bool at_line_start_ = true;
  bool line_has_content_ = false;
  Grammar grammar_;
  std::optional<LexError> error_;
};

extern template class Lexer<TokenList>;

// Tokens of `text` for the formatter (lax mode, character columns); the last token is
// EndMarker. On error only the error is returned.
std::expected<std::vector<Token>, LexError> tokenize(std::string_view text, Grammar grammar);

}  // namespace tw::lexer
