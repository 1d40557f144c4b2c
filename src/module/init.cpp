// Module initialisation: the grammar follows the importing interpreter's minor
// version (below 13 -> 3.12, 13 -> 3.13, above -> 3.14), fixed for the process.
#include <cstdint>
#include <string>

#include "module/cell_python.h"
#include "module/entry.h"
#include "module/guard.h"
#include "module/python.h"
#include "module/registry.h"
#include "module/syntax_error.h"
#include "support/grammar.h"

namespace tw::module {

namespace {

PyModuleDef MODULE_DEF = {
    PyModuleDef_HEAD_INIT,
    "tidewright_core",
    "Native core of the tidewright code-quality tool.",
    -1,
    nullptr,  // the functions are added after PYTHON_GRAMMAR, in their fixed order
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// sys.version_info.minor as an unsigned 32-bit value.
bool host_minor(std::uint32_t& out) {
  Ref sys(PyImport_ImportModule("sys"));
  if (!sys) return false;
  Ref version_info(PyObject_GetAttrString(sys.get(), "version_info"));
  if (!version_info) return false;
  Ref minor(PyObject_GetAttrString(version_info.get(), "minor"));
  if (!minor) return false;
  if (!PyLong_Check(minor.get())) {
    PyErr_Format(PyExc_TypeError, "sys.version_info.minor must be int, not %s", Py_TYPE(minor.get())->tp_name);
    return false;
  }
  int overflow = 0;
  long long value = PyLong_AsLongLongAndOverflow(minor.get(), &overflow);
  if (value == -1 && PyErr_Occurred()) return false;
  if (overflow < 0 || (overflow == 0 && value < 0)) {
    PyErr_SetString(PyExc_OverflowError, "number too small to fit in target type");
    return false;
  }
  if (overflow > 0 || value > 0xFFFFFFFFLL) {
    PyErr_SetString(PyExc_OverflowError, "number too large to fit in target type");
    return false;
  }
  out = static_cast<std::uint32_t>(value);
  return true;
}

PyObject* create_module() {
  std::uint32_t minor = 0;
  if (!host_minor(minor)) return nullptr;
  std::uint32_t clamped = grammar_minor(grammar_for_minor(minor));
  CONFIGURED_MINOR.store(clamped, std::memory_order_relaxed);

  Ref module(PyModule_Create(&MODULE_DEF));
  if (!module) return nullptr;
  std::string grammar = "3." + std::to_string(clamped);
  if (PyModule_AddStringConstant(module.get(), "PYTHON_GRAMMAR", grammar.c_str()) < 0) return nullptr;
  if (PyModule_AddFunctions(module.get(), METHODS) < 0) return nullptr;
  if (PyModule_AddStringConstant(module.get(), "__version__", "0.5.0") < 0) return nullptr;
  if (PyModule_AddIntConstant(module.get(), "RULE_CONTRACT_VERSION", 5) < 0) return nullptr;
  if (PyModule_AddFunctions(module.get(), REGISTRY_METHODS) < 0) return nullptr;
  // After the public attributes, whose order is fixed: the host package's private entry.
  if (PyModule_AddFunctions(module.get(), PRIVATE_METHODS) < 0) return nullptr;
  if (PyModule_AddFunctions(module.get(), CELL_METHODS) < 0) return nullptr;
  return module.release();
}

}  // namespace

}  // namespace tw::module

PyMODINIT_FUNC PyInit_tidewright_core() {
  return tw::module::guarded([] { return tw::module::create_module(); });
}
