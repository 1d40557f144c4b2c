#pragma once
// Bracket wrapping, inside the formatter: the line phase (format_wrap_lines.cpp) and the
// statement phase (format_layout.cpp), and the helpers they share. Only line breaks and
// indentation move; the tokens and their order stay.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"
#include "format/token_index.h"
#include "parser/parse.h"

namespace tw::format {

using Lines = std::vector<std::string>;

// The largest character count among `lines` (0 for none).
std::size_t longest(const Lines& lines);

// wrap_source for the driver: `given`, when not null, is the reading of `text`. The
// result comes with the reading of the wrapped text when the wrapper made one.
struct Wrapped {
  std::string text;
  std::optional<Reading> reading;
};
std::expected<Wrapped, FormatError> wrap_read(std::string_view text, const Reading* given, std::size_t width,
                                              bool hug, Grammar grammar);

// One pass of the line phase over `text` (read as `reading`): lines longer than
// `width` broken at commas of continuation lines, from-import names and bracket groups.
std::string wrap_lines_pass(std::string_view text, const Reading& reading, std::size_t width, bool hug,
                            Grammar grammar);

// The statement phase: whole logical lines laid out again by the memoised search.
std::string wrap_statements(std::string_view text, const Reading& reading, std::size_t width, bool hug);

// Whether some line of `text` (ended by "\n", "\r" or "\r\n") has more than `width`
// characters: without one, wrapping leaves the text as it is.
bool has_long_line(std::string_view text, std::size_t width);

// True when some comment of the tokens is a type-ignore comment (such a file is never
// wrapped).
bool has_type_ignore(const std::vector<Tok>& tokens);

}  // namespace tw::format
