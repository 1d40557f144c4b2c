#pragma once
// Token preparation: the parser never looks at Token records. `Prepare` is the
// parser's token sink; it turns each token, as the scanner produces it, into one
// compact record indexed by token number (kind, identity, location, bracket depth,
// source span), keeps owned texts aside for the few tokens that have one, and records
// comment ranges instead of storing comments as tokens.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/token.h"
#include "parser/names.h"
#include "parser/token_code.h"
#include "tree/loc.h"

namespace tw::parser {

// A byte range of the source: [first, second).
using Span = std::pair<std::uint32_t, std::uint32_t>;

// One token as the parser keeps it: 32 bytes, everything the grammar reads of a token
// in one place.
struct PreparedToken {
  Loc loc;
  std::uint32_t start = 0;  // byte range in the source
  std::uint32_t end = 0;
  std::uint32_t depth = 0;  // bracket depth after the token
  lexer::Kind kind = lexer::Kind::EndMarker;
  Code code = Code::None;
};

struct TokenArrays {
  std::vector<PreparedToken> list;
  // (token index, text) for tokens whose text is not their source slice, in token order.
  std::vector<std::pair<std::uint32_t, std::string>> texts;
  std::vector<Span> comments;  // one per comment, in source order
  // Every token as scanned (comments and non-logical line breaks too), when kept.
  std::vector<lexer::TokenSpan> all;

  std::size_t size() const { return list.size(); }
  void reserve(std::size_t n) { list.reserve(n); }
  lexer::Kind kind(std::size_t i) const { return list[i].kind; }
  Code code(std::size_t i) const { return list[i].code; }
  const Loc& loc(std::size_t i) const { return list[i].loc; }
  std::uint32_t depth(std::size_t i) const { return list[i].depth; }
  Span span(std::size_t i) const { return {list[i].start, list[i].end}; }
};

class Prepare {
 public:
  // `text` is the source being scanned (it must outlive the sink).
  explicit Prepare(std::string_view text);

  // Dedent and EndMarker tokens that start at the end of the text are placed at the
  // end of its last line, where CPython reports errors found at the end of input. The
  // scanner's own end tokens stand on the line after the last one, which names it;
  // after a scan error the caller names it here (1-based) before pushing its end token.
  void set_last_line(std::uint32_t last_line);

  // Also record every token in `all`.
  void keep_all_tokens() { keep_all_ = true; }

  // Inline: the scanner calls them once per token. `push_plain` takes a token whose
  // text is its source slice without building a Token record.
  [[gnu::always_inline]] void push(lexer::Token token);
  [[gnu::always_inline]] void push_plain(lexer::Kind kind, std::size_t start, std::size_t end,
                                         std::uint32_t line, std::uint32_t col, std::uint32_t end_line,
                                         std::uint32_t end_col);

  TokenArrays& arrays() { return arrays_; }
  TokenArrays take() { return std::move(arrays_); }

 private:
  TokenArrays arrays_;
  std::string_view text_;
  // The text's last line and its length in bytes; 0 until an end token needs them.
  std::uint32_t last_line_ = 0;
  std::uint32_t last_line_length_ = 0;
  std::uint32_t depth_ = 0;
  bool keep_all_ = false;
  bool comment_pending_ = false;
  std::uint32_t comment_line_ = 0;
  std::uint32_t comment_col_ = 0;
};

inline void Prepare::push(lexer::Token token) {
  const std::size_t before = arrays_.list.size();
  push_plain(token.kind, token.start, token.end, token.start_line, token.start_col, token.end_line, token.end_col);
  if (token.owned_text && arrays_.list.size() > before)
    arrays_.texts.emplace_back(static_cast<std::uint32_t>(before), std::move(*token.owned_text));
}

inline void Prepare::push_plain(lexer::Kind kind, std::size_t start, std::size_t end, std::uint32_t line,
                                std::uint32_t col, std::uint32_t end_line, std::uint32_t end_col) {
  using lexer::Kind;
  if (keep_all_)
    arrays_.all.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end), kind});
  if (kind == Kind::Nl) {
    comment_pending_ = false;
    return;
  }
  if (kind == Kind::Comment) {
    arrays_.comments.emplace_back(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end));
    comment_pending_ = true;
    comment_line_ = line;
    comment_col_ = col;
    return;
  }
  // The scanner runs with byte columns, so its positions are the tree's positions.
  Loc loc{line, col, end_line, end_col};
  Code code = Code::None;
  switch (kind) {
    case Kind::Newline:
      // CPython's NEWLINE after a comment starts where the comment starts.
      if (comment_pending_) {
        loc.line = comment_line_;
        loc.col = comment_col_;
      }
      break;
    case Kind::Dedent:
    case Kind::EndMarker:
      if (start >= text_.size()) {
        if (last_line_ == 0) set_last_line(line > 1 ? line - 1 : 1);
        loc = {last_line_, last_line_length_, last_line_, last_line_length_};
      }
      break;
    case Kind::Name:
      code = name_code(std::string_view(text_.data() + start, end - start));  // in range: a token
      break;
    case Kind::Op:
      code = end - start == 1 ? SINGLE_OP_CODES[static_cast<unsigned char>(text_[start])]
                              : op_code(std::string_view(text_.data() + start, end - start));
      if (code == Code::LPar || code == Code::LSqb || code == Code::LBrace) {
        ++depth_;
      } else if ((code == Code::RPar || code == Code::RSqb || code == Code::RBrace) && depth_ > 0) {
        --depth_;
      }
      break;
    default:
      break;
  }
  comment_pending_ = false;
  arrays_.list.push_back(PreparedToken{loc, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end),
                                       depth_, kind, code});
}

}  // namespace tw::parser
