#include "module/convert.h"

#include <optional>

namespace tw::module {

std::string type_name(PyObject* obj) { return Py_TYPE(obj)->tp_name; }

namespace {

bool encode(PyObject* obj, const std::string& what, const char* errors, std::string& out) {
  if (!PyUnicode_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be str, not %s", what.c_str(), type_name(obj).c_str());
    return false;
  }
  Py_ssize_t size = 0;
  if (const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size)) {  // cached, no copy for the common case
    out.assign(utf8, static_cast<std::size_t>(size));
    return true;
  }
  if (!errors) return false;
  PyErr_Clear();
  Ref bytes(PyUnicode_AsEncodedString(obj, "utf-8", errors));
  if (!bytes) return false;
  out.assign(PyBytes_AS_STRING(bytes.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
  return true;
}

}  // namespace

bool to_text(PyObject* obj, const std::string& what, std::string& out) {
  return encode(obj, what, "surrogatepass", out);
}

bool to_strict_text(PyObject* obj, const std::string& what, std::string& out) {
  return encode(obj, what, nullptr, out);
}

bool to_bytes_view(PyObject* obj, const std::string& what, std::string_view& out) {
  if (!PyBytes_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be bytes, not %s", what.c_str(), type_name(obj).c_str());
    return false;
  }
  out = std::string_view(PyBytes_AS_STRING(obj), static_cast<std::size_t>(PyBytes_GET_SIZE(obj)));
  return true;
}

bool to_u64(PyObject* obj, const std::string& what, std::uint64_t& out) {
  if (!PyLong_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be int, not %s", what.c_str(), type_name(obj).c_str());
    return false;
  }
  Ref zero(PyLong_FromLong(0));
  if (!zero) return false;
  int negative = PyObject_RichCompareBool(obj, zero.get(), Py_LT);
  if (negative < 0) return false;
  if (negative) {
    PyErr_Format(PyExc_OverflowError, "%s must not be negative", what.c_str());
    return false;
  }
  unsigned long long value = PyLong_AsUnsignedLongLong(obj);
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    PyErr_Format(PyExc_OverflowError, "%s is too large for an unsigned 64-bit value", what.c_str());
    return false;
  }
  out = value;
  return true;
}

bool to_bool(PyObject* obj, const std::string& what, bool& out) {
  if (!PyBool_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be bool, not %s", what.c_str(), type_name(obj).c_str());
    return false;
  }
  out = obj == Py_True;
  return true;
}

bool to_grammar(PyObject* obj, const std::string& what, Grammar& out) {
  if (obj == nullptr || obj == Py_None) {
    out = configured_grammar();
    return true;
  }
  std::string text;
  if (!to_text(obj, what, text)) return false;
  const std::optional<Grammar> grammar = parse_grammar(text);
  if (!grammar) {
    PyErr_Format(PyExc_ValueError, "%s must be \"3.12\", \"3.13\", \"3.14\" or None, not %R", what.c_str(), obj);
    return false;
  }
  out = *grammar;
  return true;
}

Py_ssize_t sequence_length(PyObject* obj, const std::string& what, std::size_t most) {
  Py_ssize_t n = PySequence_Size(obj);
  if (n >= 0 && static_cast<std::size_t>(n) > most) {
    PyErr_Format(PyExc_OverflowError, "%s claims %zd items, more than can be held", what.c_str(), n);
    return -1;
  }
  return n;
}

bool to_text_list(PyObject* obj, const std::string& what, std::vector<std::string>& out) {
  if (PyUnicode_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be a sequence of str, not a str", what.c_str());
    return false;
  }
  if (!PySequence_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be a sequence of str, not %s", what.c_str(), type_name(obj).c_str());
    return false;
  }
  Py_ssize_t n = sequence_length(obj, what, out.max_size());
  if (n < 0) return false;
  out.clear();
  for (Py_ssize_t i = 0; i < n; ++i) {
    Ref item(PySequence_GetItem(obj, i));
    if (!item) return false;
    std::string text;
    if (!to_text(item.get(), what + "[" + std::to_string(i) + "]", text)) return false;
    out.push_back(std::move(text));
  }
  return true;
}

bool read_settings(PyObject* obj, tw::Settings& out) {
  // A dict of the fields is the likely mistake: a wrong type, not a missing attribute.
  if (PyDict_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "settings must be a tidewright.models.Settings (an object with attributes), not %s",
                 type_name(obj).c_str());
    return false;
  }
  auto attr = [&](const char* name) { return Ref(PyObject_GetAttrString(obj, name)); };
  auto what = [](const char* name) { return std::string("settings.") + name; };

  Ref profile = attr("profile");
  if (!profile || !to_text(profile.get(), what("profile"), out.profile)) return false;

  struct Size {
    const char* name;
    std::size_t* field;
  };
  const Size sizes[] = {{"line_length", &out.line_length},
                        {"function_preferred_lines", &out.function_preferred_lines},
                        {"function_max_lines", &out.function_max_lines},
                        {"main_max_lines", &out.main_max_lines}};
  for (const Size& size : sizes) {
    Ref value = attr(size.name);
    std::uint64_t n = 0;
    if (!value || !to_u64(value.get(), what(size.name), n)) return false;
    *size.field = static_cast<std::size_t>(n);
  }

  Ref select = attr("select");
  if (!select || !to_text_list(select.get(), what("select"), out.select)) return false;
  Ref ignore = attr("ignore");
  if (!ignore || !to_text_list(ignore.get(), what("ignore"), out.ignore)) return false;
  return true;
}

PyObject* text_to_python(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogatepass");
}

PyObject* rows_to_python(const tw::Rows& rows) {
  Ref list(PyList_New(static_cast<Py_ssize_t>(rows.size())));
  if (!list) return nullptr;
  // Rows of one file share their path: build its str once.
  Ref path;
  std::string_view path_text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const tw::Row& r = rows[i];
    if (!path || r.path != path_text) {
      path = Ref(text_to_python(r.path));
      if (!path) return nullptr;
      path_text = r.path;
    }
    Py_INCREF(path.get());
    PyObject* fields[6] = {path.get(),
                           PyLong_FromSize_t(r.line),
                           PyLong_FromSize_t(r.column),
                           text_to_python(r.code),
                           text_to_python(r.severity),
                           text_to_python(r.message)};
    Ref tuple(PyTuple_New(6));
    bool ok = static_cast<bool>(tuple);
    for (int k = 0; k < 6; ++k) {
      if (!fields[k]) ok = false;
      if (ok) {
        PyTuple_SET_ITEM(tuple.get(), k, fields[k]);
      } else {
        Py_XDECREF(fields[k]);
      }
    }
    if (!ok) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), tuple.release());
  }
  return list.release();
}

}  // namespace tw::module
