#pragma once
// The rule registry's module functions: rules, rule_defaults; terminated by a null entry.
#include "module/python.h"

namespace tw::module {

extern PyMethodDef REGISTRY_METHODS[];

}  // namespace tw::module
