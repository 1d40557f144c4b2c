#pragma once
// The grammar the front end follows. Every tokenizer, parser and compile-check entry
// takes a Grammar explicitly (twc chooses it per run); the extension module derives
// it from CONFIGURED_MINOR, written once at import from the host interpreter.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tw {

enum class Grammar : std::uint8_t { Py312 = 0, Py313 = 1, Py314 = 2 };

// Grammar index 0, 1 or 2, for per-grammar tables.
constexpr int grammar_index(Grammar g) { return static_cast<int>(g); }

// Below 13 the 3.12 grammar, 13 the 3.13 grammar, above 13 the 3.14 grammar.
constexpr Grammar grammar_for_minor(std::uint32_t minor) {
  return minor < 13 ? Grammar::Py312 : minor == 13 ? Grammar::Py313 : Grammar::Py314;
}

constexpr std::uint32_t grammar_minor(Grammar g) { return 12 + static_cast<std::uint32_t>(g); }

// "3.12", "3.13", "3.14" -> grammar; anything else -> nullopt.
std::optional<Grammar> parse_grammar(std::string_view text);

// The grammar minor version (12, 13 or 14); 12 until the module is initialised.
extern std::atomic<std::uint32_t> CONFIGURED_MINOR;

inline Grammar configured_grammar() {
  return grammar_for_minor(CONFIGURED_MINOR.load(std::memory_order_relaxed));
}

}  // namespace tw
