#pragma once
// Turns one file's Analysis into the value handed back to Python.
#include <string_view>

#include "module/python.h"
#include "support/findings.h"
#include "support/settings.h"

namespace tw::module {

// With the interpreter lock held. Rows -> a new list of 6-tuples (the host is not
// consulted). Refused -> the host's tidewright.validation.compile_error_tuple(text,
// path) decides: None gives None; a (line, column, message) tuple gives the single
// TW001 row, which selection and suppression never remove. Exceptions of the host
// pass through unchanged; a malformed answer raises TypeError or OverflowError.
// Returns a new reference, or nullptr with a Python exception set.
PyObject* finish(std::string_view path, std::string_view raw, tw::Analysis&& analysis,
                 const tw::Settings& settings);

}  // namespace tw::module
