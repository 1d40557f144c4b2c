#pragma once
// The spacing stage on a text already read, so that the driver can share readings
// between the stages and the proof.
#include <expected>
#include <string>
#include <string_view>

#include "format/format.h"
#include "format/token_index.h"

namespace tw::format {

// `text` re-spaced; `reading` is the reading of `text` (read_text). Line endings,
// indentation, protected lines and every pair of tokens without a rule stay as written.
std::string apply_spacing(std::string_view text, const Reading& reading);

}  // namespace tw::format
