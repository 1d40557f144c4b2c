#include "support/grammar.h"

namespace tw {

std::atomic<std::uint32_t> CONFIGURED_MINOR{12};

std::optional<Grammar> parse_grammar(std::string_view text) {
  if (text == "3.12") return Grammar::Py312;
  if (text == "3.13") return Grammar::Py313;
  if (text == "3.14") return Grammar::Py314;
  return std::nullopt;
}

}  // namespace tw
