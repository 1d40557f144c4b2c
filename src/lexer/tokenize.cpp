// The list sink's scanner and the `tokenize` entry.
#include "lexer/lexer_impl.h"

namespace tw::lexer {

template class Lexer<TokenList>;

std::string_view kind_name(Kind kind) {
  static constexpr std::string_view NAMES[KIND_COUNT] = {
      "Name",       "Number",       "String",       "Op",         "Newline",       "Nl",
      "Comment",    "Indent",       "Dedent",       "FStringStart", "FStringMiddle", "FStringEnd",
      "TStringStart", "TStringMiddle", "TStringEnd", "EndMarker"};
  auto i = static_cast<unsigned>(kind);
  return i < KIND_COUNT ? NAMES[i] : std::string_view("?");
}

std::string expand_bare_cr(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out += '\n';
  }
  return out;
}

std::expected<std::vector<Token>, LexError> tokenize(std::string_view text, Grammar grammar) {
  TokenList list;
  list.tokens.reserve(text.size() / 6 + 16);
  Lexer<TokenList> lexer(std::move(list), text, grammar, /*strict=*/false, /*byte_columns=*/false);
  if (auto error = lexer.run()) return std::unexpected(std::move(*error));
  return std::move(lexer.sink().tokens);
}

}  // namespace tw::lexer
