/*
 * Looks up embedded data by a linear scan of ENTRIES, comparing names by content. file treats an
 * unknown name as an internal fault and raises it through fault; has only reports whether the name
 * is present.
 */
#include "support/data.h"

#include <cstddef>

#include "support/fault.h"

namespace tw::data {

struct Entry { const char* name; std::string_view bytes; };
extern const Entry ENTRIES[];
extern const std::size_t ENTRY_COUNT;

static const Entry* find(std::string_view name) {
  for (std::size_t i = 0; i < ENTRY_COUNT; ++i)
    if (ENTRIES[i].name == name) return &ENTRIES[i];
  return nullptr;
}

std::string_view file(std::string_view name) {
  const Entry* e = find(name);
  if (!e) fault("embedded data file missing: " + std::string(name));
  return e->bytes;
}

bool has(std::string_view name) { return find(name) != nullptr; }

}  // namespace tw::data
