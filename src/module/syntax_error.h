#pragma once
// The host package's private entry `_syntax_error`, added to the module after its
// public attributes.
#include "module/python.h"

namespace tw::module {

// _syntax_error; terminated by a null entry.
extern PyMethodDef PRIVATE_METHODS[];

}  // namespace tw::module
