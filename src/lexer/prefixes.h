#pragma once
// String prefixes: which words written right before a quote open a literal, and of
// what kind. 3.12 and 3.13 know b, u, r, f and the pairs br/rb and fr/rf; 3.14 takes
// any set of distinct letters from b, f, r, t, u and refuses incompatible pairs.
#include <optional>
#include <string_view>
#include <utility>

#include "support/grammar.h"

namespace tw::lexer {

enum class LiteralKind : unsigned char { Plain = 0, FString = 1, TString = 2 };

struct Prefix {
  LiteralKind kind = LiteralKind::Plain;
  bool raw = false;
};

// The prefix `word` stands for, or nothing when it is an ordinary name. Under 3.14 a
// word made of distinct prefix letters is always a prefix, even an incompatible one
// (see incompatible_prefixes).
std::optional<Prefix> string_prefix(std::string_view word, Grammar grammar);

// For a 3.14 prefix: the first incompatible pair of its letters, in the order u-b, u-r,
// u-f, u-t, b-f, b-t, f-t (lower case), or nothing.
std::optional<std::pair<char, char>> incompatible_prefixes(std::string_view word);

}  // namespace tw::lexer
