#pragma once
// The spacing stage in two steps, so that the driver can keep what the first step
// learnt about its input (the tree and the tokens) for the proof.
#include <expected>
#include <string>
#include <string_view>

#include "format/format.h"
#include "format/token_index.h"
#include "parser/parse.h"

namespace tw::format {

// A normalised text read by the front end: its tree (compile checks passed) and tokens.
struct Analysed {
  parser::ModulePtr module;
  TokenIndex index;
};
std::expected<Analysed, FormatError> analyse(std::string_view normalized, Grammar grammar);

// `text` re-spaced; `analysed` is the analysis of `text` normalised. Line endings,
// indentation, protected lines and every pair of tokens without a rule stay as written.
std::string apply_spacing(std::string_view text, const Analysed& analysed);

}  // namespace tw::format
