// String literals: implicit concatenation of adjacent string, bytes, f-string and
// t-string tokens into one Constant, JoinedStr or TemplateStr, with the replacement
// fields of f-strings and t-strings (conversions, debug `=` text, nested format specs).
#include "parser/strings.h"

#include <cstdio>
#include <string>

#include "lexer/identifiers.h"
#include "parser/literals.h"
#include "parser/parser.h"
#include "text/utf8.h"

namespace tw::parser {

using lexer::Kind;
using enum Code;

namespace {

// Appends the UTF-8 text as code points (the source is valid UTF-8).
void append_utf8(std::string_view text, std::u32string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    char32_t c = *p;
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    if (extra) c &= 0x3F >> extra;
    ++p;
    for (int i = 0; i < extra && p < end; ++i, ++p) c = (c << 6) | (*p & 0x3F);
    out.push_back(c);
  }
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

// The conversion name as Python's repr() shows it (from 3.13 on, CPython words it so):
// a non-printable character as \xNN, \uNNNN or \UNNNNNNNN.
std::string conversion_name(std::string_view name, Grammar grammar) {
  if (grammar < Grammar::Py313) return std::string(name);
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t from = i;
    char32_t c = text::next_char(name, i);
    if (!lexer::is_nonprintable(c, grammar)) {
      out.append(name.substr(from, i - from));
      continue;
    }
    char buf[16];
    if (c < 0x100) std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
    else if (c < 0x10000) std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
    else std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

std::string invalid_conversion(const std::string& letter, std::string_view name, Grammar grammar) {
  return letter + "-string: invalid conversion character '" + conversion_name(name, grammar) +
         "': expected 's', 'r', or 'a'";
}

std::string expression_text(std::string_view source) {
  std::string storage;
  std::string text(normalize_newlines(source, storage));
  if (text.find('#') == std::string::npos) return text;
  // Drop comments, tracking quotes so that a '#' inside a string stays.
  std::string out;
  out.reserve(text.size());
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// ------------------------------------------------------------------ pieces

std::size_t Parser::add_literal(std::u32string_view text, const Loc& loc, bool u) {
  std::uint32_t begin = static_cast<std::uint32_t>(text_buf_.size());
  text_buf_.append(text);
  parts_.push_back(Part{nullptr, begin, static_cast<std::uint32_t>(text_buf_.size()), loc, u});
  return parts_.size() - 1;
}

Array<Expr*> Parser::merge_parts(std::size_t from, bool each) {
  Collect<Expr*> values(exprs_);
  std::size_t i = from;
  const std::size_t n = parts_.size();
  while (i < n) {
    const Part& p = parts_[i];
    if (p.expr) {
      values.push(p.expr);
      ++i;
      continue;
    }
    if (each) {
      std::u32string_view text(text_buf_.data() + p.begin, p.end - p.begin);
      values.push(node<ConstantExpr>(p.loc, Constant::str(arena(), text), p.u ? OptText::of("u") : OptText{}));
      ++i;
      continue;
    }
    // A run of adjacent literal pieces becomes one constant (none when it is empty).
    // The pieces' code points usually lie next to each other in text_buf_.
    std::size_t j = i;
    bool contiguous = true;
    bool u = false;
    bool seen_text = false;
    Loc loc = p.loc;
    for (; j < n && !parts_[j].expr; ++j) {
      const Part& q = parts_[j];
      if (q.end > q.begin && !seen_text) {
        u = q.u;
        seen_text = true;
      }
      if (j > i && parts_[j - 1].end != q.begin) contiguous = false;
      loc.end_line = q.loc.end_line;
      loc.end_col = q.loc.end_col;
    }
    std::u32string joined;
    std::u32string_view text(text_buf_.data() + p.begin, parts_[j - 1].end - p.begin);
    if (!contiguous) {
      for (std::size_t k = i; k < j; ++k) joined.append(text_buf_.data() + parts_[k].begin, parts_[k].end - parts_[k].begin);
      text = joined;
    }
    if (!text.empty())
      values.push(node<ConstantExpr>(loc, Constant::str(arena(), text), u ? OptText::of("u") : OptText{}));
    i = j;
  }
  return finish(values);
}

// ------------------------------------------------------------------ concatenation

Expr* Parser::strings() {
  const std::size_t start = pos_;
  const std::size_t parts_mark = parts_.size();
  const std::size_t text_mark = text_buf_.size();
  struct Restore {
    Parser& p;
    std::size_t parts, text;
    ~Restore() {
      p.parts_.resize(parts);
      p.text_buf_.resize(text);
    }
  } restore{*this, parts_mark, text_mark};

  enum PieceKind { Str, Bytes, FStr, TStr };
  std::size_t pieces = 0;
  bool any_bytes = false, any_nonbytes = false, any_t = false, any_f = false;
  bool first_is_t = false;
  // Where mixing t-strings with other literals is reported: the piece just before the
  // first one whose kind (t-string or not) differs from the first piece's.
  std::size_t t_mismatch = SIZE_MAX;
  std::size_t previous = SIZE_MAX;
  bool u_first = false;
  std::string bytes;

  while (true) {
    Kind k = kind();
    PieceKind piece;
    std::size_t token = pos_;
    // Without diagnostics the grammar reads t-strings and other literals as separate
    // runs: the run stops where the kind changes (the diagnostic pass reads on and
    // words the mix).
    const bool string_piece = k == Kind::String || k == Kind::FStringStart || k == Kind::TStringStart;
    if (string_piece && pieces > 0 && !diagnose_ && (k == Kind::TStringStart) != first_is_t) break;
    if (k == Kind::String) {
      std::string_view text = text_at(pos_);
      std::size_t quote = text.find_first_of("'\"");
      std::string_view prefix = text.substr(0, quote);
      bool raw = false, is_bytes = false;
      for (char c : prefix) {
        c = static_cast<char>(c | 0x20);
        if (c == 'r') raw = true;
        if (c == 'b') is_bytes = true;
      }
      // CPython marks only a lower-case `u` prefix (`U'x'` has no kind).
      bool u = prefix == "u";
      std::size_t qlen = text.size() - quote >= 6 && text[quote + 1] == text[quote] && text[quote + 2] == text[quote] ? 3 : 1;
      std::string_view body = text.substr(quote + qlen, text.size() - quote - 2 * qlen);
      const Loc& loc = toks_.loc(pos_);
      if (is_bytes) {
        for (unsigned char c : body)
          if (c >= 0x80) return specific("bytes can only contain ASCII literal characters", loc.line, loc.col);
        auto decoded = decode_bytes(body, raw);
        if (!decoded) return error_at_token(escape_error_token(pos_), std::move(decoded.error()));
        bytes += *decoded;
        piece = Bytes;
      } else {
        auto begin = static_cast<std::uint32_t>(text_buf_.size());
        if (auto err = decode_str_append(text_buf_, body, raw, grammar_))
          return error_at_token(escape_error_token(pos_), std::move(*err));
        parts_.push_back(Part{nullptr, begin, static_cast<std::uint32_t>(text_buf_.size()), loc, u});
        piece = Str;
      }
      if (pieces == 0) u_first = u;
      bump();
    } else if (k == Kind::FStringStart || k == Kind::TStringStart) {
      bool is_t = k == Kind::TStringStart;
      std::string_view text = text_at(pos_);
      bool raw = text.find_first_of("rR") != std::string_view::npos;
      // A t-string after other literals in brackets, which a read without diagnostics
      // already took apart, stays silent (as CPython 3.14 does); such a read marks each
      // literal it began.
      if (marking_quiet_) mark_quiet_read(pos_);
      const bool quiet = diagnose_ && is_t && pieces > 0 && toks_.depth(pos_) > 0 && read_quietly_at(pos_);
      auto read_piece = [&]() -> bool {
        bump();
        if (!string_body(raw, false, is_t)) return false;
        if (kind() != (is_t ? Kind::TStringEnd : Kind::FStringEnd)) {
          demote_at_token(pos_, is_t ? "t-string: expecting '}'" : "f-string: expecting '}'");
          return false;
        }
        bump();
        return true;
      };
      // A bad escape in the literal text is reported once the whole literal has read:
      // an error in a replacement field after it comes first.
      auto piece_body = [&]() -> bool {
        std::optional<std::string> outer = std::exchange(bad_escape_, std::nullopt);
        bool ok = read_piece();
        std::optional<std::string> bad = std::exchange(bad_escape_, std::move(outer));
        if (ok && bad) return error_at_token(pos_ - 1, std::move(*bad));
        return ok;
      };
      if (!(quiet ? quietly(piece_body) : piece_body())) return nullptr;
      piece = is_t ? TStr : FStr;
    } else {
      break;
    }
    if (pieces == 0) {
      first_is_t = piece == TStr;
    } else if ((piece == TStr) != first_is_t && t_mismatch == SIZE_MAX) {
      t_mismatch = previous;
    }
    previous = token;
    ++pieces;
    any_bytes |= piece == Bytes;
    any_nonbytes |= piece != Bytes;
    any_t |= piece == TStr;
    any_f |= piece == FStr;
    // The first literal of the other kind settles the mix: nothing after it is read.
    if (t_mismatch != SIZE_MAX) break;
  }

  Loc loc = span(start);
  if (t_mismatch != SIZE_MAX) {
    if (!diagnose_) return syntax_error();
    const Loc& a = toks_.loc(t_mismatch);
    return specific("cannot mix t-string literals with string or bytes literals", a.line, a.col);
  }
  if (any_bytes && any_nonbytes) return error("cannot mix bytes and nonbytes literals");
  if (any_t) return node<TemplateStr>(loc, merge_parts(parts_mark, false));
  if (any_f) return node<JoinedStr>(loc, merge_parts(parts_mark, false));
  if (any_bytes) return node<ConstantExpr>(loc, Constant::bytes(arena(), bytes), OptText{});
  std::u32string_view all(text_buf_.data() + text_mark, text_buf_.size() - text_mark);
  return node<ConstantExpr>(loc, Constant::str(arena(), all), u_first ? OptText::of("u") : OptText{});
}

std::size_t Parser::escape_error_token(std::size_t i) const {
  for (const auto& [string, end] : gap_reads_)
    if (string == i) return end;
  return i;
}

// ------------------------------------------------------------------ f-string bodies

bool Parser::string_body(bool raw, bool in_format, bool is_t) {
  const Kind middle = is_t ? Kind::TStringMiddle : Kind::FStringMiddle;
  while (true) {
    Kind k = kind();
    if (k == middle) {
      std::string_view text = text_at(pos_);
      const Loc& at = toks_.loc(pos_);
      auto begin = static_cast<std::uint32_t>(text_buf_.size());
      // CPython decodes an f-/t-string's literal text once the whole literal is read,
      // and reports a bad escape at its end (a format specifier's at once).
      if (auto err = decode_str_append(text_buf_, text, raw, grammar_)) {
        if (in_format) return error_at_token(string_end_from(pos_), std::move(*err));
        if (!bad_escape_) bad_escape_ = std::move(*err);
      }
      Loc loc = at;
      const Span range = toks_.span(pos_);
      if (!in_format && !text.empty() && range.second > range.first && range.second < source_.size()) {
        char last = text.back();
        // A doubled brace: the token covers the first brace, the value ends after both.
        if ((last == '{' || last == '}') && source_[range.second] == last &&
            !(last == '}' && !raw && closes_named_escape(text)))
          loc.end_col += 1;
      }
      parts_.push_back(Part{nullptr, begin, static_cast<std::uint32_t>(text_buf_.size()), loc, false});
      bump();
    } else if (k == Kind::Op && at(LBrace)) {
      if (!replacement_field(raw, is_t, in_format)) return false;
    } else {
      return true;  // the end token, or the `}` closing a format spec
    }
  }
}

std::size_t Parser::string_end_from(std::size_t i) const {
  std::size_t open = 0;
  for (; i < last_; ++i) {
    Kind k = toks_.kind(i);
    if (k == Kind::FStringStart || k == Kind::TStringStart) {
      ++open;
    } else if (k == Kind::FStringEnd || k == Kind::TStringEnd) {
      if (open == 0) return i;
      --open;
    }
  }
  return last_;
}

bool Parser::closes_named_escape(std::string_view text) {
  std::size_t n = text.rfind("\\N{");
  if (n == std::string_view::npos) return false;
  return text.find('}', n) == text.size() - 1;
}

bool Parser::replacement_field(bool raw, bool is_t, bool in_spec) {
  const std::string letter = is_t ? "t" : "f";
  const std::size_t open = pos_;
  bump();
  Code c = code();
  if (c == Exclamation || c == Colon || c == Equal || c == RBrace)
    return demote_at_token(pos_, letter + "-string: valid expression required before '" +
                                     std::string(code_text(c)) + "'");
  if (diagnose_ && !check_field_expression(is_t)) return false;
  Expr* value = at(KwYield) ? yield_expression() : star_expressions();
  if (!value) return false;
  std::size_t after_expression = pos_;
  bool debug = false;
  if (at(Equal)) {
    debug = true;
    bump();
    std::size_t from = toks_.span(open).second;
    std::string text = expression_text(source_.substr(from, toks_.span(pos_).first - from));
    std::u32string cps;
    append_utf8(text, cps);
    // The text runs from after `{` up to the token after `=` (trailing blanks included).
    const Loc& a = toks_.loc(open);
    const Loc& b = toks_.loc(pos_);
    add_literal(cps, Loc{a.end_line, a.end_col, b.line, b.col}, false);
    after_expression = pos_;
    Code next = code();
    if (next != Exclamation && next != Colon && next != RBrace)
      return demote_at_token(pos_, letter + "-string: expecting '!', or ':', or '}'");
  }
  std::int64_t conversion = -1;
  std::optional<std::size_t> bad_conversion;  // the token of a conversion name refused later
  if (at(Exclamation)) {
    const Loc bang = toks_.loc(pos_);
    bump();
    if (at(Colon) || at(RBrace))
      return demote_at_token(pos_, letter + "-string: missing conversion character");
    // A keyword is no conversion name.
    if (!at_name()) return demote_at_token(pos_, letter + "-string: invalid conversion character");
    const Loc& name = toks_.loc(pos_);
    std::string_view text = text_at(pos_);
    if (name.line != bang.end_line || name.col != bang.end_col)
      return specific(letter + (grammar_ >= Grammar::Py314 ? "-string: conversion type must come right after the exclamation mark"
                                              : "-string: conversion type must come right after the exclamanation mark"),
                      bang.line, bang.col);
    if (text != "s" && text != "r" && text != "a") {
      // 3.14 refuses the name at once; before, the whole field must read up to its
      // `}` first (a field that stops earlier gets that error instead).
      if (grammar_ >= Grammar::Py314) return error(invalid_conversion(letter, text, grammar_));
      bad_conversion = pos_;
    }
    conversion = text[0];
    bump();
    if (!at(Colon) && !at(RBrace)) return demote_at_token(pos_, letter + "-string: expecting ':' or '}'");
  }
  Expr* format_spec = nullptr;
  if (at(Colon)) {
    std::size_t colon = pos_;
    bump();
    std::size_t mark = parts_.size();
    if (!string_body(raw, true, is_t)) return false;
    // 3.12 keeps every literal piece of a format specifier, empty ones included, but an
    // empty one (`{x:}`, a single empty piece) has no values, as in CPython 3.12.
    bool empty_spec = parts_.size() == mark + 1 && !parts_[mark].expr && parts_[mark].begin == parts_[mark].end;
    Array<Expr*> values = empty_spec ? Array<Expr*>{} : merge_parts(mark, grammar_ == Grammar::Py312);
    parts_.resize(mark);
    format_spec = node<JoinedStr>(format_spec_loc(colon), values);
    if (!at(RBrace)) return demote_at_token(pos_, letter + "-string: expecting '}', or format specs");
  } else if (!at(RBrace)) {
    return demote_at_token(pos_, letter + "-string: expecting '=', or '!', or ':', or '}'");
  }
  if (bad_conversion) return error_at_token(*bad_conversion, invalid_conversion(letter, text_at(*bad_conversion), grammar_));
  if (debug && conversion == -1 && !format_spec) conversion = 'r';
  bump();  // the '}'
  Loc loc = span(open);
  Expr* field;
  // Fields nested in a t-string's format spec are plain formatted values.
  if (is_t && !in_spec) {
    std::size_t from = toks_.span(open).second;
    std::string text = expression_text(source_.substr(from, toks_.span(after_expression).first - from));
    std::u32string cps;
    append_utf8(text, cps);
    while (!cps.empty() && (is_unicode_white_space(cps.back()) || cps.back() == U'=')) cps.pop_back();
    field = node<Interpolation>(loc, value, Constant::str(arena(), cps), conversion, format_spec);
  } else {
    field = node<FormattedValue>(loc, value, conversion, format_spec);
  }
  parts_.push_back(Part{field, 0, 0, loc, false});
  return true;
}

Loc Parser::format_spec_loc(std::size_t colon) const {
  // From the `:` to the end of the format specifier's last token.
  const Loc& a = toks_.loc(colon);
  const Loc& b = toks_.loc(pos_ > colon + 1 ? pos_ - 1 : colon);
  return {a.line, a.col, b.end_line, b.end_col};
}

}  // namespace tw::parser
