#include "module/fix.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/fix.h"
#include "engine/lint.h"
#include "module/batch.h"
#include "module/convert.h"
#include "module/guard.h"
#include "module/thread.h"

namespace tw::module {

namespace {

// [(code, line, column, message), ...]
PyObject* notes_to_python(const std::vector<engine::FixNote>& notes) {
  Ref list(PyList_New(static_cast<Py_ssize_t>(notes.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const engine::FixNote& n = notes[i];
    Ref code(text_to_python(n.code)), message(text_to_python(n.message));
    if (!code || !message) return nullptr;
    PyObject* item = Py_BuildValue("(OnnO)", code.get(), static_cast<Py_ssize_t>(n.line),
                                   static_cast<Py_ssize_t>(n.column), message.get());
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

}  // namespace

PyObject* fix_text(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const char* keywords[] = {"text", "path", "select", "ignore", "unsafe", "fixable", "unfixable",
                                     "grammar", nullptr};
    PyObject *text_obj, *path_obj, *select_obj, *ignore_obj, *unsafe_obj = Py_False, *fixable_obj = Py_None,
                                                              *unfixable_obj = Py_None, *grammar_obj = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOO|$OOOO:fix_text", const_cast<char**>(keywords), &text_obj,
                                     &path_obj, &select_obj, &ignore_obj, &unsafe_obj, &fixable_obj, &unfixable_obj,
                                     &grammar_obj))
      return nullptr;
    Grammar grammar;
    std::string text, path;
    std::vector<std::string> select, ignore;
    engine::FixOptions options;
    if (!to_strict_text(text_obj, argument("fix_text", "text"), text) ||
        !to_text(path_obj, argument("fix_text", "path"), path) ||
        !to_text_list(select_obj, argument("fix_text", "select"), select) ||
        !to_text_list(ignore_obj, argument("fix_text", "ignore"), ignore) ||
        !to_bool(unsafe_obj, argument("fix_text", "unsafe"), options.unsafe) ||
        (fixable_obj != Py_None && !to_text_list(fixable_obj, argument("fix_text", "fixable"), options.fixable)) ||
        (unfixable_obj != Py_None &&
         !to_text_list(unfixable_obj, argument("fix_text", "unfixable"), options.unfixable)) ||
        !to_grammar(grammar_obj, argument("fix_text", "grammar"), grammar))
      return nullptr;
    if (fixable_obj == Py_None) options.fixable = {""};  // every fixable code
    const tw::Settings settings = engine::lint_settings(std::move(select), std::move(ignore));
    std::optional<engine::FixOutcome> outcome;
    if (!run_analysis_thread([&] { outcome = engine::fix_source(path, text, settings, options, grammar); }))
      return nullptr;
    if (!outcome) Py_RETURN_NONE;
    Ref fixed_text(text_to_python(outcome->text));
    Ref fixed(notes_to_python(outcome->fixed));
    Ref refused(notes_to_python(outcome->refused));
    if (!fixed_text || !fixed || !refused) return nullptr;
    return PyTuple_Pack(3, fixed_text.get(), fixed.get(), refused.get());
  });
}

}  // namespace tw::module
