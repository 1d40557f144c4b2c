#include "cli/tokenize_common.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "lexer/lexer.h"

namespace tw::cli {

bool read_input(const std::string& path, std::string& text) {
  if (path == "-") {
    std::ostringstream s;
    s << std::cin.rdbuf();
    text = s.str();
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

namespace {

struct Printer {
  std::string_view source;
  std::string& out;
  void push(lexer::Token t) {
    out += lexer::kind_name(t.kind);
    out += ' ';
    append_quoted(out, t.text(source));
    out += ' ' + std::to_string(t.start_line) + ',' + std::to_string(t.start_col) + ' ' +
           std::to_string(t.end_line) + ',' + std::to_string(t.end_col) + '\n';
  }
};

}  // namespace

bool tokenize_to_text(std::string_view text, const TokenizeOptions& options, std::string& out) {
  if (!options.strict && !options.byte_columns) {
    // The formatter's entry: tokens only when the whole scan succeeds.
    auto tokens = lexer::tokenize(text, options.grammar);
    if (!tokens) {
      out += "error " + std::to_string(tokens.error().line) + ',' + std::to_string(tokens.error().column) +
             ' ' + tokens.error().message + '\n';
      return false;
    }
    Printer printer{text, out};
    for (auto& t : *tokens) printer.push(std::move(t));
    return true;
  }
  // Other modes print the tokens pushed before an error too, as the parser sees them.
  lexer::TokenList list;
  lexer::Lexer<lexer::TokenList> lex(std::move(list), text, options.grammar, options.strict,
                                     options.byte_columns);
  auto error = lex.run();
  Printer printer{text, out};
  for (auto& t : lex.sink().tokens) printer.push(std::move(t));
  if (error) {
    out += "error " + std::to_string(error->line) + ',' + std::to_string(error->column) + ' ' +
           error->message + '\n';
    return false;
  }
  return true;
}

}  // namespace tw::cli
