#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "engine/analysis.h"
#include "support/grammar.h"

using namespace tw::engine;

namespace {

Settings nothing_selected() {
  Settings s;
  s.profile = "default";
  s.ignore = {"TW"};
  return s;
}

TEST(Analyze, UndecodableBytesGiveTheSingleTW002Row) {
  const std::string inputs[] = {
      std::string("\xFF\xFE\x00\x00", 4),
      "# coding: latin-1\nx = 1\n",  // pure ASCII, but declares another encoding
      "x = '\xE9'\n",
  };
  for (const auto& raw : inputs) {
    Analysis a = analyze("a.py", raw, nothing_selected());
    ASSERT_TRUE(std::holds_alternative<Rows>(a)) << raw;
    EXPECT_EQ(std::get<Rows>(a),
              (Rows{{"a.py", 1, 1, "TW002", "error", "File is not UTF-8 or declares another encoding."}}));
  }
}

TEST(Analyze, NulCharacterIsRefused) {
  Analysis a = analyze("a.py", std::string("x = 1\0\n", 7), nothing_selected());
  ASSERT_TRUE(std::holds_alternative<Refused>(a));
  EXPECT_EQ(std::get<Refused>(a), (Refused{"source code string cannot contain null bytes", 1, 1}));
}

TEST(Grammar, MinorVersionClamp) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 12}, {11, 12}, {12, 12}, {13, 13},
                                                           {14, 14}, {15, 14}, {4000000000u, 14}};
  for (const auto& [minor, want] : cases) EXPECT_EQ(tw::grammar_minor(tw::grammar_for_minor(minor)), want) << minor;
}

}  // namespace
