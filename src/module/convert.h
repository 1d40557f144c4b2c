#pragma once
// Conversions between Python objects and the engine's plain values. Every function
// that returns bool returns false with a Python exception set on failure.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "module/python.h"
#include "support/findings.h"
#include "support/grammar.h"
#include "support/settings.h"

namespace tw::module {

// `obj` must be a str; its UTF-8 bytes go to `out`. Lone surrogates (file names
// decoded with surrogateescape) pass through, so a path comes back unchanged.
// `what` names the value in the TypeError, e.g. "check_source() argument 'path'".
bool to_text(PyObject* obj, const std::string& what, std::string& out);
// The same for text that the engine must read as source: lone surrogates raise
// UnicodeEncodeError.
bool to_strict_text(PyObject* obj, const std::string& what, std::string& out);

// `obj` must be bytes (or a subclass); the view borrows the object's buffer, which
// stays valid and unchanged while the caller holds a reference to the object.
bool to_bytes_view(PyObject* obj, const std::string& what, std::string_view& out);

// A non-negative int fitting 64 bits: TypeError for another type, OverflowError for
// a negative or too large value.
bool to_u64(PyObject* obj, const std::string& what, std::uint64_t& out);

// True or False exactly.
bool to_bool(PyObject* obj, const std::string& what, bool& out);

// None (the grammar of PYTHON_GRAMMAR, from the host interpreter) or "3.12", "3.13",
// "3.14": the grammar the front end reads with; ValueError for another str.
bool to_grammar(PyObject* obj, const std::string& what, Grammar& out);

// A sequence of str; a str itself is refused (it is never a sequence of codes).
// PySequence_Size, or -1 with OverflowError when the sequence claims more than `most`
// items (a length is never trusted for an allocation).
Py_ssize_t sequence_length(PyObject* obj, const std::string& what, std::size_t most);

bool to_text_list(PyObject* obj, const std::string& what, std::vector<std::string>& out);

// Reads the host's settings object attribute by attribute: profile, line_length,
// function_preferred_lines, function_max_lines, main_max_lines, select, ignore,
// stopping at the first failure (AttributeError passes through unchanged).
bool read_settings(PyObject* obj, tw::Settings& out);

// A str from UTF-8 produced by to_text (lone surrogates restored).
PyObject* text_to_python(std::string_view text);

// A new list of new 6-tuples (path, line, column, code, severity, message).
PyObject* rows_to_python(const tw::Rows& rows);

// The Python type name of `obj`, for messages.
std::string type_name(PyObject* obj);

}  // namespace tw::module
