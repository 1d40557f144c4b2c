#pragma once
// The fix entry: one file's text through the fixer, with the fixes made and refused.
#include "module/python.h"

namespace tw::module {

PyObject* fix_text(PyObject* self, PyObject* args, PyObject* kwargs);

}  // namespace tw::module
