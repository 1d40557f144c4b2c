// rules() and rule_defaults(): the rule registry as Python objects, so the host package
// (its CLI, SARIF, the documentation) reads the same facts as the engine.
#include "module/registry.h"

#include <string>

#include "module/convert.h"
#include "module/guard.h"
#include "support/data.h"
#include "support/registry.h"

namespace tw::module {
namespace {

// The text, or None when it is empty (an optional fact).
PyObject* optional_text(const std::string& text) {
  if (text.empty()) Py_RETURN_NONE;
  return text_to_python(text);
}

bool set_item(PyObject* dict, const char* key, PyObject* value) {
  if (!value) return false;
  int status = PyDict_SetItemString(dict, key, value);
  Py_DECREF(value);
  return status == 0;
}

PyObject* text_list(const std::vector<std::string>& texts) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const std::string& text : texts) {
    Ref item(text_to_python(text));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}

PyObject* rule_to_python(const RuleInfo& r) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  Ref profiles(text_list(r.profiles));
  Ref variants(text_list(r.variants));
  if (!profiles || !variants) return nullptr;
  std::string explanation_file = "rules/explanations/" + r.code + ".md";
  std::string explanation = data::has(explanation_file) ? std::string(data::file(explanation_file)) : std::string();
  PyObject* d = dict.get();
  if (!set_item(d, "code", text_to_python(r.code)) || !set_item(d, "name", text_to_python(r.name)) ||
      !set_item(d, "family", text_to_python(r.family)) || !set_item(d, "severity", text_to_python(r.severity)) ||
      !set_item(d, "profiles", profiles.release()) || !set_item(d, "always", PyBool_FromLong(r.always)) ||
      !set_item(d, "message", optional_text(r.message)) || !set_item(d, "variants", variants.release()) || !set_item(d, "summary", text_to_python(r.summary)) ||
      !set_item(d, "peer", optional_text(r.peer)) || !set_item(d, "never", optional_text(r.never)) ||
      !set_item(d, "explanation", optional_text(explanation)) ||
      !set_item(d, "fix", text_to_python(r.fix.empty() ? std::string("none") : r.fix)))
    return nullptr;
  return dict.release();
}

PyObject* rules(PyObject*, PyObject*) {
  return guarded([]() -> PyObject* {
    const std::vector<RuleInfo>& registry = rule_registry();
    Ref list(PyList_New(0));
    if (!list) return nullptr;
    for (const RuleInfo& r : registry) {
      Ref item(rule_to_python(r));
      if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
    }
    return list.release();
  });
}

PyObject* rule_defaults(PyObject*, PyObject*) {
  return guarded([]() -> PyObject* {
    const RuleDefaults& d = tw::rule_defaults();
    return Py_BuildValue("{s:n,s:n,s:n,s:n}", "line-length", static_cast<Py_ssize_t>(d.line_length),
                         "function-preferred-lines", static_cast<Py_ssize_t>(d.function_preferred_lines),
                         "function-max-lines", static_cast<Py_ssize_t>(d.function_max_lines), "main-max-lines",
                         static_cast<Py_ssize_t>(d.main_max_lines));
  });
}

}  // namespace

PyMethodDef REGISTRY_METHODS[] = {
    {"rules", rules, METH_NOARGS,
     "rules()\n--\n\n"
     "The rule registry: one dict per code (code, name, family, severity,\n"
     "profiles, always, message, variants, summary, peer, never,\n"
     "explanation), in the registry's order."},
    {"rule_defaults", rule_defaults, METH_NOARGS,
     "rule_defaults()\n--\n\n"
     "The default limits of the own rules: a dict from the configuration key\n"
     "(line-length, function-preferred-lines, function-max-lines,\n"
     "main-max-lines) to its value."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace tw::module
