// _syntax_error(text): CPython's SyntaxError for `text` under the configured grammar,
// as (line, offset, message), or None when the text compiles. Private to the host
// package, which asks it when the running interpreter is of another version than the
// grammar (3.11 runs the 3.12 grammar): that interpreter's compile() would judge
// another language and word its errors another way. Line 0 means that CPython gives
// the error no position (a NUL character). Text nested more deeply than the front end
// follows raises RecursionError: only the running interpreter can answer for it.
#include "module/syntax_error.h"

#include <optional>
#include <string>
#include <utility>

#include "compile/front_end.h"
#include "module/convert.h"
#include "module/guard.h"
#include "module/thread.h"
#include "support/grammar.h"

namespace tw::module {

namespace {

PyObject* syntax_error(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const char* keywords[] = {"text", "grammar", nullptr};
    PyObject *text_obj, *grammar_obj = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$O:_syntax_error", const_cast<char**>(keywords), &text_obj,
                                     &grammar_obj))
      return nullptr;
    std::string text;
    Grammar grammar;
    if (!to_strict_text(text_obj, "_syntax_error() argument 'text'", text) ||
        !to_grammar(grammar_obj, "_syntax_error() argument 'grammar'", grammar))
      return nullptr;
    std::optional<compile::Refusal> refusal;
    if (!run_analysis_thread([&] {
          auto answer = compile::front_end(text, grammar, compile::Stage::Compile);
          if (!answer) refusal = std::move(answer.error());
        }))
      return nullptr;
    if (!refusal) Py_RETURN_NONE;
    if (refusal->declined) {
      PyErr_SetString(PyExc_RecursionError, "too deeply nested for the native front end");
      return nullptr;
    }
    Ref message(text_to_python(refusal->message));
    if (!message) return nullptr;
    return Py_BuildValue("(IIO)", static_cast<unsigned>(refusal->line), static_cast<unsigned>(refusal->offset),
                         message.get());
  });
}

}  // namespace

PyMethodDef PRIVATE_METHODS[] = {
    {"_syntax_error", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(syntax_error)),
     METH_VARARGS | METH_KEYWORDS,
     "_syntax_error(text, *, grammar=None)\n--\n\n"
     "Private to the tidewright package: CPython's (line, offset, message) for\n"
     "`text` under `grammar` (None: PYTHON_GRAMMAR), or None when it compiles."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tw::module
