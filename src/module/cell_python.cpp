// _cell_python(source): the source of a notebook code cell as plain Python over the
// same lines, with IPython's own lines (magics, shell escapes, help requests) replaced
// by stand-ins, as (text, [numbers of the lines replaced]); None for a cell that a cell
// magic runs. The same reading of IPython lines as the notebook formatter's, so that
// check and lint set aside exactly what the formatter keeps out of its hands.
#include "module/cell_python.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "module/convert.h"
#include "module/guard.h"
#include "notebook/ipython.h"

namespace tw::module {

namespace {

PyObject* cell_python(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const char* keywords[] = {"source", nullptr};
    PyObject* source_obj;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:_cell_python", const_cast<char**>(keywords), &source_obj))
      return nullptr;
    std::string source;
    if (!to_strict_text(source_obj, "_cell_python() argument 'source'", source)) return nullptr;
    std::vector<std::uint32_t> replaced;
    std::optional<std::string> text;
    // One pass over the cell's lines, no recursion: the caller's stack will do, without
    // the lock.
    Py_BEGIN_ALLOW_THREADS text = notebook::python_stand_in(source, replaced);
    Py_END_ALLOW_THREADS
    if (!text) Py_RETURN_NONE;
    Ref lines(PyList_New(static_cast<Py_ssize_t>(replaced.size())));
    if (!lines) return nullptr;
    for (std::size_t i = 0; i < replaced.size(); ++i) {
      PyObject* number = PyLong_FromUnsignedLong(replaced[i]);
      if (!number) return nullptr;
      PyList_SET_ITEM(lines.get(), static_cast<Py_ssize_t>(i), number);
    }
    Ref python(text_to_python(*text));
    if (!python) return nullptr;
    return PyTuple_Pack(2, python.get(), lines.get());
  });
}

}  // namespace

PyMethodDef CELL_METHODS[] = {
    {"_cell_python", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(cell_python)),
     METH_VARARGS | METH_KEYWORDS,
     "_cell_python(source)\n--\n\n"
     "Private to the tidewright package: a notebook code cell as plain Python over\n"
     "the same lines, IPython's own lines replaced by stand-ins, as (text, numbers\n"
     "of the lines replaced); None for a cell that a cell magic runs."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tw::module
