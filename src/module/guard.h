#pragma once
// No C++ exception may cross into CPython: every module function body runs inside
// `guarded`, which turns an escaping exception into a Python exception.
#include <exception>
#include <new>

#include "module/python.h"

namespace tw::module {

template <class F>
PyObject* guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown internal fault");
  }
  return nullptr;
}

}  // namespace tw::module
