// The format driver: spacing, optional wrapping and spacing again, then the proof that
// the result is the same program as the input.
#include "format/format.h"

#include <utility>

#include "format/format_wrap.h"
#include "format/spacing.h"
#include "parser/literals.h"
#include "tree/compare.h"

namespace tw::format {

namespace {

FormatError message(std::string_view text) { return FormatError{FormatError::Kind::Message, std::string(text), 0}; }

// The proof: the formatted text parses to a tree with the input's canonical dump (the
// trees compared field by field, as their dumps would be) and has the input's string
// and comment tokens. `input` is the reading of the input (compile
// checks passed); `known`, when not null, is a reading of the result already made.
std::optional<FormatError> verify(std::string_view result, const Reading& input, const Reading* known,
                                  Grammar grammar) {
  std::string storage;
  const std::string_view formatted = parser::normalize_newlines(result, storage);
  // The same text is the same program: nothing to prove.
  if (formatted == *input.normalized) return std::nullopt;
  // The compile checks read nothing but the tree: a tree with the input's dump passes
  // them as the input did, so parsing suffices here.
  if (known) {
    if (!tree::same_tree(*known->module, *input.module)) return message(AST_CHANGED);
    if (literal_tokens(known->index.tokens) != literal_tokens(input.index.tokens)) return message(LITERALS_CHANGED);
    return std::nullopt;
  }
  // Only the tree and the literal tokens are compared: no index of the result is built.
  auto parsed = compile::front_end(formatted, grammar, compile::Stage::Parse, compile::Keep{.tokens = true});
  if (!parsed) return refusal(std::move(parsed.error()));
  if (!tree::same_tree(*parsed->module, *input.module)) return message(AST_CHANGED);
  const std::vector<Literal> want = literal_tokens(input.index.tokens);
  std::size_t next = 0;
  for (const lexer::TokenSpan& span : parsed->tokens) {
    if (span.kind != lexer::Kind::String && span.kind != lexer::Kind::Comment) continue;
    if (next == want.size() || want[next].kind != span.kind ||
        want[next].text != formatted.substr(span.start, span.end - span.start))
      return message(LITERALS_CHANGED);
    ++next;
  }
  if (next != want.size()) return message(LITERALS_CHANGED);
  return std::nullopt;
}

}  // namespace

namespace {

std::expected<std::string, FormatError> run(std::string_view text, std::optional<std::size_t> width, bool hug,
                                            Grammar grammar, bool prove) {
  auto input = read_text(text, grammar, /*checked=*/true);
  if (!input) return std::unexpected(std::move(input.error()));
  std::vector<Shift> shifts;
  std::string result = apply_spacing(text, *input, width ? &shifts : nullptr);
  // Each stage reads the text it is given once: a text that a stage left unchanged
  // keeps the reading made of it, down to the proof.
  const Reading* known = result == text ? &*input : nullptr;
  std::optional<Reading> own;
  if (width) {
    // The wrapper's first pass reads the spaced text from the input's reading, its
    // tokens shifted (the tree serves for its lines only, and the proof never sees it).
    // A text without a long line is not read at all.
    std::optional<Reading> respaced;
    if (!known && has_long_line(result, *width)) respaced = respaced_reading(*input, result, shifts);
    const Reading* given = known ? known : respaced ? &*respaced : nullptr;
    // Spacing what wrapping moved can lengthen a line past the width again (tokens
    // of an f-string's line, which spacing left alone, moved to a line of their own):
    // the text is then wrapped and spaced once more, so that the result is its own
    // format.
    for (int round = 1; round <= MAX_WRAP_ROUNDS; ++round) {
      auto wrapped = wrap_read(result, given, *width, hug, grammar);
      if (!wrapped) return std::unexpected(std::move(wrapped.error()));
      // Spacing again what wrapping left unchanged would change nothing: spacing is its
      // own fixed point.
      if (wrapped->text == result) break;
      own = std::move(wrapped->reading);
      if (!own) {
        // The compile checks are left to the proof, as above.
        auto fresh = read_text(wrapped->text, grammar, /*checked=*/false);
        if (!fresh) return std::unexpected(std::move(fresh.error()));
        own = std::move(*fresh);
      }
      result = apply_spacing(wrapped->text, *own);
      known = result == wrapped->text ? &*own : nullptr;
      if (known || !has_long_line(result, *width)) break;
      given = nullptr;
    }
  }
  if (prove) {
    if (auto failure = verify(result, *input, known, grammar)) return std::unexpected(std::move(*failure));
  }
  return result;
}

}  // namespace

std::expected<std::string, FormatError> format_source(std::string_view text, std::optional<std::size_t> width,
                                                      bool hug, Grammar grammar) {
  return run(text, width, hug, grammar, /*prove=*/true);
}

std::expected<std::string, FormatError> format_unproven(std::string_view text, std::optional<std::size_t> width,
                                                        bool hug, Grammar grammar) {
  return run(text, width, hug, grammar, /*prove=*/false);
}

}  // namespace tw::format
