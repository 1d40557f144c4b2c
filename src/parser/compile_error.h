#pragma once
// CompileError: a program that parses but that CPython's compiler refuses (symbol-table
// errors and code-generator errors alike). The column is the node's UTF-8 byte column
// plus 1, which is what CPython's compiler reports for source given as a string.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tw::parser {

struct CompileError {
  std::string message;
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  friend bool operator==(const CompileError&, const CompileError&) = default;
};

// The message pattern with each "{}" replaced by the next argument.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace tw::parser
