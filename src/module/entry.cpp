// The four module functions: argument conversion (all of it before any work), the
// analysis thread, and the conversion of the result.
#include "module/entry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/analysis.h"
#include "engine/format_road.h"
#include "module/batch.h"
#include "module/convert.h"
#include "module/finish.h"
#include "module/fix.h"
#include "module/guard.h"
#include "module/thread.h"

namespace tw::module {

namespace {

PyObject* check_source(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const char* keywords[] = {"path", "raw", "settings", "grammar", nullptr};
    PyObject *path_obj, *raw_obj, *settings_obj, *grammar_obj = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|$O:check_source", const_cast<char**>(keywords), &path_obj,
                                     &raw_obj, &settings_obj, &grammar_obj))
      return nullptr;
    Grammar grammar;
    std::string path;
    std::string_view raw;  // borrows the bytes object, which `args` keeps alive
    tw::Settings settings;
    if (!to_text(path_obj, argument("check_source", "path"), path) ||
        !to_bytes_view(raw_obj, argument("check_source", "raw"), raw) || !read_settings(settings_obj, settings) ||
        !to_grammar(grammar_obj, argument("check_source", "grammar"), grammar))
      return nullptr;

    tw::Analysis analysis;
    if (!run_analysis_thread([&] { analysis = engine::analyze(path, raw, settings, grammar); })) return nullptr;
    return finish(path, raw, std::move(analysis), settings);
  });
}

PyObject* format_text(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const char* keywords[] = {"text", "path", "width", "hug", "notebook", "grammar", nullptr};
    PyObject *text_obj, *path_obj, *width_obj = Py_None, *hug_obj = Py_False, *notebook_obj = Py_False,
                                   *grammar_obj = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OOO$O:format_text", const_cast<char**>(keywords), &text_obj,
                                     &path_obj, &width_obj, &hug_obj, &notebook_obj, &grammar_obj))
      return nullptr;
    Grammar grammar;
    std::string text, path;
    std::uint64_t width = 0;
    bool hug = false, notebook = false;
    if (!to_strict_text(text_obj, argument("format_text", "text"), text) ||
        !to_text(path_obj, argument("format_text", "path"), path) ||
        (width_obj != Py_None && !to_u64(width_obj, argument("format_text", "width"), width)) ||
        !to_bool(hug_obj, argument("format_text", "hug"), hug) ||
        !to_bool(notebook_obj, argument("format_text", "notebook"), notebook) ||
        !to_grammar(grammar_obj, argument("format_text", "grammar"), grammar))
      return nullptr;
    std::optional<std::string> formatted;
    const std::optional<std::size_t> wanted = width_obj == Py_None ? std::nullopt : std::optional<std::size_t>(width);
    if (!run_analysis_thread([&] {
          auto result = engine::format_road(text, path, wanted, hug, notebook, grammar);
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

#define GRAMMAR_DOC "`grammar`: the grammar read, \"3.12\", \"3.13\" or \"3.14\" (None: PYTHON_GRAMMAR)."

// Each docstring begins with the text signature, "--" and a blank line, so that
// inspect.signature() reads the parameters from __text_signature__.
PyMethodDef METHODS[] = {
    {"check_source", as_cfunction<check_source>(), METH_VARARGS | METH_KEYWORDS,
     "check_source(path, raw, settings, *, grammar=None)\n--\n\n"
     "Check one file's bytes; `settings` is a tidewright.models.Settings.\n"
     "None means: check this file with the Python engine (see `finish`).\n"
     GRAMMAR_DOC},
    {"check_files", as_cfunction<check_files>(), METH_VARARGS | METH_KEYWORDS,
     "check_files(paths, settings, jobs=0, *, grammar=None)\n--\n\n"
     "Read and check many files in parallel (`jobs` threads, 0 = one per\n"
     "core); an unreadable file raises OSError.\n"
     GRAMMAR_DOC},
    {"lint_files", as_cfunction<lint_files>(), METH_VARARGS | METH_KEYWORDS,
     "lint_files(snapshots, select, ignore, jobs=0, *, grammar=None)\n--\n\n"
     "Lint (path, bytes) snapshots in parallel (`jobs` threads, 0 = one per\n"
     "core). A file that does not compile gives None, so the caller can take\n"
     "CPython's exact refusal from the Python engine.\n"
     GRAMMAR_DOC},
    {"format_text", as_cfunction<format_text>(), METH_VARARGS | METH_KEYWORDS,
     "format_text(text, path, width=None, hug=False, notebook=False, *, grammar=None)\n--\n\n"
     "Format decoded source (or notebook JSON when `notebook`), or None when\n"
     "it cannot be formatted (the caller then reports the Python engine's\n"
     "exact refusal).\n"
     GRAMMAR_DOC},
    {"fix_text", as_cfunction<fix_text>(), METH_VARARGS | METH_KEYWORDS,
     "fix_text(text, path, select, ignore, *, unsafe=False, fixable=None, unfixable=None, grammar=None)\n--\n\n"
     "Fix the findings of decoded source that have a proven fix: (text, fixed,\n"
     "refused), each fix as (code, line, column, message); None when the text\n"
     "does not compile. `fixable`/`unfixable`: code prefixes (None: all, none);\n"
     "unsafe fixes only when `unsafe`.\n"
     GRAMMAR_DOC},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tw::module
