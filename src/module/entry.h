#pragma once
// The module functions, in the order they are added to the module.
#include "module/python.h"

namespace tw::module {

// check_source, check_files, lint_files, format_text, fix_text; terminated by a null entry.
extern PyMethodDef METHODS[];

}  // namespace tw::module
