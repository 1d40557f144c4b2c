#include "lexer/lexer_impl.h"

namespace tw::lexer {

template class Lexer<TokenList>;

std::string_view kind_name(Kind kind) {
  static constexpr std::string_view NAMES[KIND_COUNT] = {
      "Name",         "Number",        "String",       "Op",          "Newline",      "Nl",
      "Comment",      "Indent",        "Dedent",       "FStringStart", "FStringMiddle",
      "FStringEnd",   "TStringStart",  "TStringMiddle", "TStringEnd", "EndMarker"};
  auto i = static_cast<unsigned>(kind);
  return i < KIND_COUNT ? NAMES[i] : std::string_view("?");
}

std::expected<std::vector<Token>, LexError> tokenize(std::string_view text, Grammar grammar) {
  TokenList list;
  list.tokens.reserve(text.size() / 6 + 16);
  Lexer<TokenList> lexer(std::move(list), text, grammar, /*strict=*/false, /*byte_columns=*/false);
  if (auto error = lexer.run()) return std::unexpected(std::move(*error));
  return std::move(lexer.sink().tokens);
}

}  // namespace tw::lexer
