#include "support/fault.h"

namespace tw {

// Always throws, so callers never resume after fault.
void fault(const std::string& message) { throw Fault(message); }

}  // namespace tw
