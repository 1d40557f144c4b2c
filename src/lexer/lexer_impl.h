#pragma once
// Member definitions of Lexer<Sink>. Include this in exactly one .cpp per sink type
// and instantiate there (see lexer.h).
//
// State of this file: construction and the sink handling are final; the scan itself is
// being written (run() currently reports that the scanner is unfinished).
#include "lexer/lexer.h"

namespace tw::lexer {

template <TokenSink Sink>
Lexer<Sink>::Lexer(Sink sink, std::string_view text, Grammar grammar, bool strict,
                   bool byte_columns)
    : sink_(std::move(sink)),
      text_(text),
      bytes_(reinterpret_cast<const unsigned char*>(text.data())),
      size_(text.size()),
      strict_(strict),
      byte_columns_(byte_columns),
      version_(grammar_index(grammar)) {}

template <TokenSink Sink>
std::optional<LexError> Lexer<Sink>::run() {
  return LexError{"tokenizer unfinished", 1, 1};
}

}  // namespace tw::lexer
