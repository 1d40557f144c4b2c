#pragma once
// The one internal-fault type. Engine errors are values (LexError, ParseError, ...);
// a Fault means the engine itself went wrong (a broken invariant, a checked accessor
// out of range). It is caught at the TW000 boundary and at the module boundary, which
// turns it into a Python exception: it never crosses into CPython.
#include <stdexcept>
#include <string>

namespace tw {

struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fault(const std::string& message);

// Checked invariant: throws Fault with the message when the condition does not hold.
inline void check(bool condition, const char* message) {
  if (!condition) fault(message);
}

}  // namespace tw
