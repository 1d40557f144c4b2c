#pragma once
// Tables embedded at build time from the data/ folder (see cmake/Embed.cmake).
#include <string_view>

namespace tw::data {

// The bytes of data/<name> (name relative to data/, e.g. "words/verbs.txt").
// A name that was not embedded is an internal fault.
std::string_view file(std::string_view name);

// True when data/<name> was embedded.
bool has(std::string_view name);

}  // namespace tw::data
