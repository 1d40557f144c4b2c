#include "module/finish.h"

#include <cstdint>
#include <string>
#include <variant>

#include "module/convert.h"
#include "text/source.h"

namespace tw::module {

namespace {

// The host's answer for a file that does not compile: None, or (line, column, message).
PyObject* ask_host(std::string_view path, std::string_view raw) {
  std::string_view text = text::decode_source(raw).value_or(std::string_view{});
  Ref module(PyImport_ImportModule("tidewright.validation"));
  if (!module) return nullptr;
  Ref function(PyObject_GetAttrString(module.get(), "compile_error_tuple"));
  if (!function) return nullptr;
  Ref text_obj(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
  if (!text_obj) return nullptr;
  Ref path_obj(text_to_python(path));
  if (!path_obj) return nullptr;
  return PyObject_CallFunctionObjArgs(function.get(), text_obj.get(), path_obj.get(), nullptr);
}

}  // namespace

PyObject* finish(std::string_view path, std::string_view raw, tw::Analysis&& analysis,
                 const tw::Settings& /*settings*/) {
  if (auto* rows = std::get_if<tw::Rows>(&analysis)) return rows_to_python(*rows);

  // Refused: the engine's own message and position are discarded; the wording of a
  // compile error always comes from the host.
  Ref answer(ask_host(path, raw));
  if (!answer) return nullptr;
  if (answer.get() == Py_None) return answer.release();
  if (!PyTuple_Check(answer.get())) {
    PyErr_Format(PyExc_TypeError,
                 "compile_error_tuple must return None or a tuple (line, column, message), not %s",
                 type_name(answer.get()).c_str());
    return nullptr;
  }
  Py_ssize_t length = PyTuple_GET_SIZE(answer.get());
  if (length != 3) {
    PyErr_Format(PyExc_TypeError, "expected tuple of length 3, but got tuple of length %zd", length);
    return nullptr;
  }
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::string message;
  if (!to_u64(PyTuple_GET_ITEM(answer.get(), 0), "compile_error_tuple()[0] (line)", line) ||
      !to_u64(PyTuple_GET_ITEM(answer.get(), 1), "compile_error_tuple()[1] (column)", column) ||
      !to_text(PyTuple_GET_ITEM(answer.get(), 2), "compile_error_tuple()[2] (message)", message))
    return nullptr;
  tw::Rows rows{tw::row(path, line, column, "TW001", std::move(message))};
  return rows_to_python(rows);
}

}  // namespace tw::module
