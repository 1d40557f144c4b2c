// The format driver: spacing, optional wrapping and spacing again, then the proof that
// the result is the same program as the input.
#include "format/format.h"

#include <utility>

#include "format/spacing.h"
#include "parser/literals.h"
#include "tree/dump.h"

namespace tw::format {

namespace {

FormatError message(std::string_view text) { return FormatError{FormatError::Kind::Message, std::string(text), 0}; }

// The proof: the formatted text compiles, has the input's canonical tree dump and the
// input's string and comment tokens. `input` is the normalised input with its analysis.
std::optional<FormatError> verify(std::string_view result, std::string_view input, const Analysed& analysed,
                                  Grammar grammar) {
  std::string storage;
  const std::string_view formatted = parser::normalize_newlines(result, storage);
  // The same text is the same program: nothing to prove.
  if (formatted == input) return std::nullopt;
  // The compile checks read nothing but the tree: a tree with the input's dump passes
  // them as the input did, so parsing suffices here.
  auto module = parse_only(formatted, grammar);
  if (!module) return std::move(module.error());
  if (tree::dump_module(**module, grammar) != tree::dump_module(*analysed.module, grammar))
    return message(AST_CHANGED);
  auto literals = scan_literals(formatted, grammar);
  if (!literals) return std::move(literals.error());
  if (literals->tokens != literal_tokens(analysed.index.tokens)) return message(LITERALS_CHANGED);
  return std::nullopt;
}

}  // namespace

std::expected<std::string, FormatError> format_source(std::string_view text, std::optional<std::size_t> width,
                                                      bool hug, Grammar grammar) {
  std::string storage;
  const std::string_view input = parser::normalize_newlines(text, storage);
  auto analysed = analyse(input, grammar);
  if (!analysed) return std::unexpected(std::move(analysed.error()));
  std::string result = apply_spacing(text, *analysed);
  if (width) {
    auto wrapped = wrap_source(result, *width, hug, grammar);
    if (!wrapped) return wrapped;
    // Spacing again what wrapping left unchanged would change nothing: spacing is its
    // own fixed point.
    if (*wrapped != result) {
      auto spaced = format_spacing(*wrapped, grammar);
      if (!spaced) return spaced;
      result = std::move(*spaced);
    }
  }
  if (auto failure = verify(result, input, *analysed, grammar)) return std::unexpected(std::move(*failure));
  return result;
}

}  // namespace tw::format
