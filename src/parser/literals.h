#pragma once
// Values of literals, exactly as CPython computes them: number literals of any size,
// string and bytes bodies with every escape (\N{...} per grammar), and the newline
// normalisation of literal bodies. Error results are CPython's message texts; the
// caller raises them as the syntax error of the literal's token.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "parser/names.h"
#include "support/grammar.h"
#include "tree/arena.h"
#include "tree/node.h"

namespace tw::parser {

// The value of one number token (its exact source text): Int, Float or Complex.
// Big integers keep their decimal digits in `arena`. Error: "invalid float literal {}".
std::expected<Constant, std::string> number(std::string_view text, Arena& arena);

// An integer written in base 2, 8 or 16, in decimal (base-10^9 limbs inside). A
// character that is not a digit of the base counts as 0.
std::string based_to_decimal(std::string_view digits, int base);

// CR LF and lone CR become LF. Returns `text` itself when it holds no CR, otherwise a
// view of `storage` holding the normalised text.
std::string_view normalize_newlines(std::string_view text, std::string& storage);

// Decodes the body of one str literal part (between the quotes) and appends its code
// points to `out`. Returns the error text, or nothing on success.
std::optional<std::string> decode_str_append(std::u32string& out, std::string_view body, bool raw, Grammar grammar);
std::expected<std::u32string, std::string> decode_str_version(std::string_view body, bool raw, Grammar grammar);

// Decodes the body of one bytes literal part (pure ASCII, checked by the caller).
std::expected<std::string, std::string> decode_bytes(std::string_view body, bool raw);

}  // namespace tw::parser
