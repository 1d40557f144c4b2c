#include "lexer/prefixes.h"

namespace tw::lexer {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Bit per prefix letter; 0 for a character that is not one.
unsigned letter_bit(char c) {
  switch (lower(c)) {
    case 'b': return 1;
    case 'f': return 2;
    case 'r': return 4;
    case 't': return 8;
    case 'u': return 16;
    default: return 0;
  }
}

// Letters of `word` as bits, or nothing when a character is not a prefix letter or
// repeats.
std::optional<unsigned> letter_set(std::string_view word) {
  unsigned set = 0;
  for (char c : word) {
    unsigned bit = letter_bit(c);
    if (bit == 0 || (set & bit)) return std::nullopt;
    set |= bit;
  }
  return set;
}

}  // namespace

std::optional<Prefix> string_prefix(std::string_view word, Grammar grammar) {
  if (word.empty()) return std::nullopt;
  if (grammar == Grammar::Py314) {
    auto set = letter_set(word);
    if (!set) return std::nullopt;
    LiteralKind kind = (*set & 8) ? LiteralKind::TString : (*set & 2) ? LiteralKind::FString
                                                                       : LiteralKind::Plain;
    return Prefix{kind, (*set & 4) != 0};
  }
  if (word.size() > 2) return std::nullopt;
  auto set = letter_set(word);
  if (!set) return std::nullopt;
  switch (*set) {
    case 1: case 16: return Prefix{LiteralKind::Plain, false};     // b, u
    case 4: return Prefix{LiteralKind::Plain, true};               // r
    case 2: return Prefix{LiteralKind::FString, false};            // f
    case 1 | 4: return Prefix{LiteralKind::Plain, true};           // br, rb
    case 2 | 4: return Prefix{LiteralKind::FString, true};         // fr, rf
    default: return std::nullopt;                                  // t, ub, ur, bf, ...
  }
}

std::optional<std::pair<char, char>> incompatible_prefixes(std::string_view word) {
  static constexpr std::pair<char, char> PAIRS[] = {{'u', 'b'}, {'u', 'r'}, {'u', 'f'}, {'u', 't'},
                                                    {'b', 'f'}, {'b', 't'}, {'f', 't'}};
  unsigned set = 0;
  for (char c : word) set |= letter_bit(c);
  for (auto pair : PAIRS)
    if ((set & letter_bit(pair.first)) && (set & letter_bit(pair.second))) return pair;
  return std::nullopt;
}

}  // namespace tw::lexer
