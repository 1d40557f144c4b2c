#pragma once
// The batch entries check_files and lint_files: arguments converted and files read
// with the interpreter lock held, the work on a worker pool without it, the results
// converted in input order.
#include <string>

#include "module/python.h"

namespace tw::module {

// "check_source() argument 'path'" and the like, for conversion messages.
std::string argument(const char* function, const char* name);

PyObject* check_files(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* lint_files(PyObject* self, PyObject* args, PyObject* kwargs);

}  // namespace tw::module
