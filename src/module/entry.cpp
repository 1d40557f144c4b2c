// The four module functions: argument conversion (all of it before any work), the
// analysis thread, and the conversion of the result.
#include "module/entry.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/analysis.h"
#include "module/convert.h"
#include "module/finish.h"
#include "module/guard.h"
#include "module/thread.h"

namespace tw::module {

namespace {

std::string argument(const char* function, const char* name) {
  return std::string(function) + "() argument '" + name + "'";
}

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

PyObject* check_files(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const char* keywords[] = {"paths", "settings", "jobs", nullptr};
    PyObject *paths_obj, *settings_obj, *jobs_obj = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|O:check_files", const_cast<char**>(keywords), &paths_obj,
                                     &settings_obj, &jobs_obj))
      return nullptr;
    std::vector<std::string> paths;
    std::uint64_t jobs = 0;
    tw::Settings settings;
    if (!to_text_list(paths_obj, argument("check_files", "paths"), paths) ||
        (jobs_obj && !to_u64(jobs_obj, argument("check_files", "jobs"), jobs)) ||
        !read_settings(settings_obj, settings))
      return nullptr;
    return not_built("check_files (the batch driver)");
  });
}

bool to_snapshots(PyObject* obj, std::vector<std::pair<std::string, std::string>>& out) {
  const std::string what = argument("lint_files", "snapshots");
  if (PyUnicode_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be a sequence of (str, bytes) tuples, not a str", what.c_str());
    return false;
  }
  if (!PySequence_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be a sequence of (str, bytes) tuples, not %s", what.c_str(),
                 type_name(obj).c_str());
    return false;
  }
  Py_ssize_t n = PySequence_Size(obj);
  if (n < 0) return false;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    Ref item(PySequence_GetItem(obj, i));
    if (!item) return false;
    std::string item_what = what + "[" + std::to_string(i) + "]";
    if (!PyTuple_Check(item.get()) || PyTuple_GET_SIZE(item.get()) != 2) {
      PyErr_Format(PyExc_TypeError, "%s must be a (str, bytes) tuple, not %s", item_what.c_str(),
                   type_name(item.get()).c_str());
      return false;
    }
    std::string path;
    std::string_view contents;
    if (!to_text(PyTuple_GET_ITEM(item.get(), 0), item_what + " path", path) ||
        !to_bytes_view(PyTuple_GET_ITEM(item.get(), 1), item_what + " contents", contents))
      return false;
    // Copied: the objects are not guaranteed to outlive the released lock.
    out.emplace_back(std::move(path), std::string(contents));
  }
  return true;
}

PyObject* lint_files(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const char* keywords[] = {"snapshots", "select", "ignore", "jobs", nullptr};
    PyObject *snapshots_obj, *select_obj, *ignore_obj, *jobs_obj = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|O:lint_files", const_cast<char**>(keywords), &snapshots_obj,
                                     &select_obj, &ignore_obj, &jobs_obj))
      return nullptr;
    std::vector<std::pair<std::string, std::string>> snapshots;
    std::vector<std::string> select, ignore;
    std::uint64_t jobs = 0;
    if (!to_snapshots(snapshots_obj, snapshots) ||
        !to_text_list(select_obj, argument("lint_files", "select"), select) ||
        !to_text_list(ignore_obj, argument("lint_files", "ignore"), ignore) ||
        (jobs_obj && !to_u64(jobs_obj, argument("lint_files", "jobs"), jobs)))
      return nullptr;
    return not_built("lint_files (the lint driver)");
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
    return not_built("format_text (the formatter)");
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
