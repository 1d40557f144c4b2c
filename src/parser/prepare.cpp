#include "parser/prepare.h"

#include "lexer/lexer_impl.h"

template class tw::lexer::Lexer<tw::parser::Prepare>;

namespace tw::parser {

using lexer::Kind;

void TokenArrays::reserve(std::size_t n) {
  kinds.reserve(n);
  codes.reserve(n);
  locs.reserve(n);
  depths.reserve(n);
  spans.reserve(n);
}

Prepare::Prepare(std::string_view text, std::uint32_t last_line, std::uint32_t last_line_length)
    : text_(text), last_line_(last_line), last_line_length_(last_line_length) {
  arrays_.reserve(text.size() / 6 + 16);
}

void Prepare::push(lexer::Token token) {
  Kind kind = token.kind;
  if (keep_all_)
    arrays_.all.push_back({static_cast<std::uint32_t>(token.start), static_cast<std::uint32_t>(token.end), kind});
  if (kind == Kind::Nl) {
    comment_pending_ = false;
    return;
  }
  if (kind == Kind::Comment) {
    arrays_.comments.emplace_back(static_cast<std::uint32_t>(token.start),
                                  static_cast<std::uint32_t>(token.end));
    comment_pending_ = true;
    comment_line_ = token.start_line;
    comment_col_ = token.start_col;
    return;
  }
  // The scanner runs with byte columns, so its positions are the tree's positions.
  Loc loc{token.start_line, token.start_col, token.end_line, token.end_col};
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
      if (token.start >= text_.size()) loc = {last_line_, last_line_length_, last_line_, last_line_length_};
      break;
    case Kind::Name:
      code = name_code(token.text(text_));
      break;
    case Kind::Op:
      code = op_code(token.text(text_));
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
  auto index = static_cast<std::uint32_t>(arrays_.kinds.size());
  arrays_.kinds.push_back(kind);
  arrays_.locs.push_back(loc);
  arrays_.spans.emplace_back(static_cast<std::uint32_t>(token.start),
                             static_cast<std::uint32_t>(token.end));
  if (token.owned_text) arrays_.texts.emplace_back(index, std::move(*token.owned_text));
  arrays_.codes.push_back(code);
  arrays_.depths.push_back(depth_);
}

}  // namespace tw::parser
