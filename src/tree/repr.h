#pragma once
// Python's repr of the values a tree holds: strings (quote choice, escapes, and which
// characters count as printable in the grammar's Unicode version), bytes, identifiers
// and constants. Everything appends to one growing output text.
#include <string>
#include <string_view>

#include "support/grammar.h"
#include "tree/node.h"

namespace tw::tree {

// repr() of a str given as code points (lone surrogates included).
void write_str_repr(std::string& out, std::u32string_view text, Grammar grammar);

// repr() of a bytes value.
void write_bytes_repr(std::string& out, std::string_view bytes);

// repr() of an identifier given as UTF-8; printable ASCII is copied without decoding.
void write_ident(std::string& out, std::string_view ident, Grammar grammar);

// repr() of a constant's value: None, True, False, Ellipsis, strings, bytes, integers,
// floats (float_repr) and imaginary numbers ("1j", "2.5j", "infj").
void write_constant(std::string& out, const Constant& value, Grammar grammar);

// False for the characters that Python's str.isprintable() rejects in the grammar's
// Unicode version (categories Cc, Cf, Cs, Co, Cn, Zl, Zp, Zs except the space).
bool is_printable(char32_t c, Grammar grammar);

}  // namespace tw::tree
