#pragma once
// The spacing stage on a text already read, so that the driver can share readings
// between the stages and the proof.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"
#include "format/token_index.h"

namespace tw::format {

// What spacing did to one line: the blanks up to byte `end` of the line (as it was)
// changed in length by -`removed`. Blanks are one byte each, so bytes and characters
// shift alike.
struct Shift {
  std::uint32_t line;
  std::uint32_t end;
  std::int32_t removed;
};

// `text` re-spaced; `reading` is the reading of `text` (read_text). Line endings,
// indentation, protected lines and every pair of tokens without a rule stay as written.
// With `shifts`, every change of a line's blanks is recorded there, in text order.
std::string apply_spacing(std::string_view text, const Reading& reading, std::vector<Shift>* shifts = nullptr);

// The reading of `spaced`, the result of apply_spacing(text, input, &shifts), derived
// from the input's without reading it again: the same tokens at shifted columns and
// offsets. Its tree is the input's, whose positions are stale: spacing moves no line,
// so it serves what reads only the lines of the tree (the lines of f-strings), and
// nothing else. Absent when spacing added the final line break.
std::optional<Reading> respaced_reading(const Reading& input, std::string_view spaced,
                                        const std::vector<Shift>& shifts);

}  // namespace tw::format
