#include "format/token_index.h"

#include <algorithm>
#include <utility>

#include "lexer/lexer.h"
#include "parser/literals.h"
#include "text/source.h"
#include "text/utf8.h"
#include "text/word_chars.h"
#include "tree/visitor.h"

namespace tw::format {

using lexer::Kind;

std::size_t char_length(std::string_view text) {
  return text::count_chars(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void CharColumns::reset(std::string_view line) {
  line_ = line;
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  ascii_ = text::find_non_ascii(p, 0, line.size()) == line.size();
  if (ascii_) {
    chars_ = line.size();
    return;
  }
  offsets_.clear();
  for (std::size_t i = 0; i < line.size(); i += text::char_length(p + i, line.size() - i))
    offsets_.push_back(static_cast<std::uint32_t>(i));
  chars_ = offsets_.size();
  offsets_.push_back(static_cast<std::uint32_t>(line.size()));
}

namespace {

}  // namespace

FormatError refusal(compile::Refusal&& r) {
  if (r.nul) return FormatError{FormatError::Kind::Message, std::move(r.message), 0};
  return FormatError{FormatError::Kind::Syntax, std::move(r.message), r.line};
}

void split_lines(std::string_view text, TokenIndex& index) {
  for (std::size_t start = 0;;) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      index.lines.push_back(text.substr(start));
      break;
    }
    index.lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

namespace {

// Turns byte offsets of `text` into (line, character column), for offsets that mostly
// never decrease (a token's start, its end, the next token's start, ...): the cursor
// only moves forward, so a long line of non-ASCII text is counted once, not once per
// token. The current line's bounds are kept at hand; in an ASCII text a column is the
// distance from the line's start.
class Positions {
 public:
  Positions(std::string_view text, const std::vector<std::string_view>& lines)
      : text_(text),
        lines_(lines),
        ascii_(text::find_non_ascii(reinterpret_cast<const unsigned char*>(text.data()), 0, text.size()) ==
               text.size()) {
    enter(0);
  }

  Pos at(std::size_t offset) {
    if (offset < done_) {
      if (offset < start_) enter(0);
      done_ = start_;
      col_ = 0;
    }
    while (offset > end_ && line_ + 1 < lines_.size()) enter(line_ + 1);
    const std::size_t to = std::min(offset, end_);
    if (ascii_) return {static_cast<std::uint32_t>(line_ + 1), static_cast<std::uint32_t>(to - start_)};
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
    col_ += static_cast<std::uint32_t>(text::count_chars(p + done_, to - done_));
    done_ = to;
    return {static_cast<std::uint32_t>(line_ + 1), col_};
  }

  bool ascii() const { return ascii_; }

 private:
  void enter(std::size_t line) {
    line_ = line;
    start_ = static_cast<std::size_t>(lines_[line].data() - text_.data());
    end_ = start_ + lines_[line].size();
    done_ = start_;
    col_ = 0;
  }

  std::string_view text_;
  const std::vector<std::string_view>& lines_;
  std::size_t line_ = 0;   // 0-based
  std::size_t start_ = 0;  // byte offsets of the line's first byte and of its end
  std::size_t end_ = 0;
  std::size_t done_ = 0;   // byte offset counted so far on the line (not ASCII)
  std::uint32_t col_ = 0;  // characters before done_
  bool ascii_;             // every character is one byte
};

}  // namespace

TokenIndex index_from_spans(std::string_view text, const std::vector<lexer::TokenSpan>& spans) {
  TokenIndex index;
  split_lines(text, index);
  Positions positions(text, index.lines);
  index.ascii = positions.ascii();
  const bool ends_with_break = !text.empty() && text.back() == '\n';
  index.tokens.resize(spans.size());
  Tok* tok = index.tokens.data();
  for (const lexer::TokenSpan& span : spans) {
    tok->text = std::string_view(text.data() + span.start, span.end - span.start);
    tok->offset = span.start;
    tok->kind = span.kind;
    tok->start = positions.at(span.start);
    switch (span.kind) {
      case Kind::Newline:
      case Kind::Nl:
        // A line break ends one column after it starts, on its own line (also the one
        // the scanner supplies at the end of a text without a final line break).
        tok->end = {tok->start.line, tok->start.col + 1};
        break;
      case Kind::Dedent:
      case Kind::EndMarker:
        // At the end of a text without a final line break these stand on the line
        // after the last one.
        if (span.start == text.size() && !ends_with_break && !text.empty()) tok->start = {tok->start.line + 1, 0};
        tok->end = tok->start;
        break;
      default:
        tok->end = positions.at(span.end);
        break;
    }
    ++tok;
  }
  return index;
}

std::expected<Reading, FormatError> read_text(std::string_view text, Grammar grammar, bool checked) {
  Reading r;
  std::string storage;
  r.normalized = std::make_unique<std::string>(parser::normalize_newlines(text, storage));
  auto parsed = compile::front_end(*r.normalized, grammar, checked ? compile::Stage::Compile : compile::Stage::Parse,
                                   compile::Keep{.tokens = true});
  if (!parsed) return std::unexpected(refusal(std::move(parsed.error())));
  r.module = std::move(parsed->module);
  r.index = index_from_spans(*r.normalized, parsed->tokens);
  return r;
}

namespace {

// The formatter's sink: every token as a Tok. Rewritten texts move to a deque, whose
// elements stay put.
struct FormatSink {
  std::string_view text;
  TokenIndex* index = nullptr;

  void push(lexer::Token t) {
    std::string_view view = t.text(text);
    if (t.owned_text) view = t.owned_text->empty() ? std::string_view() : index->owned.emplace_back(std::move(*t.owned_text));
    Tok tok{view, {t.start_line, t.start_col}, {t.end_line, t.end_col}, static_cast<std::uint32_t>(t.start), t.kind};
    index->tokens.push_back(tok);
  }
};

FormatError lex_failure(lexer::LexError&& e) {
  return FormatError{FormatError::Kind::Syntax, std::move(e.message), e.line};
}

}  // namespace
}  // namespace tw::format

#include "lexer/lexer_impl.h"
template class tw::lexer::Lexer<tw::format::FormatSink>;

namespace tw::format {

std::expected<TokenIndex, FormatError> build_token_index(std::string_view text, Grammar grammar) {
  TokenIndex index;
  index.tokens.reserve(text.size() / 6 + 16);
  lexer::Lexer<FormatSink> lexer(FormatSink{text, &index}, text, grammar, /*strict=*/false,
                                 /*byte_columns=*/false);
  if (auto error = lexer.run()) return std::unexpected(lex_failure(std::move(*error)));
  index.lines.reserve(index.tokens.empty() ? 1 : index.tokens.back().start.line + 1);
  split_lines(text, index);
  return index;
}

std::vector<Literal> literal_tokens(const std::vector<Tok>& tokens) {
  std::vector<Literal> out;
  for (const Tok& t : tokens)
    if (t.kind == Kind::String || t.kind == Kind::Comment) out.push_back({t.kind, t.text});
  return out;
}

int type_comment_kind(std::string_view comment) {
  auto skip_blanks = [&](std::size_t i) {
    while (i < comment.size() && (comment[i] == ' ' || comment[i] == '\t')) ++i;
    return i;
  };
  if (comment.empty() || comment[0] != '#') return 2;
  std::size_t i = skip_blanks(1);
  if (comment.substr(i, 5) != "type:") return 2;
  i = skip_blanks(i + 5);
  std::string_view rest = comment.substr(i);
  if (!rest.starts_with("ignore")) return 0;
  if (rest.size() == 6) return 1;
  const unsigned char next = static_cast<unsigned char>(rest[6]);
  const bool alnum = (next >= '0' && next <= '9') || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
  return next < 0x80 && !alnum ? 1 : 0;
}

namespace {

enum class Directive : std::uint8_t { None, Off, On, Skip };

// Skips Python whitespace characters from byte `i`.
std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    std::size_t j = i;
    if (!text::is_python_space(text::next_char(text, j))) break;
    i = j;
  }
  return i;
}

// The first fmt directive of a comment: after some '#', "fmt:" and "off", "on" or
// "skip" as a whole word (Python whitespace allowed before and after "fmt:").
Directive directive_of(std::string_view comment) {
  for (std::size_t hash = comment.find('#'); hash != std::string_view::npos; hash = comment.find('#', hash + 1)) {
    std::size_t i = skip_space(comment, hash + 1);
    if (comment.substr(i, 4) != "fmt:") continue;
    i = skip_space(comment, i + 4);
    static constexpr std::pair<std::string_view, Directive> WORDS[] = {
        {"off", Directive::Off}, {"on", Directive::On}, {"skip", Directive::Skip}};
    for (const auto& [word, directive] : WORDS) {
      if (comment.substr(i, word.size()) != word) continue;
      std::size_t end = i + word.size();
      if (end == comment.size() || !text::is_word_char(text::next_char(comment, end))) return directive;
    }
  }
  return Directive::None;
}

// Whether the line ends with a backslash once trailing Python whitespace is removed.
bool ends_with_backslash(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0) {
    const unsigned char c = static_cast<unsigned char>(line[end - 1]);
    if (c >= 0x80) return text::python_strip_end(line.substr(0, end)).ends_with('\\');
    if (c != ' ' && !(c >= '\t' && c <= '\r') && !(c >= 0x1c && c <= 0x1f)) return c == '\\';
    --end;
  }
  return false;
}

// Marks the lines of every f-string and t-string, nested ones included.
class Fstrings : public tree::Visitor {
 public:
  explicit Fstrings(std::vector<LineRange>& ranges) : ranges_(ranges) {}
  void visit_expr(const tree::Expr& e) override {
    if (e.kind == tree::ExprKind::JoinedStr || e.kind == tree::ExprKind::TemplateStr)
      ranges_.push_back({e.loc.line, e.loc.end_line});
    tree::walk_expr(*this, e);
  }

