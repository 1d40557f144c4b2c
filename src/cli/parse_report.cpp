#include "cli/parse_report.h"

#include "cli/locations.h"
#include "support/stack.h"
#include "tree/dump.h"

namespace tw::cli {

std::expected<std::string, ParseFailure> parse_text(std::string_view text, Grammar grammar,
                                                    bool locations) {
  std::expected<std::string, ParseFailure> result = std::unexpected(ParseFailure{});
  on_big_stack([&] {
    auto parsed = compile::front_end(text, grammar, compile::Stage::Parse);
    if (!parsed) result = std::unexpected(std::move(parsed.error()));
    else result = locations ? node_locations(*parsed->module) : tree::dump_module(*parsed->module, grammar);
  });
  return result;
}

std::optional<ParseFailure> compile_text(std::string_view text, Grammar grammar) {
  std::optional<ParseFailure> result;
  on_big_stack([&] {
    auto parsed = compile::front_end(text, grammar, compile::Stage::Compile);
    if (!parsed) result = std::move(parsed.error());
  });
  return result;
}

}  // namespace tw::cli
