#include "rules/context.h"

#include <utility>

#include "rules/walk.h"
#include "tree/visitor.h"

namespace tw::rules {

using namespace tree;

void Context::report(std::string_view code, std::size_t line, std::size_t column, std::string message) {
  if (!is_enabled(settings, code)) return;
  if (text::is_suppressed(source.suppressions, line, code)) return;
  findings.push_back(Finding{std::move(message), code, line, column});
}

namespace {

bool is_dtype_builtin(std::string_view name) {
  static constexpr std::string_view NAMES[] = {"int",   "len",   "str",   "set",    "bool",   "list",
                                               "dict",  "float", "tuple", "bytes", "sorted", "complex"};
  for (std::string_view n : NAMES)
    if (n == name) return true;
  return false;
}

// Assignment and loop targets, definitions, parameters and imports anywhere.
class BoundNames final : public Visitor {
 public:
  explicit BoundNames(NameSet& out) : out_(out) {}
  void visit_stmt(const Stmt& s) override {
    if (const auto* f = s.dyn<FunctionDef>()) note(f->name.as_str());
    if (const auto* c = s.dyn<ClassDef>()) note(c->name.as_str());
    if (const auto* i = s.dyn<Import>())
      for (const Alias* a : i->names) note(alias_binding(*a));
    if (const auto* i = s.dyn<ImportFrom>())
      for (const Alias* a : i->names) note(alias_binding(*a));
    walk_stmt(*this, s);
  }
  void visit_expr(const Expr& e) override {
    if (const auto* n = e.dyn<Name>(); n && n->ctx == ExprContext::Store) note(n->id.as_str());
    walk_expr(*this, e);
  }
  void visit_arg(const Arg& a) override {
    note(a.arg.as_str());
    walk_arg(*this, a);
  }

 private:
  void note(std::string_view name) {
    if (is_dtype_builtin(name)) out_.insert(name);
  }
  NameSet& out_;
};

}  // namespace

const NameSet& Context::bound_names() {
  if (!bound_names_) {
    bound_names_.emplace();
    BoundNames walker(*bound_names_);
    for (const Stmt* s : body) walker.visit_stmt(*s);
  }
  return *bound_names_;
}

bool has_implicit_first(const FunctionDef& f, bool in_class, std::size_t positional) {
  return in_class && positional >= 1 && !has_decorator(f.decorator_list, {"staticmethod"});
}

std::span<const Rule> rules() {
  static constexpr Rule TABLE[] = {
      {"line_length", check_line_length},
      {"constant_names", check_constant_names},
      {"constant_placement", check_constant_placement},
      {"module_code", check_module_code},
      {"short_names", check_short_names},
      {"verb_names", check_verb_names},
      {"dtype_suffixes", check_dtype_suffixes},
      {"conventions", check_conventions},
      {"generic_names", check_generic_names},
      {"signature_suffixes", check_signature_suffixes},
      {"missing_docstrings", check_missing_docstrings},
      {"docstring_sections", check_docstring_sections},
      {"documented_arguments", check_documented_arguments},
      {"parameter_annotations", check_parameter_annotations},
      {"return_annotations", check_return_annotations},
      {"function_sizes", check_function_sizes},
      {"main_block_size", check_main_block_size},
  };
  return TABLE;
}

}  // namespace tw::rules
