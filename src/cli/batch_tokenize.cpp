// The tokenize modes of `twc batch` (see batch.cpp), answering in the shape of the
// oracle's tokenize answers:
//   {"ok": true, "tokens": [[type, string, [line, col], [line, col]], ...]}
//   {"ok": false, "error": [line, column, message]}
// with CPython's token type names. `tokenize` is the formatter's scan (lax, character
// columns); `tokenize-strict` is the parser's (strict, byte columns), and its error
// answers also carry the tokens pushed before the error.
#include <string>

#include "cli/json.h"
#include "cli/tokenize_common.h"
#include "lexer/lexer.h"

namespace tw::cli {
namespace {

std::string_view cpython_type(lexer::Kind kind) {
  static constexpr std::string_view NAMES[lexer::KIND_COUNT] = {
      "NAME",          "NUMBER",        "STRING",       "OP",          "NEWLINE",     "NL",
      "COMMENT",       "INDENT",        "DEDENT",       "FSTRING_START", "FSTRING_MIDDLE",
      "FSTRING_END",   "TSTRING_START", "TSTRING_MIDDLE", "TSTRING_END", "ENDMARKER"};
  return NAMES[static_cast<unsigned>(kind)];
}

void write_tokens(std::string& out, std::string_view source, const std::vector<lexer::Token>& tokens) {
  out += "\"tokens\": [";
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const lexer::Token& t = tokens[i];
    if (i) out += ", ";
    out += "[\"";
    out += cpython_type(t.kind);
    out += "\", ";
    json::write_string(out, t.text(source));
    out += ", [" + std::to_string(t.start_line) + ", " + std::to_string(t.start_col) + "], [" +
           std::to_string(t.end_line) + ", " + std::to_string(t.end_col) + "]]";
  }
  out += ']';
}

void write_lex_error(std::string& out, const lexer::LexError& e) {
  out += "\"ok\": false, \"error\": [" + std::to_string(e.line) + ", " + std::to_string(e.column) + ", ";
  json::write_string(out, e.message);
  out += ']';
}

}  // namespace

void answer_tokenize(std::string& out, std::string_view text, Grammar grammar, bool strict) {
  if (!strict) {
    auto tokens = lexer::tokenize(text, grammar);
    if (!tokens) {
      write_lex_error(out, tokens.error());
      return;
    }
    out += "\"ok\": true, ";
    write_tokens(out, text, *tokens);
    return;
  }
  lexer::Lexer<lexer::TokenList> lex(lexer::TokenList{}, text, grammar, /*strict=*/true,
                                     /*byte_columns=*/true);
  auto error = lex.run();
  if (error) {
    write_lex_error(out, *error);
    out += ", ";
  } else {
    out += "\"ok\": true, ";
  }
  write_tokens(out, text, lex.sink().tokens);
}

}  // namespace tw::cli
