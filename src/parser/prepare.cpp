#include "parser/prepare.h"

#include "lexer/lexer_impl.h"

template class tw::lexer::Lexer<tw::parser::Prepare>;

namespace tw::parser {

Prepare::Prepare(std::string_view text) : text_(text) { arrays_.reserve(text.size() / 6 + 16); }

void Prepare::set_last_line(std::uint32_t last_line) {
  // The last line's extent: back from the end, past its own line break.
  std::size_t end = text_.size();
  if (end > 0 && (text_[end - 1] == '\n' || text_[end - 1] == '\r')) {
    const char lastc = text_[--end];
    if (lastc == '\n' && end > 0 && text_[end - 1] == '\r') --end;
  }
  std::size_t begin = end;
  while (begin > 0 && text_[begin - 1] != '\n' && text_[begin - 1] != '\r') --begin;
  last_line_ = last_line;
  last_line_length_ = static_cast<std::uint32_t>(end - begin);
}

}  // namespace tw::parser
