#pragma once
// Fixes of lint findings: each fix is a set of byte-range edits of the source together
// with the change of the syntax tree it intends. A fix is written only when proven: the
// edited source must compile under the same grammar and its tree must equal the input's
// tree with exactly the intended change (statements removed or replaced, one expression
// replaced, nothing at all for a layout fix). Non-overlapping fixes of a file are made
// together, then the file is linted again, for a few passes, until nothing more is
// fixable.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/grammar.h"
#include "support/settings.h"

namespace tw::engine {

enum class FixKind { None, Safe, Unsafe };

// What fixing a code means: none, a safe fix (made by --fix), or an unsafe one (it may
// change behaviour for some types, made only when asked for).
FixKind fix_kind(std::string_view code);

struct FixNote {
  std::string code;
  std::size_t line = 0;    // 1-based, in the text the fix was planned on
  std::size_t column = 0;  // 1-based character column
  std::string message;
};

struct FixOptions {
  bool unsafe = false;                  // make unsafe fixes too
  std::vector<std::string> fixable;     // code prefixes that may be fixed (empty entry: all)
  std::vector<std::string> unfixable;   // code prefixes never fixed
};

struct FixOutcome {
  std::string text;              // the fixed text; the input when nothing was fixed
  std::vector<FixNote> fixed;    // the fixes made, pass by pass
  std::vector<FixNote> refused;  // fixes whose proof failed: not written
};

// nullopt when the text does not compile (nothing to fix safely). Runs on the caller's
// thread: give it a large stack (support/stack.h).
std::optional<FixOutcome> fix_source(std::string_view path, std::string_view text, const Settings& settings,
                                     const FixOptions& options, Grammar grammar);

}  // namespace tw::engine
