#pragma once
// The host package's private entry `_cell_python`: a notebook code cell as plain Python
// for check and lint, added to the module after its public attributes.
#include "module/python.h"

namespace tw::module {

// _cell_python; terminated by a null entry.
extern PyMethodDef CELL_METHODS[];

}  // namespace tw::module
