#pragma once
// CompileError: a program that parses but that CPython's compiler refuses (symbol-table
// errors and code-generator errors alike). The column is the node's UTF-8 byte column
// plus 1, which is what CPython's compiler reports for source given as a string.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tw::compile {

struct CompileError {
  std::string message;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  // The tree nests deeper than the checks follow: CPython refuses such a program with
  // a RecursionError of its own, not a SyntaxError.
  bool too_deep = false;

  friend bool operator==(const CompileError&, const CompileError&) = default;
};

// How deeply statements, expressions and patterns may nest for the checks: far more
// than CPython compiles (it gives up after a few thousand levels), far less than the
// large analysis stacks hold.
inline constexpr std::uint32_t MAX_NESTING = 20000;
inline constexpr std::string_view TOO_DEEP_MESSAGE = "maximum recursion depth exceeded during compilation";

// Counts one level of nesting for as long as it lives.
struct NestingLevel {
  explicit NestingLevel(std::uint32_t& depth) : depth_(depth) { ++depth_; }
  ~NestingLevel() { --depth_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

 private:
  std::uint32_t& depth_;
};

// The message pattern with each "{}" replaced by the next argument.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace tw::compile
