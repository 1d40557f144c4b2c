#include "lint/compat.h"

namespace tw::lint {

// The families arrive one by one; until then the compatibility lint finds nothing.
std::vector<CompatFinding> compat_findings(const CompatInput&) { return {}; }

}  // namespace tw::lint
