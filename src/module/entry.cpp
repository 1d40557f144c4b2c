// The four module functions: argument conversion (all of it before any work), the
// analysis thread, and the conversion of the result.
#include "module/entry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/analysis.h"
#include "format/format.h"
#include "module/batch.h"
#include "module/convert.h"
#include "module/finish.h"
#include "module/guard.h"
#include "module/thread.h"

namespace tw::module {

namespace {

PyObject* not_built(const char* what) {
  PyErr_Format(PyExc_NotImplementedError, "%s is not available in this build of tidewright_core yet", what);
  return nullptr;
}

PyObject* check_source(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const char* keywords[] = {"path", "raw", "settings", nullptr};
    PyObject *path_obj, *raw_obj, *settings_obj;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO:check_source", const_cast<char**>(keywords), &path_obj,
                                     &raw_obj, &settings_obj))
      return nullptr;
    std::string path;
    std::string_view raw;  // borrows the bytes object, which `args` keeps alive
    tw::Settings settings;
    if (!to_text(path_obj, argument("check_source", "path"), path) ||
        !to_bytes_view(raw_obj, argument("check_source", "raw"), raw) || !read_settings(settings_obj, settings))
      return nullptr;

    tw::Analysis analysis;
    if (!run_analysis_thread([&] { analysis = engine::analyze(path, raw, settings, configured_grammar()); })) return nullptr;
    return finish(path, raw, std::move(analysis), settings);
  });
}

PyObject* format_text(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const char* keywords[] = {"text", "path", "width", "hug", "notebook", nullptr};
    PyObject *text_obj, *path_obj, *width_obj = Py_None, *hug_obj = Py_False, *notebook_obj = Py_False;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OOO:format_text", const_cast<char**>(keywords), &text_obj,
                                     &path_obj, &width_obj, &hug_obj, &notebook_obj))
      return nullptr;
    std::string text, path;
    std::uint64_t width = 0;
    bool hug = false, notebook = false;
    if (!to_strict_text(text_obj, argument("format_text", "text"), text) ||
        !to_text(path_obj, argument("format_text", "path"), path) ||
        (width_obj != Py_None && !to_u64(width_obj, argument("format_text", "width"), width)) ||
        !to_bool(hug_obj, argument("format_text", "hug"), hug) ||
        !to_bool(notebook_obj, argument("format_text", "notebook"), notebook))
      return nullptr;
    if (notebook) return not_built("format_text for notebooks");
    std::optional<std::string> formatted;
    const std::optional<std::size_t> wanted = width_obj == Py_None ? std::nullopt : std::optional<std::size_t>(width);
    if (!run_analysis_thread([&] {
          auto result = format::format_source(text, wanted, hug, configured_grammar());
          if (result) formatted = std::move(*result);
        }))
      return nullptr;
    if (!formatted) Py_RETURN_NONE;
    return PyUnicode_FromStringAndSize(formatted->data(), static_cast<Py_ssize_t>(formatted->size()));
  });
}

template <PyObject* (*F)(PyObject*, PyObject*, PyObject*)>
PyCFunction as_cfunction() {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(F));
}

}  // namespace

// Each docstring begins with the text signature, "--" and a blank line, so that
// inspect.signature() reads the parameters from __text_signature__.
PyMethodDef METHODS[] = {
    {"check_source", as_cfunction<check_source>(), METH_VARARGS | METH_KEYWORDS,
     "check_source(path, raw, settings)\n--\n\n"
     "Check one file's bytes; `settings` is a tidewright.models.Settings.\n"
     "None means: check this file with the Python engine (see `finish`)."},
    {"check_files", as_cfunction<check_files>(), METH_VARARGS | METH_KEYWORDS,
     "check_files(paths, settings, jobs=0)\n--\n\n"
     "Read and check many files in parallel (`jobs` threads, 0 = one per\n"
     "core); an unreadable file raises OSError."},
    {"lint_files", as_cfunction<lint_files>(), METH_VARARGS | METH_KEYWORDS,
     "lint_files(snapshots, select, ignore, jobs=0)\n--\n\n"
     "Lint (path, bytes) snapshots in parallel (`jobs` threads, 0 = one per\n"
     "core). A file that does not compile gives None, so the caller can take\n"
     "CPython's exact refusal from the Python engine."},
    {"format_text", as_cfunction<format_text>(), METH_VARARGS | METH_KEYWORDS,
     "format_text(text, path, width=None, hug=False, notebook=False)\n--\n\n"
     "Format decoded source (or notebook JSON when `notebook`), or None when\n"
     "it cannot be formatted (the caller then reports the Python engine's\n"
     "exact refusal)."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tw::module
