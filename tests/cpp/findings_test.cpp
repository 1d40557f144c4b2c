#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/findings.h"

using namespace tw;

namespace {

TEST(Findings, OrderIsLineColumnCodeMessage) {
  std::vector<Finding> findings = {
      {"b", "TW201", 4, 1},  {"a", "TW102", 4, 1}, {"z", "TW101", 3, 10}, {"y", "TW101", 3, 9},
      {"m2", "TW101", 2, 5}, {"m1", "TW101", 2, 5}, {"short", "TW10", 2, 5}, {"x", "TW101", 1, 100},
  };
  sort_findings(findings);
  std::vector<std::string> order;
  for (const auto& f : findings) order.push_back(std::string(f.code) + " " + f.message);
  EXPECT_EQ(order, (std::vector<std::string>{"TW101 x", "TW10 short", "TW101 m1", "TW101 m2", "TW101 y",
                                             "TW101 z", "TW102 a", "TW201 b"}));
}

TEST(Findings, MessagesCompareByteByByte) {
  // "\xC3\xA9" (é) sorts after "z" as bytes, whatever the sign of char.
  Finding low{"z", "TW101", 1, 1};
  Finding high{"\xC3\xA9", "TW101", 1, 1};
  EXPECT_TRUE(finding_less(low, high));
  EXPECT_FALSE(finding_less(high, low));
}

TEST(Findings, IdenticalFindingsAreAllKept) {
  std::vector<Finding> findings = {{"same", "TW101", 1, 1}, {"same", "TW101", 1, 1}};
  sort_findings(findings);
  EXPECT_EQ(findings.size(), 2u);
}

TEST(Rows, SeverityByCode) {
  const std::pair<const char*, const char*> cases[] = {
      {"TW000", "error"},   {"TW001", "error"},   {"TW002", "error"},   {"TW101", "error"},
      {"TW502", "error"},   {"TW503", "error"},   {"TW102", "warning"}, {"TW501", "warning"},
      {"TW1", "warning"},   {"TW1010", "warning"}, {"TC101", "warning"}, {"E501", "warning"},
      {"F401", "warning"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(severity(code), want) << code;
}

TEST(Rows, RowCopiesFieldsAndChoosesSeverity) {
  Row r = row("pkg/a.py", 3, 7, "TW101", "Line has 11 characters; limit is 10.");
  EXPECT_EQ(r, (Row{"pkg/a.py", 3, 7, "TW101", "error", "Line has 11 characters; limit is 10."}));
}

}  // namespace
