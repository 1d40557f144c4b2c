#pragma once
// Token listing shared by `twc tokenize` and the batch tokenize mode.
#include <string>
#include <string_view>

#include "support/grammar.h"

namespace tw::cli {

struct TokenizeOptions {
  Grammar grammar = configured_grammar();
  bool strict = false;
  bool byte_columns = false;
};

// Reads a whole file ("-": standard input) into `text`.
bool read_input(const std::string& path, std::string& text);

// Appends `text` to `out` as a double-quoted string with Python-like escapes
// (\\ \" \n \r \t, \xHH for other control bytes; other bytes as they are).
void append_quoted(std::string& out, std::string_view text);

// Appends one line per token ("KIND TEXT L,C L,C"), or the tokens and then
// "error L,C MESSAGE" when the scan fails. Returns false on error.
bool tokenize_to_text(std::string_view text, const TokenizeOptions& options, std::string& out);

}  // namespace tw::cli

namespace tw::cli {

// The body of a `twc batch` tokenize answer (after the id): see batch_tokenize.cpp.
void answer_tokenize(std::string& out, std::string_view text, Grammar grammar, bool strict);

}  // namespace tw::cli
