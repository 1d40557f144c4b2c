#pragma once
// Member definitions of Lexer<Sink> for literals: plain string and bytes literals,
// the token structure of f-strings and t-strings (start, literal middles, replacement
// fields, format specs, end), and numbers. Included by lexer_impl.h.
#include "lexer/lexer_impl.h"

namespace tw::lexer {

// A copy of `text` with a line feed inserted after every carriage return that is not
// already followed by one.
std::string expand_bare_cr(std::string_view text);

// True when `text` holds a carriage return not followed by a line feed.
inline bool has_bare_cr(std::string_view text) {
  for (std::size_t i = text.find('\r'); i != std::string_view::npos; i = text.find('\r', i + 1))
    if (i + 1 >= text.size() || text[i + 1] != '\n') return true;
  return false;
}

template <TokenSink Sink>
bool Lexer<Sink>::lex_string(std::size_t start, std::uint32_t line, std::uint32_t col,
                             LiteralKind kind, bool raw) {
  const char quote = static_cast<char>(bytes_[pos_]);
  const bool triple = pos_ + 2 < size_ && bytes_[pos_ + 1] == quote && bytes_[pos_ + 2] == quote;
  if (kind == LiteralKind::Plain) return plain_string(start, line, col, quote, triple);

  pos_ += triple ? 3 : 1;
  if (fstrings_.size() >= MAX_FSTRING_NESTING)  // reported at the cursor after the quotes
    return fail(grammar_ == Grammar::Py314 ? "too many nested f-strings or t-strings" : "too many nested f-strings",
                line_, char_column(line_start_, pos_));
  const bool is_t = kind == LiteralKind::TString;
  emit(is_t ? Kind::TStringStart : Kind::FStringStart, start, line, col);
  line_has_content_ = true;
  FString fs;
  fs.start = start;
  fs.line_start = line_start_;
  fs.line = line;
  fs.quote = quote;
  fs.triple = triple;
  fs.raw = raw;
  fs.is_t = is_t;
  fstrings_.push_back(fs);
  return true;
}

template <TokenSink Sink>
bool Lexer<Sink>::plain_string(std::size_t start, std::uint32_t line, std::uint32_t col, char quote,
                               bool triple) {
  const std::size_t start_line_start = line_start_;
  const unsigned char q = static_cast<unsigned char>(quote);
  bool bare_cr = false;
  bool escaped_quote = false;
  pos_ += triple ? 3 : 1;
  auto error_column = [&] { return char_column(start_line_start, start) + 1; };
  auto fstring_expecting = [&] {
    return !fstrings_.empty() && fstrings_.back().quote == quote && fstrings_.back().triple == triple;
  };
  while (true) {
    pos_ = chars::string_stop(bytes_, pos_, size_, q);  // bulk skip of ordinary bytes
    if (pos_ >= size_) {
      if (fstring_expecting())
        return fail(std::string(1, fletter()) + "-string: expecting '}'", line, error_column());
      if (triple)
        return fail("unterminated triple-quoted string literal (detected at line " +
                        std::to_string(last_line()) + ")",
                    line, error_column());
      return fail(unterminated_message(last_line(), escaped_quote), line, error_column());
    }
    const unsigned char c = bytes_[pos_];
    if (c == '\\') {
      ++pos_;
      if (pos_ >= size_) continue;  // the end-of-text case above
      const unsigned char e = bytes_[pos_];
      if (e == q) escaped_quote = true;
      if (e == '\r' && !(pos_ + 1 < size_ && bytes_[pos_ + 1] == '\n')) bare_cr = true;
      advance_char();
    } else if (c == q) {
      if (!triple) {
        ++pos_;
        break;
      }
      if (pos_ + 2 < size_ && bytes_[pos_ + 1] == q && bytes_[pos_ + 2] == q) {
        pos_ += 3;
        break;
      }
      ++pos_;
    } else {  // a line break
      if (!triple) {
        if (!fstrings_.empty() && fstrings_.back().quote == quote && !fstrings_.back().triple)
          return fail(std::string(1, fletter()) + "-string: expecting '}'", line, error_column());
        return fail(unterminated_message(line_, escaped_quote), line, error_column());
      }
      if (c == '\r' && !(pos_ + 1 < size_ && bytes_[pos_ + 1] == '\n')) bare_cr = true;
      advance_char();
    }
  }
  if (bare_cr)
    push_owned(Kind::String, start, pos_, line, col, line_, here_col(),
               expand_bare_cr(text_.substr(start, pos_ - start)));
  else
    emit(Kind::String, start, line, col);
  line_has_content_ = true;
  return true;
}

// "unterminated string literal (detected at line N)"; from 3.13 on, with a hint when
// the literal contains an escaped quote of its own kind.
template <TokenSink Sink>
std::string Lexer<Sink>::unterminated_message(std::uint32_t detected, bool escaped_quote) const {
  std::string message = "unterminated string literal (detected at line " + std::to_string(detected) + ")";
  if (escaped_quote && grammar_ != Grammar::Py312) message += "; perhaps you escaped the end quote?";
  return message;
}

// ---- f-strings and t-strings ---------------------------------------------------------

template <TokenSink Sink>
bool Lexer<Sink>::at_fstring_close(const FString& fs) const {
  const unsigned char q = static_cast<unsigned char>(fs.quote);
  if (pos_ >= size_ || bytes_[pos_] != q) return false;
  return !fs.triple || (pos_ + 2 < size_ && bytes_[pos_ + 1] == q && bytes_[pos_ + 2] == q);
}

// Starts a replacement field at the '{' under the cursor; the main loop then reads the
// '{' itself as an operator.
template <TokenSink Sink>
bool Lexer<Sink>::open_field(FString& fs) {
  if (fs.depth >= MAX_FIELD_DEPTH)  // reported at the column of the '{' itself
    return fail(std::string(1, fs.is_t ? 't' : 'f') + "-string: expressions nested too deeply", line_,
                char_column(line_start_, pos_));
  ++fs.depth;
  fs.in_expression = true;
  fs.in_format_spec = false;
  return true;
}

template <TokenSink Sink>
bool Lexer<Sink>::fstring_literal() {
  FString& fs = fstrings_.back();
  if (at_fstring_close(fs)) {
    const std::size_t start = pos_;
    const std::uint32_t col = here_col();
    pos_ += fs.triple ? 3 : 1;
    const bool is_t = fs.is_t;
    fstrings_.pop_back();
    emit(is_t ? Kind::TStringEnd : Kind::FStringEnd, start, line_, col);
    line_has_content_ = true;
    return true;
  }
  if (pos_ < size_ && bytes_[pos_] == '{' && !(pos_ + 1 < size_ && bytes_[pos_ + 1] == '{'))
    return open_field(fs);

  const unsigned char q = static_cast<unsigned char>(fs.quote);
  Run run{pos_, line_, here_col()};
  bool named_escape = false;  // a "\N{" of this run awaits its '}'
  while (true) {
    // Bulk skip of ordinary bytes.
    {
      std::size_t p = pos_;
      while (p < size_) {
        const unsigned char c = bytes_[p];
        if (c == q || c == '\\' || c == '{' || c == '}' || c == '\n' || c == '\r') break;
        ++p;
      }
      pos_ = p;
    }
    const bool in_spec = fs.in_format_spec;
    if (pos_ >= size_) {
      // The text ends in a single-quoted format spec: the spec ends there like at a
      // line break (and the open field is then reported), or is refused like one.
      if (in_spec && !fs.triple) return grammar_ == Grammar::Py314 ? spec_line_break(fs, run) : end_spec(fs, run);
      return fstring_unterminated(fs, last_line());
    }
    if (at_fstring_close(fs)) {
      flush_middle(run);
      return true;
    }
    const unsigned char c = bytes_[pos_];
    const unsigned char next = pos_ + 1 < size_ ? bytes_[pos_ + 1] : 0;
    switch (c) {
      case '\\':
        ++pos_;
        if (!fs.raw && next == 'N' && pos_ + 1 < size_ && bytes_[pos_ + 1] == '{') {
          // A named escape: its '{' opens no replacement field, and the next '}' of
          // this run closes it and ends the middle token. Anything else keeps its
          // meaning meanwhile (as in CPython: a quote still closes the literal, a
          // further '{' still opens a field).
          pos_ += 2;
          named_escape = true;
        } else if (pos_ < size_ && next != '{' && next != '}') {
          advance_char();
        }
        break;
      case '{':
      case '}':
        if (c == '}' && named_escape) {
          ++pos_;
          flush_middle(run);
          run = Run{pos_, line_, here_col()};
          named_escape = false;
          break;
        }
        // A doubled brace is literal text outside format specs; "}}" only outside any
        // replacement field (inside one, the first '}' closes something).
        if (!in_spec && next == c && (c == '{' || fs.depth < 0)) {
          ++pos_;
          flush_middle(run);
          ++pos_;
          run = Run{pos_, line_, here_col()};
          named_escape = false;
          break;
        }
        if (c == '{') {
          finish_middle(run, in_spec);
          return open_field(fs);
        }
        return end_spec(fs, run);
      case '\n':
      case '\r':
        // A line break ends a single-quoted literal; in a single-quoted format
        // specifier it is refused from 3.13 on and ends the specifier under 3.12. A carriage return
        // counts as a line break here as everywhere (CPython reads it as one).
        if (!fs.triple) {
          if (!in_spec) return fstring_unterminated(fs, line_);
          return spec_line_break(fs, run);
        }
        advance_char();
        break;
      default:
        advance_char();  // a quote of the other kind, or a lone quote in a triple-quoted literal
        break;
    }
  }
}

// Hands the literal scan back to the expression scan at the cursor (a '}' or the end
// of a format spec), after the pending text, which may be empty.
template <TokenSink Sink>
bool Lexer<Sink>::end_spec(FString& fs, const Run& run) {
  finish_middle(run, true);
  fs.in_expression = true;
  fs.in_format_spec = false;
  return true;
}

// A line break (or the end of the text) in a single-quoted format specifier: it ends
// the specifier under 3.12 and is refused from 3.13 on (CPython 3.13.0 to 3.13.2 still
// end it there: a reviewed difference of the differential tests).
template <TokenSink Sink>
bool Lexer<Sink>::spec_line_break(FString& fs, const Run& run) {
  if (grammar_ == Grammar::Py312) return end_spec(fs, run);
  const char letter = fs.is_t ? 't' : 'f';
  return fail_at(std::string(1, letter) + "-string: newlines are not allowed in format specifiers for single quoted " +
                     letter + "-strings",
                 pos_);
}

template <TokenSink Sink>
void Lexer<Sink>::flush_middle(const Run& run) {
  if (pos_ == run.start) return;
  const FString& fs = fstrings_.back();
  const std::string_view slice = text_.substr(run.start, pos_ - run.start);
  const Kind kind = fs.is_t ? Kind::TStringMiddle : Kind::FStringMiddle;
  if (has_bare_cr(slice))
    push_owned(kind, run.start, pos_, run.line, run.col, line_, here_col(), expand_bare_cr(slice));
  else
    push_span(kind, run.start, pos_, run.line, run.col, line_, here_col());
  line_has_content_ = true;
}

template <TokenSink Sink>
void Lexer<Sink>::finish_middle(const Run& run, bool empty_too) {
  if (empty_too && pos_ == run.start) {
    const std::uint32_t col = here_col();
    emit_synthetic(fstrings_.back().is_t ? Kind::TStringMiddle : Kind::FStringMiddle, line_, col, line_, col);
    line_has_content_ = true;
    return;
  }
  flush_middle(run);
}

template <TokenSink Sink>
bool Lexer<Sink>::fstring_unterminated(const FString& fs, std::uint32_t detected) {
  std::string message = "unterminated ";
  if (fs.triple) message += "triple-quoted ";
  message += fs.is_t ? 't' : 'f';
  message += "-string literal (detected at line " + std::to_string(detected) + ")";
  return fail(std::move(message), fs.line, char_column(fs.line_start, fs.start) + 1);
}

// ---- numbers --------------------------------------------------------------------------

template <TokenSink Sink>
bool Lexer<Sink>::lex_number(std::size_t start, std::uint32_t line, std::uint32_t col) {
  NumberScan scan = scan_number(bytes_, size_, start, strict_);
  if (!scan.message.empty()) {
    if (scan.byte_column)
      return fail(std::move(scan.message), line_, static_cast<std::uint32_t>(scan.error_at - line_start_) + 1);
    return fail_at(std::move(scan.message), scan.error_at);
  }
  pos_ = scan.end;
  emit(Kind::Number, start, line, col);
  line_has_content_ = true;
  return true;
}

}  // namespace tw::lexer
