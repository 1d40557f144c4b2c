#pragma once
// What the system's own rules (TW) see and how they report: one Context per file, built
// after the facts, and the rule table in the order the rules run.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/findings.h"
#include "support/settings.h"
#include "text/source.h"
#include "tree/ast.h"

// Decoded source text and its helpers, named without qualification in the engine.
namespace tw::text {}
namespace tw::engine {
using namespace tw::text;
}  // namespace tw::engine

namespace tw::engine {

struct Context {
  std::vector<Finding> findings;         // filed through `report` only
  const SourceFile& source;
  const tree::Array<tree::Stmt*>& body;  // the module's statements
  const Settings& settings;

  // Files a finding unless its code is not selected or a suppression comment covers
  // it on `line`; a dropped message is simply discarded.
  void report(std::string_view code, std::size_t line, std::size_t column, std::string message);
};

struct Rule {
  const char* name;
  void (*run)(Context& context);
};

// The rules in the order they run (the findings are sorted afterwards, so the order
// is only the order of work).
std::span<const Rule> rules();

}  // namespace tw::engine
