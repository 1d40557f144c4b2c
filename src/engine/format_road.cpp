#include "engine/format_road.h"

#include <utility>

#include "format/format.h"
#include "notebook/notebook.h"
#include "support/json.h"

namespace tw::engine {

std::expected<std::string, FormatFailure> format_road(std::string_view text, std::string_view path,
                                                      std::optional<std::size_t> width, bool hug, bool notebook,
                                                      Grammar grammar) {
  using Kind = format::FormatError::Kind;
  if (!notebook) {
    auto formatted = format::format_source(text, width, hug, grammar);
    if (formatted) return std::move(*formatted);
    auto& e = formatted.error();
    const bool syntax = e.kind == Kind::Syntax;
    return std::unexpected(FormatFailure{std::move(e.message), syntax ? e.line : 0, syntax});
  }
  const notebook::CellFormatter cell = [&](std::string_view source)
      -> std::expected<std::string, notebook::CellFailure> {
    auto formatted = format::format_source(source, width, hug, grammar);
    if (formatted) return std::move(*formatted);
    auto& e = formatted.error();
    return std::unexpected(notebook::CellFailure{
        std::move(e.message), e.kind == Kind::Syntax ? std::optional<std::uint32_t>(e.line) : std::nullopt});
  };
  auto formatted = notebook::format_notebook(text, path, cell);
  if (formatted) return std::move(*formatted);
  return std::unexpected(FormatFailure{std::move(formatted.error()), 0, !json::parse(text).has_value()});
}

}  // namespace tw::engine
