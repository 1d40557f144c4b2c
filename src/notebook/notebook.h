#pragma once
// Jupyter notebooks (nbformat 4 JSON): the document is read strictly, its shape checked,
// the source of every Python code cell handed to a cell formatter, and each changed
// source written back in place of its old JSON value; every other byte of the document
// stays as it was. The formatter comes in as a callback, so this library knows nothing
// of how Python is formatted (the engine joins the two).
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw::notebook {

// Why a cell could not be formatted: a plain message, or a syntax error with its
// 1-based line in the cell.
struct CellFailure {
  std::string message;
  std::optional<std::uint32_t> line;
};

// Python source text in, formatted text (or the failure) out.
using CellFormatter = std::function<std::expected<std::string, CellFailure>(std::string_view source)>;

// The notebook `text` with every code cell formatted, or why it cannot be. `path` names
// the notebook in messages ("{path}#cell={n}").
std::expected<std::string, std::string> format_notebook(std::string_view text, std::string_view path,
                                                        const CellFormatter& format_cell);

}  // namespace tw::notebook
