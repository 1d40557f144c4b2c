#pragma once
// Diagnostics inside the engine (Finding), the six-field rows handed to Python, and
// the result of analysing one file (Analysis: Rows or Refused).
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw {

struct Finding {
  std::string message;    // complete, already formatted
  std::string_view code;  // always one of the system's fixed (static) codes
  std::size_t line = 0;    // 1-based
  std::size_t column = 0;  // 1-based character column
  friend bool operator==(const Finding&, const Finding&) = default;
};

// The fixed order of a file's findings: line, column (as numbers), then code and
// message compared byte by byte. Total, so any sort gives the same list.
bool finding_less(const Finding& a, const Finding& b);
void sort_findings(std::vector<Finding>& findings);

// (path, line, column, code, severity, message), converted to a Python tuple only at
// the module boundary.
struct Row {
  std::string path;
  std::size_t line = 0;
  std::size_t column = 0;
  std::string code;
  std::string severity;
  std::string message;
  friend bool operator==(const Row&, const Row&) = default;
};

// The registry's severity of `code` ("error" or "warning"); "warning" for a code it does not know.
std::string_view severity(std::string_view code);

Row row(std::string_view path, std::size_t line, std::size_t column, std::string_view code, std::string message);

using Rows = std::vector<Row>;

// The file does not compile (or cannot be analysed): the caller asks the host for
// CPython's exact wording, so these fields are the engine's own description only.
struct Refused {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
  friend bool operator==(const Refused&, const Refused&) = default;
};

using Analysis = std::variant<Rows, Refused>;

}  // namespace tw
