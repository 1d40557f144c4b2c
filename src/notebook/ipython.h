#pragma once
// One code cell as IPython runs it. IPython takes some lines as its own before Python
// sees the cell: line magics (%time f()), shell escapes (!ls), assignments from either
// (files = !ls), help requests (obj? or ??obj) and the autocall escapes (/f a, ,f a b,
// ;f a). Such lines are set aside (each replaced by a placeholder statement that takes
// as many lines), the rest of the cell is formatted and proven as plain Python, and the
// lines are put back byte for byte. A cell that starts with a cell magic (%%bash, ...)
// belongs to that magic and is left as it is.
//
// Notebook editors write cells without a final line break while the formatter ends its
// text with one, so the formatted cell takes back the input's final line break state.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notebook/notebook.h"

namespace tw::notebook {

// The formatted cell, nullopt when it stays as it is, or the failure.
std::expected<std::optional<std::string>, CellFailure> format_cell_source(std::string_view source,
                                                                          const CellFormatter& format_cell);

// Gives the formatted text of a cell the source's final line break state.
void match_final_line_break(std::string_view source, std::string& formatted);

// Whether a cell is run by a cell magic (its first non-blank line starts with %%).
bool is_cell_magic(std::string_view source);

// For each physical line of `source`, whether IPython takes it as its own (see above).
std::vector<bool> ipython_lines(std::string_view source);

// The cell as plain Python for analysis, over the same lines: each IPython line becomes
// a stand-in with its indentation, `target = ...` for an assignment from a magic or a
// shell escape (so the target stays bound) and `pass` for any other, and the lines that
// continue it with a backslash stay empty. The 1-based numbers of the lines replaced go
// to `replaced`. nullopt for a cell that a cell magic runs (it is no Python).
std::optional<std::string> python_stand_in(std::string_view source, std::vector<std::uint32_t>& replaced);

}  // namespace tw::notebook
