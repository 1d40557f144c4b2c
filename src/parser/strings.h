#pragma once
// Helpers of string-literal assembly shared beyond the parser.
#include <string>
#include <string_view>

namespace tw::parser {

// The text shown for a debug (`=`) replacement field: the source of the expression
// with newlines normalised and comments (outside quotes) removed.
std::string expression_text(std::string_view source);

}  // namespace tw::parser