 private:
  std::vector<LineRange>& ranges_;
};

}  // namespace

LineSet protected_lines(const TokenIndex& index, const tree::Module& module, bool fstrings) {
  std::vector<LineRange> ranges;
  if (fstrings) {
    Fstrings walk(ranges);
    walk.visit_module(module);
  }
  return protected_lines(index, ranges);
}

LineSet protected_lines(const TokenIndex& index, const std::vector<LineRange>& fstrings) {
  const std::size_t n = index.lines.size();
  LineSet set(n + 2, 0);
  std::vector<Directive> directives(n + 2, Directive::None);
  auto add = [&](std::uint32_t line) {
    if (line < set.size()) set[line] = 1;
  };
  for (const Tok& t : index.tokens) {
    if (t.kind == Kind::Comment) {
      add(t.start.line);
      if (t.start.line < directives.size()) directives[t.start.line] = directive_of(t.text);
    } else if (t.kind == Kind::String && t.end.line > t.start.line) {
      for (std::uint32_t l = t.start.line; l <= t.end.line; ++l) add(l);
    }
  }
  for (const LineRange& r : fstrings)
    for (std::uint32_t l = r.first; l <= r.last && l < set.size(); ++l) set[l] = 1;
  bool off = false;
  for (std::uint32_t line = 1; line <= n; ++line) {
    const Directive d = directives[line];
    if (off) {
      add(line);
      if (d == Directive::On) off = false;
    } else if (d == Directive::Off) {
      add(line);
      off = true;
    } else if (d == Directive::Skip) {
      add(line);
    }
    if (ends_with_backslash(index.lines[line - 1])) {
      add(line);
      add(line + 1);
    }
  }
  return set;
}

