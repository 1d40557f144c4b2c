#include "parser/prepare.h"

#include "lexer/lexer_impl.h"

template class tw::lexer::Lexer<tw::parser::Prepare>;

namespace tw::parser {

Prepare::Prepare(std::string_view text, std::uint32_t last_line, std::uint32_t last_line_length)
    : text_(text), last_line_(last_line), last_line_length_(last_line_length) {
  arrays_.reserve(text.size() / 6 + 16);
}

}  // namespace tw::parser
