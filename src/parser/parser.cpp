// Parser core: construction (tokenization into the prepared arrays), the two passes
// and the choice of the reported error, token access, error and location helpers, and
// the limits on nesting.
#include "parser/parser.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "support/stack.h"
#include "text/nfkc.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "tree/visitor.h"

namespace tw::parser {

using lexer::Kind;

namespace {

constexpr std::string_view INVALID_SYNTAX = "invalid syntax";

// The text's last line (1-based; a final line break does not start a new line).
std::uint32_t last_line_number(std::string_view text) {
  if (text.empty()) return 1;
  std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (std::memchr(text.data(), '\r', text.size())) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) ++breaks;
  }
  const bool ends_with_break = text.back() == '\n' || text.back() == '\r';
  return static_cast<std::uint32_t>(breaks + 1 - (ends_with_break ? 1 : 0));
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// ------------------------------------------------------------------ construction

Parser::Parser(std::string_view text, Grammar grammar)
    : source_(text), grammar_(grammar) {}

Parser Parser::tokenized(std::string_view text, Grammar grammar, bool keep_tokens) {
  Parser p(text, grammar);
  if (text.size() >= UINT32_MAX) {
    // Token spans are 32-bit offsets: a text this large is declined unread.
    p.oversized_ = true;
    p.toks_.list.push_back(PreparedToken{Loc{1, 0, 1, 0}, 0, 0, 0, Kind::EndMarker, Code::None});
    return p;
  }
  Prepare prepare(text);
  if (keep_tokens) prepare.keep_all_tokens();
  lexer::Lexer<Prepare> lex(std::move(prepare), text, grammar, /*strict=*/true, /*byte_columns=*/true);
  p.first_non_ascii_ = lex.first_non_ascii();
  if (auto error = lex.run()) {
    // The scan stopped before its own end tokens, which would have named the last line.
    lex.sink().set_last_line(last_line_number(text));
    lexer::Token end;
    end.kind = Kind::EndMarker;
    end.owned_text.emplace();
    end.start = end.end = text.size();
    end.start_line = end.end_line = error->line;
    end.start_col = end.end_col = error->column;
    lex.sink().push(std::move(end));
    p.lexer_error_ = std::move(*error);
  }
  p.toks_ = lex.take_sink().take();
  p.last_ = p.toks_.size() - 1;
  return p;
}

// ------------------------------------------------------------------ passes

std::expected<ModulePtr, ParseError> Parser::parse_module() {
  if (oversized_) return std::unexpected(ParseError{"too large to analyse", 1, 0, 0, true});
  auto lexer_failure = [&] {
    return ParseError{lexer_error_->message, lexer_error_->line, 0, lexer_error_->column, false};
  };
  // The lowest frame address the descent may reach, found once: each level then
  // compares its own frame address with it.
  const std::size_t left = stack_left();
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  stack_mark_ = left == std::numeric_limits<std::size_t>::max() ? 0 : here - left + STACK_RESERVE;
  auto run = [&]() -> bool {
    pos_ = 0;
    error_.reset();
    barry_ = false;
    too_complex_ = false;
    module_ = std::make_unique<Module>(Module{Arena(std::clamp<std::size_t>(source_.size() * 2, 4096, 1 << 20)), {}});
    Collect<Stmt*> body(stmts_);
    if (!module(body)) return false;
    module_->body = finish(body);
    return true;
  };

  if (run()) {
    if (lexer_error_) return std::unexpected(lexer_failure());
    return ModulePtr(std::move(module_));
  }
  ParseError first = std::move(*error_);
  if (first.too_deep) {
    // More than 200 open brackets: CPython's tokenizer refuses the 201st before its
    // parser runs out of stack (unless each bracket cost it 30 rule calls, which our
    // upper bound cannot tell), so the tokenizer's error stands.
    if (too_complex_ && lexer_error_ && lexer_error_->message == "too many nested parentheses")
      return std::unexpected(lexer_failure());
    return std::unexpected(std::move(first));
  }
  if (lexer_error_ && furthest_ == last_) return std::unexpected(lexer_failure());

  ParseError chosen = first;
  // From 3.13 on, a first pass that stopped at a token the grammar insists on (a `:`
  // or a `(`) is followed by the diagnostic pass too, and an error that pass raises
  // (possibly earlier in the text) wins.
  const bool forced = grammar_ >= Grammar::Py313 && (first.message == "expected ':'" || first.message == "expected '('");
  if (first.message == INVALID_SYNTAX || forced) {
    const std::size_t furthest_first = furthest_;
    diagnose_ = true;
    legacy_budget_ = 4 * (last_ + 1);
    bool ok = run();
    diagnose_ = false;
    if (!ok && error_->too_deep) return std::unexpected(std::move(*error_));
    if (lexer_error_ && furthest_ == last_) return std::unexpected(lexer_failure());
    if (!ok && error_->message != INVALID_SYNTAX) {
      chosen = std::move(*error_);
    } else if (!forced) {
      const Loc& at = toks_.loc(furthest_first);
      Kind k = toks_.kind(furthest_first);
      if (k == Kind::Indent) {
        error_at_token(furthest_first, "unexpected indent");
        chosen = std::move(*error_);
      } else if (k == Kind::Dedent) {
        chosen = ParseError{"unexpected unindent", at.line, at.col, 0, false,
                            inner_dedent(furthest_first) ? ParseError::NoColumn::Column : ParseError::NoColumn::No};
      } else {
        chosen = ParseError{std::string(INVALID_SYNTAX), at.line, at.col, 0, false,
                            columnless(furthest_first) ? ParseError::NoColumn::Zero : ParseError::NoColumn::No};
      }
    }
  }
  if (lexer_error_) {
    const std::string& lm = lexer_error_->message;
    if (chosen.message == "unexpected indent" || chosen.message == "unexpected unindent")
      return std::unexpected(std::move(chosen));
    if (ends_with(lm, "was never closed")) {
      // CPython reads on to the end of the text after its parser failed and names a
      // bracket left open on a line before the last token read, except when the
      // text ends inside an f-/t-string: then the parser's error stands.
      if (lexer_error_->line < toks_.loc(furthest_).line && !lexer_error_in_fstring())
        return std::unexpected(lexer_failure());
      return std::unexpected(std::move(chosen));
    }
    // CPython reads the rest of the text after its parser failed; meeting this error
    // inside brackets opened on a line before the parser's error, it names the
    // bracket left open instead.
    if (lm == "unexpected character after line continuation character") {
      if (auto open = innermost_open_bracket(); open && toks_.loc(*open).line < chosen.line) {
        error_at_token(*open, "'" + std::string(text_at(*open)) + "' was never closed");
        return std::unexpected(std::move(*error_));
      }
      return std::unexpected(std::move(chosen));
    }
    if (lm == "unexpected EOF while parsing" ||
        lm == "inconsistent use of tabs and spaces in indentation" ||
        lm == "unindent does not match any outer indentation level" ||
        lm == "unexpected character after line continuation character")
      return std::unexpected(std::move(chosen));
    // CPython does not look for tokenizer errors inside an f-/t-string after the
    // parser has failed earlier in the text.
    if (lexer_error_in_fstring()) return std::unexpected(std::move(chosen));
    return std::unexpected(lexer_failure());
  }
  return std::unexpected(std::move(chosen));
}

// ------------------------------------------------------------------ token access

std::string_view Parser::text_at(std::size_t i) const {
  const auto& texts = toks_.texts;
  // Names, numbers and operators are always their source slice.
  Kind k = toks_.kind(i);
  if (!texts.empty() && k != Kind::Name && k != Kind::Number && k != Kind::Op) {
    auto it = std::lower_bound(texts.begin(), texts.end(), i,
                               [](const auto& entry, std::size_t index) { return entry.first < index; });
    if (it != texts.end() && it->first == i) return it->second;
  }
  const Span s = toks_.span(i);
  return source_.substr(s.first, s.second - s.first);
}

bool Parser::expect_op(Code c) {
  if (eat(c)) return true;
  return syntax_error();
}

SmallStr Parser::name_text(std::size_t i) {
  const Span s = toks_.span(i);
  std::string_view text = source_.substr(s.first, s.second - s.first);
  if (s.second > first_non_ascii_ && !text::is_ascii(text.data(), text.size())) {
    if (auto normal = nfkc(text, grammar_)) return arena().str(*normal);
  }
  return arena().str(text);
}

std::optional<SmallStr> Parser::expect_name() {
  if (!at_name()) {
    syntax_error();
    return std::nullopt;
  }
  SmallStr s = name_text(pos_);
  bump();
  return s;
}

bool Parser::can_start_expression(std::size_t i) {
  touch(i);
  switch (toks_.kind(i)) {
    case Kind::Name:
      switch (toks_.code(i)) {
        case Code::KwTrue:
        case Code::KwFalse:
        case Code::KwNone:
        case Code::KwAwait:
        case Code::KwLambda:
        case Code::KwNot:
          return true;
        default:
          return !is_hard_keyword(toks_.code(i));
      }
    case Kind::Number:
    case Kind::String:
    case Kind::FStringStart:
    case Kind::TStringStart:
      return true;
    case Kind::Op:
      switch (toks_.code(i)) {
        case Code::LPar:
        case Code::LSqb:
        case Code::LBrace:
        case Code::Plus:
        case Code::Minus:
        case Code::Star:
        case Code::Tilde:
        case Code::Ellipsis:
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

// ------------------------------------------------------------------ errors

Failure Parser::error(std::string message) { return error_at_token(pos_, std::move(message)); }

Failure Parser::error_at_token(std::size_t i, std::string message) {
  const Loc& at = toks_.loc(i);
  specific(std::move(message), at.line, at.col);
  if (inner_dedent(i)) error_->no_column = ParseError::NoColumn::Column;
  // CPython places an error at an indentation increase at its end (as "unexpected
  // indent"); indentation is ASCII, so its byte width is its character width.
  // An indentation made only of a continued line ends at column 0 of the next line.
  if (toks_.kind(i) == Kind::Indent) {
    error_->offset = at.end_col;
    if (at.end_col == 0) error_->no_column = ParseError::NoColumn::Zero;
  }
  return {};
}

bool Parser::inner_dedent(std::size_t i) const {
  return toks_.kind(i) == Kind::Dedent && toks_.span(i).first < source_.size();
}

bool Parser::lexer_error_in_fstring() const {
  std::ptrdiff_t open = 0;
  for (const PreparedToken& t : toks_.list) {
    Kind k = t.kind;
    if (k == Kind::FStringStart || k == Kind::TStringStart) ++open;
    else if (k == Kind::FStringEnd || k == Kind::TStringEnd) --open;
  }
  return open > 0;
}

std::optional<std::size_t> Parser::innermost_open_bracket() const {
  std::size_t closed = 0;
  for (std::size_t i = last_; i-- > 0;) {
    if (toks_.kind(i) != Kind::Op) continue;
    Code c = toks_.code(i);
    if (c == Code::RPar || c == Code::RSqb || c == Code::RBrace) {
      ++closed;
    } else if (c == Code::LPar || c == Code::LSqb || c == Code::LBrace) {
      if (closed == 0) return i;
      --closed;
    }
  }
  return std::nullopt;
}

bool Parser::columnless(std::size_t i) const { return inner_dedent(i) || toks_.kind(i) == Kind::EndMarker; }

Failure Parser::specific(std::string message, std::uint32_t line, std::uint32_t column) {
  error_ = ParseError{std::move(message), line, column, 0, false};
  return {};
}

Failure Parser::demote(std::string message, std::uint32_t line, std::uint32_t column) {
  if (diagnose_) return specific(std::move(message), line, column);
  return syntax_error();
}

Failure Parser::demote_at_token(std::size_t i, std::string message) {
  if (diagnose_) return error_at_token(i, std::move(message));
  return syntax_error();
}

Failure Parser::decline() {
  const Loc& at = toks_.loc(pos_);
  error_ = ParseError{"too deeply nested to analyse", at.line, at.col, 0, true};
  return {};
}

// ------------------------------------------------------------------ locations

Loc Parser::span_from(const Loc& first) const {
  const Loc& b = toks_.loc(pos_ > 0 ? pos_ - 1 : 0);
  return {first.line, first.col, b.end_line, b.end_col};
}

std::pair<std::uint32_t, std::uint32_t> Parser::last_content_end() const {
  for (std::size_t i = pos_; i > 0; --i) {
    Kind k = toks_.kind(i - 1);
    if (k == Kind::Newline || k == Kind::Indent || k == Kind::Dedent) continue;
    return {toks_.loc(i - 1).end_line, toks_.loc(i - 1).end_col};
  }
  return {0, 0};
}

Loc Parser::stmt_span(std::size_t start) const {
  auto [line, col] = last_content_end();
  const Loc& a = toks_.loc(start);
  return {a.line, a.col, line, col};
}

Array<SmallStr> Parser::finish_names(const Collect<SmallStr>& c) {
  std::vector<std::string_view> views;
  views.reserve(c.size());
  for (std::size_t i = 0; i < c.size(); ++i) views.push_back(const_cast<Collect<SmallStr>&>(c)[i].as_str());
  return arena().names(views);
}

// ------------------------------------------------------------------ tree height

namespace {

// Measures a tree's height, giving up (without descending further) once it passes
// the limit, so the measurement itself recurses at most `limit` levels.
class HeightProbe : public Visitor {
 public:
  explicit HeightProbe(std::uint32_t limit) : limit_(limit) {}
  bool too_tall() const { return too_tall_; }

  void visit_stmt(const Stmt& s) override { descend([&] { walk_stmt(*this, s); }); }
  void visit_expr(const Expr& e) override { descend([&] { walk_expr(*this, e); }); }
  void visit_pattern(const Pattern& p) override { descend([&] { walk_pattern(*this, p); }); }

 private:
  template <class F>
  void descend(F&& walk) {
    if (too_tall_) return;
    if (++depth_ > limit_) {
      too_tall_ = true;
    } else {
      walk();
    }
    --depth_;
  }
  std::uint32_t limit_;
  std::uint32_t depth_ = 0;
  bool too_tall_ = false;
};

// Upper bound of tree levels added per level of counted recursion (a conditional, two
// boolean operators, a comparison, an await, a starred wrapper and a statement).
constexpr std::size_t LEVELS_PER_NEST = 8;

}  // namespace

bool Parser::check_height(const Collect<Stmt*>& body, std::size_t from) {
  std::size_t bound = links_ + LEVELS_PER_NEST * std::size_t{max_nesting_seen_};
  links_ = 0;
  max_nesting_seen_ = nesting_;
  const std::uint32_t limit = CPYTHON_HEIGHT[grammar_index(grammar_)];
  if (bound <= limit) return true;
  HeightProbe probe(limit);
  for (std::size_t i = from; i < body.size(); ++i)
    probe.visit_stmt(*const_cast<Collect<Stmt*>&>(body)[i]);
  if (probe.too_tall()) return decline();
  return true;
}

// ------------------------------------------------------------------ entry points

std::expected<ModulePtr, ParseError> parse(std::string_view text, Grammar grammar) {
  return Parser::tokenized(text, grammar).parse_module();
}

std::expected<ParsedWithComments, ParseError> parse_with_comments(std::string_view text,
                                                                  Grammar grammar) {
  Parser p = Parser::tokenized(text, grammar);
  auto module = p.parse_module();
  if (!module) return std::unexpected(std::move(module.error()));
  return ParsedWithComments{std::move(*module), p.take_comments()};
}

std::expected<ParsedWithTokens, ParseError> parse_with_tokens(std::string_view text, Grammar grammar) {
  Parser p = Parser::tokenized(text, grammar, /*keep_tokens=*/true);
  auto module = p.parse_module();
  if (!module) return std::unexpected(std::move(module.error()));
  return ParsedWithTokens{std::move(*module), p.take_comments(), p.take_all_tokens()};
}

}  // namespace tw::parser