LineTokens line_tokens(const std::vector<Tok>& tokens, std::size_t line_count) {
  LineTokens out;
  out.tokens.reserve(tokens.size());
  out.first.assign(line_count + 3, 0);
  for (std::uint32_t i = 0; i < tokens.size(); ++i) {
    const Tok& t = tokens[i];
    switch (t.kind) {
      case Kind::Newline: case Kind::Nl: case Kind::Indent: case Kind::Dedent: case Kind::EndMarker:
        continue;
      default:
        break;
    }
    if (t.start.line != t.end.line || t.start.line + 1 >= out.first.size()) continue;
    out.tokens.push_back(i);
    ++out.first[t.start.line + 1];
  }
  for (std::size_t i = 1; i < out.first.size(); ++i) out.first[i] += out.first[i - 1];
  return out;
}

std::vector<std::string_view> split_line_ends(std::string_view text) {
  std::vector<std::string_view> out;
  out.reserve(text.size() / 16 + 2);
  std::size_t start = 0;
  if (text.find('\r') == std::string_view::npos) {
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1) {
      out.push_back(text.substr(start, nl - start));
      out.push_back(text.substr(nl, 1));
    }
  } else {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\n' && text[i] != '\r') continue;
      const std::size_t len = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
      out.push_back(text.substr(start, i - start));
      out.push_back(text.substr(i, len));
      i += len - 1;
      start = i + 1;
    }
  }
  out.push_back(text.substr(start));
  return out;
}

std::uint32_t char_column(const std::vector<std::string_view>& lines, std::uint32_t line, std::uint32_t byte_col) {
  if (line < 1 || line > lines.size()) return 0;
  std::string_view l = lines[line - 1];
  if (byte_col >= l.size() ||
      (static_cast<unsigned char>(l[byte_col]) & 0xC0) == 0x80)
    return static_cast<std::uint32_t>(char_length(l));
  return static_cast<std::uint32_t>(char_length(l.substr(0, byte_col)));
}

}  // namespace tw::format
