#pragma once
// The parser's entry points: source text in, syntax tree or ParseError out.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parser/names.h"
#include "parser/prepare.h"
#include "support/grammar.h"
#include "tree/ast.h"

namespace tw::parser {

struct ParseError {
  std::string message;
  std::uint32_t line = 0;    // 1-based
  std::uint32_t column = 0;  // 0-based UTF-8 byte column within the line
  // 1-based character offset when the producer already knows it (errors carried over
  // from the tokenizer, "unexpected indent"); 0 means it is derived from `column`.
  std::uint32_t offset = 0;
  // Set when the text is declined rather than refused: it nests deeper than the
  // parser and the tree walks can follow on their stack (or is 4 GiB or longer). CPython refuses such
  // programs too (its parser and compiler have recursion limits), but with its own
  // wording, which only CPython itself can give.
  bool too_deep = false;
  // How CPython places an error at a token it gives no column (an indentation
  // decrease before the end of the text, and the end marker): errors raised at the
  // current token stand at the tokenizer's column, i.e. the token's own column
  // without the usual +1 (`Column`); the generic error, placed by the token's
  // recorded position, stands at offset 0 (`Zero`).
  enum class NoColumn : std::uint8_t { No, Column, Zero };
  NoColumn no_column = NoColumn::No;

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

using ModulePtr = std::shared_ptr<Module>;

// Parses `text` under `grammar`.
std::expected<ModulePtr, ParseError> parse(std::string_view text, Grammar grammar);

struct ParsedWithComments {
  ModulePtr module;
  std::vector<Span> comments;  // byte ranges of every comment, in source order
};

// Like parse, and on success also the byte range of every comment.
std::expected<ParsedWithComments, ParseError> parse_with_comments(std::string_view text,
                                                                  Grammar grammar);

struct ParsedWithTokens {
  ModulePtr module;
  std::vector<Span> comments;              // byte ranges of every comment, in source order
  std::vector<lexer::TokenSpan> tokens;    // every token, comments and line breaks included
};

// Like parse_with_comments, and on success also every token of the file.
std::expected<ParsedWithTokens, ParseError> parse_with_tokens(std::string_view text, Grammar grammar);

}  // namespace tw::parser
