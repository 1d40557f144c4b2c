#pragma once
// The analysis of one file for check_source / check_files: decode, refuse what does
// not compile, run the rules, and hand back ordered rows.
#include <span>
#include <string_view>

#include "support/findings.h"
#include "support/grammar.h"
#include "support/settings.h"

// Decoded source text and its helpers, named without qualification in the engine.
namespace tw::text {}
namespace tw::engine {
using namespace tw::text;
}  // namespace tw::engine

namespace tw::rules {
struct Rule;
}  // namespace tw::rules

namespace tw::engine {

// Pure apart from allocation: no interpreter, no files, no mutable global state.
// Undecodable bytes give the single TW002 row; a NUL character, a syntax error or a
// compile error under `grammar` give Refused (the module then asks the host for CPython's wording).
Analysis analyze(std::string_view path, std::string_view raw, const Settings& settings, Grammar grammar);

// The treatment of decoded text without NUL characters: parse with comment
// collection, compile-check, build the SourceFile, the facts and the rules.
Analysis analyze_text(std::string_view path, std::string_view text, const Settings& settings, Grammar grammar);

// The same with a given rule table, and a hook called inside the fault-containing
// region right after the facts are built: the driver's tests run their own rules and
// make the region fault. Not reachable from the module.
Analysis analyze_text(std::string_view path, std::string_view text, const Settings& settings, Grammar grammar,
                      std::span<const rules::Rule> rule_table, void (*after_facts)() = nullptr);

}  // namespace tw::engine
