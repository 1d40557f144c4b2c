// The docstring and annotation rules: modules, classes and functions carry docstrings
// (TW301); a function's docstring has a summary and its sections (TW302); its
// arguments section names exactly the parameters (TW303); parameters (TW401) and
// results (TW402) are annotated. Google-style headers ("Args:") and NumPy-style ones
// (a header underlined with dashes) are both recognised.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/context.h"
#include "rules/walk.h"
#include "support/registry.h"
#include "tree/visitor.h"

namespace tw::rules {

using namespace tree;

namespace {

constinit const LazyRegex ENTRY{"^\\*{0,2}([A-Za-z_][A-Za-z0-9_]*)\\s*(\\(|:|$)", RegexMode::Unicode};
constinit const LazyRegex DASHES{"^-{3,}$", RegexMode::Unicode};

enum Section : std::uint8_t { ARGS, RETURNS, YIELDS, RAISES, WARNINGS, SECTION_COUNT };

// The first line index of each section's header, when present.
using Sections = std::array<std::optional<std::size_t>, SECTION_COUNT>;

struct Header {
  std::string_view text;
  bool underlined;  // recognised only when the next line is a row of dashes
  Section section;
};
constexpr Header HEADERS[] = {
    {"Args:", false, ARGS},       {"Arguments:", false, ARGS},    {"Parameters:", false, ARGS},
    {"Parameters", true, ARGS},   {"Returns:", false, RETURNS},   {"Returns", true, RETURNS},
    {"Yields:", false, YIELDS},   {"Yields", true, YIELDS},       {"Raises:", false, RAISES},
    {"Warnings:", false, WARNINGS}, {"Warnings", true, WARNINGS},
};

std::string normalize_docstring(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

bool underlined_at(const std::vector<std::string_view>& lines, std::size_t i) {
  return i + 1 < lines.size() && DASHES.is_match(text::python_strip(lines[i + 1]));
}

Sections find_sections(const std::vector<std::string_view>& lines) {
  Sections found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view stripped = text::python_strip(lines[i]);
    for (const Header& h : HEADERS) {
      if (stripped != h.text || found[h.section] || (h.underlined && !underlined_at(lines, i))) continue;
      found[h.section] = i;
    }
  }
  return found;
}

std::vector<const Arg*> all_parameters(const Arguments& a) {
  std::vector<const Arg*> out(a.posonlyargs.begin(), a.posonlyargs.end());
  out.insert(out.end(), a.args.begin(), a.args.end());
  if (a.vararg) out.push_back(a.vararg);
  out.insert(out.end(), a.kwonlyargs.begin(), a.kwonlyargs.end());
  if (a.kwarg) out.push_back(a.kwarg);
  return out;
}

// The parameters a method's docstring and annotations answer for: all of them but an
// implicit first one (self, cls).
std::vector<const Arg*> explicit_parameters(const FunctionFact& fact) {
  const Arguments& a = *fact.stmt->args;
  std::vector<const Arg*> params = all_parameters(a);
  std::size_t positional = a.posonlyargs.size() + a.args.size();
  if (has_implicit_first(*fact.stmt, fact.in_class, positional)) {
    const Arg* first = a.posonlyargs.empty() ? a.args[0] : a.posonlyargs[0];
    params.erase(std::find(params.begin(), params.end(), first));
  }
  return params;
}

// A yield in the function's own body (not in nested definitions or lambdas).
// Sets the visitor's `stop` at the first yield.
class YieldFinder final : public Visitor {
 public:
  void visit_stmt(const Stmt& s) override {
    if (s.is<FunctionDef>() || s.is<ClassDef>()) return;
    walk_stmt(*this, s);
  }
  void visit_expr(const Expr& e) override {
    if (e.is<Lambda>()) return;
    if (e.is<Yield>() || e.is<YieldFrom>()) {
      stop = true;
      return;
    }
    walk_expr(*this, e);
  }
};

bool is_generator(const FunctionDef& f) {
  YieldFinder finder;
  for (const Stmt* s : f.body) {
    finder.visit_stmt(*s);
    if (finder.stop) return true;
  }
  return false;
}

bool is_stub(const Array<Stmt*>& body) {
  if (body.size() != 1) return false;
  if (body[0]->is<Pass>()) return true;
  const auto* e = body[0]->dyn<ExprStmt>();
  const auto* k = e ? e->value->dyn<ConstantExpr>() : nullptr;
  return k && k->value.is(ConstantKind::Ellipsis);
}

// A function's docstring with its line breaks normalised, split into lines, and the
// sections found in it.
struct Docstring {
  std::string text;
  std::vector<std::string_view> lines;  // views into `text`
  Sections sections;
};

std::optional<Docstring> read_docstring(const FunctionDef& f) {
  const ConstantExpr* k = docstring_constant(f.body);
  if (!k) return std::nullopt;
  std::optional<Docstring> d(std::in_place);
  d->text = normalize_docstring(*str_constant(*k));
  d->lines = split_lines(d->text);
  d->sections = find_sections(d->lines);
  return d;
}

// The names documented in the arguments section that starts at line `h`.
std::vector<std::string_view> documented_names(const std::vector<std::string_view>& lines, const Sections& sections,
                                               std::size_t h) {
  const std::size_t hi = text::python_indent(lines[h]);
  const bool underlined = underlined_at(lines, h);
  struct Entry {
    std::size_t indent;
    std::string_view text;
  };
  std::vector<Entry> entries;
  for (std::size_t i = h + (underlined ? 2 : 1); i < lines.size(); ++i) {
    std::string_view stripped = text::python_strip(lines[i]);
    if (stripped.empty()) continue;
    bool other_header = false;
    for (int s = 0; s < SECTION_COUNT; ++s) other_header = other_header || (s != ARGS && sections[s] == i);
    if (other_header) break;
    std::size_t indent = text::python_indent(lines[i]);
    if (indent < (underlined ? hi : hi + 1)) break;
    entries.push_back({indent, stripped});
  }
  std::vector<std::string_view> names;
  if (entries.empty()) return names;
  const std::size_t entry_indent = underlined ? hi : entries[0].indent;
  for (const Entry& e : entries) {
    if (e.indent != entry_indent) continue;
    std::optional<RegexMatch> m = ENTRY.match_at(e.text);
    if (!m) continue;
    std::string_view name = *m->group(1);
    if (name != "None") names.push_back(name);
  }
  return names;
}

}  // namespace

void check_missing_docstrings(Context& c) {
  if (!c.body.empty() && !docstring_constant(c.body)) c.report("TW301", 1, 1, rule_message("TW301", {"module"}));
  for (const ClassDef* k : c.facts.classes)
    if (!docstring_constant(k->body))
      c.report("TW301", c.name_of(*k), rule_message("TW301", {"class " + quoted(k->name.as_str())}));
  for (const FunctionFact& fact : c.facts.functions) {
    const FunctionDef& f = *fact.stmt;
    if (docstring_constant(f.body) || is_stub(f.body)) continue;
    if (has_decorator(f.decorator_list, {"overload", "typing.overload"})) continue;
    c.report("TW301", c.name_of(f), rule_message("TW301", {"function " + quoted(f.name.as_str())}));
  }
}

void check_docstring_sections(Context& c) {
  for (const FunctionFact& fact : c.facts.functions) {
    const FunctionDef& f = *fact.stmt;
    std::optional<Docstring> d = read_docstring(f);
    if (!d) continue;
    const Sections& s = d->sections;
    std::vector<std::string_view> missing;
    if (text::python_strip(d->text).empty()) missing.push_back("summary line");
    if (!explicit_parameters(fact).empty() && !s[ARGS]) missing.push_back("Args section");
    bool answers = s[RETURNS] || (s[YIELDS] && is_generator(f));
    if (!answers && f.name.as_str() != "__init__") missing.push_back("Returns section");
    if (c.strict() && !s[WARNINGS]) missing.push_back("Warnings section");
    for (std::string_view what : missing)
      c.report("TW302", c.name_of(f), rule_message("TW302", {f.name.as_str(), what}));
  }
}

void check_documented_arguments(Context& c) {
  for (const FunctionFact& fact : c.facts.functions) {
    const FunctionDef& f = *fact.stmt;
    std::optional<Docstring> d = read_docstring(f);
    if (!d || !d->sections[ARGS]) continue;
    std::vector<std::string_view> documented = documented_names(d->lines, d->sections, *d->sections[ARGS]);
    std::vector<std::string_view> params;
    for (const Arg* p : explicit_parameters(fact)) params.push_back(p->arg.as_str());
    for (std::string_view p : params)
      if (std::find(documented.begin(), documented.end(), p) == documented.end())
        c.report("TW303", c.name_of(f), rule_message("TW303", {f.name.as_str(), p}));
    for (std::string_view n : documented)
      if (std::find(params.begin(), params.end(), n) == params.end())
        c.report("TW303", c.name_of(f), rule_message("TW303", {f.name.as_str(), n}, 1));
  }
}

void check_parameter_annotations(Context& c) {
  for (const FunctionFact& fact : c.facts.functions) {
    for (const Arg* p : explicit_parameters(fact)) {
      if (p->annotation) continue;
      c.report("TW401", c.at(p->loc), rule_message("TW401", {p->arg.as_str(), fact.stmt->name.as_str()}));
    }
  }
}

void check_return_annotations(Context& c) {
  for (const FunctionFact& fact : c.facts.functions) {
    const FunctionDef& f = *fact.stmt;
    if (f.returns) continue;
    if (f.name.as_str() == "__init__" && !c.strict()) continue;
    c.report("TW402", c.name_of(f), rule_message("TW402", {f.name.as_str()}));
  }
}

}  // namespace tw::rules
