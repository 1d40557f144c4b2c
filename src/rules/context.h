#pragma once
// What the system's own rules (TW) see and how they report: one Context per file, built
// after the facts, and the rule table in the order the rules run.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "rules/facts.h"
#include "support/findings.h"
#include "support/settings.h"
#include "text/source.h"
#include "tree/ast.h"

namespace tw::rules {

using NameSet = std::unordered_set<std::string_view>;

class Context {
 public:
  Context(const SourceFile& source, const tree::Array<tree::Stmt*>& body, const Settings& settings,
          const Facts& facts)
      : source(source), body(body), settings(settings), facts(facts) {}

  std::vector<Finding> findings;  // filed through `report` only
  const SourceFile& source;
  const tree::Array<tree::Stmt*>& body;  // the module's statements
  const Settings& settings;
  const Facts& facts;

  // Files a finding unless its code is not selected or a suppression comment covers
  // it on `line`; a dropped message is simply discarded.
  void report(std::string_view code, std::size_t line, std::size_t column, std::string message);
  void report(std::string_view code, text::Position at, std::string message) {
    report(code, at.line, at.column, std::move(message));
  }
  bool enabled(std::string_view code) const { return is_enabled(settings, code); }
  bool strict() const { return settings.profile == "strict"; }

  // The reported position of a tree location, and of a definition's name.
  text::Position at(const tree::Loc& loc) const { return source.position(loc.line, loc.col); }
  text::Position name_of(const tree::FunctionDef& f) const {
    return source.definition_name(f.loc.line, f.loc.col, f.name.as_str());
  }
  text::Position name_of(const tree::ClassDef& c) const {
    return source.definition_name(c.loc.line, c.loc.col, c.name.as_str());
  }

  // The type-converting builtins (int, str, list, len, sorted, ...) that the module
  // binds anywhere, found by one walk on first use.
  const NameSet& bound_names();

 private:
  std::optional<NameSet> bound_names_;
};

struct Rule {
  const char* name;
  void (*run)(Context& context);
};

// The rules in the order they run (the findings are sorted afterwards, so the order
// is only the order of work).
std::span<const Rule> rules();

// Naming (naming.cpp).
void check_constant_names(Context& c);      // TW102
void check_short_names(Context& c);         // TW201
void check_verb_names(Context& c);          // TW202
void check_dtype_suffixes(Context& c);      // TW203
void check_conventions(Context& c);         // TW204
void check_generic_names(Context& c);       // TW205
void check_signature_suffixes(Context& c);  // TW206, TW207
// Layout and sizes (layout.cpp).
void check_line_length(Context& c);         // TW101
void check_constant_placement(Context& c);  // TW103
void check_module_code(Context& c);         // TW504
void check_function_sizes(Context& c);      // TW501, TW502
void check_main_block_size(Context& c);     // TW503
// Docstrings and annotations (docstrings.cpp).
void check_missing_docstrings(Context& c);     // TW301
void check_docstring_sections(Context& c);     // TW302
void check_documented_arguments(Context& c);   // TW303
void check_parameter_annotations(Context& c);  // TW401
void check_return_annotations(Context& c);     // TW402

// A method whose first positional parameter is its instance or class (not a static
// method): that parameter is neither documented, annotated nor suffixed.
bool has_implicit_first(const tree::FunctionDef& f, bool in_class, std::size_t positional);

}  // namespace tw::rules
