#pragma once
// Columns as CPython computes them for a few tokenizer errors. CPython reads the text
// with every line break turned into one line feed, keeps the lines of one logical line
// that it reached through a continuation or inside a multi-line token in one buffer,
// and converts some byte offsets into characters over that buffer rather than over
// the error's own line. These helpers reproduce that arithmetic on our text.
#include <cstddef>
#include <cstdint>
#include <string_view>

// UTF-8 helpers, named without qualification in the tokenizer.
namespace tw::text {}
namespace tw::lexer {
using namespace tw::text;
}  // namespace tw::lexer

namespace tw::lexer {

// Bytes of text[from, to) once every CRLF is read as one byte.
std::size_t read_length(std::string_view text, std::size_t from, std::size_t to);

// Characters in the first `bytes` bytes (as read: CRLF is one byte) of text from
// `from`; a character cut by the limit does not count. Past the end of the text the
// read continues with one virtual line feed, as CPython ends its last line.
std::uint32_t read_prefix_chars(std::string_view text, std::size_t from, std::size_t bytes);

}  // namespace tw::lexer
