#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>
#include <variant>

#include "engine/analysis.h"
#include "rules/context.h"
#include "support/fault.h"
#include "support/grammar.h"
#include "support/registry.h"

using namespace tw;
using namespace tw::engine;
using tw::rules::Context;
using tw::rules::Rule;

constexpr tw::Grammar G = tw::Grammar::Py312;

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
    Analysis a = analyze("a.py", raw, nothing_selected(), G);
    ASSERT_TRUE(std::holds_alternative<Rows>(a)) << raw;
    EXPECT_EQ(std::get<Rows>(a),
              (Rows{{"a.py", 1, 1, "TW002", "error", "File is not UTF-8 or declares another encoding."}}));
  }
}

TEST(Analyze, NulCharacterIsRefused) {
  Analysis a = analyze("a.py", std::string("x = 1\0\n", 7), nothing_selected(), G);
  ASSERT_TRUE(std::holds_alternative<Refused>(a));
  EXPECT_EQ(std::get<Refused>(a), (Refused{"source code string cannot contain null bytes", 1, 1}));
}

TEST(Analyze, FilesThatDoNotCompileAreRefusedWhereCPythonRefusesThem) {
  struct Case {
    const char* text;
    Refused refused;
  };
  const Case cases[] = {
      {"def f(:\n", {"invalid syntax", 1, 7}},                     // the parser
      {"x = (1,\n", {"'(' was never closed", 1, 5}},
      {"return 1\n", {"'return' outside function", 1, 1}},       // the code generator
      {"def f():\n    x = 1\n    global x\n", {"name 'x' is assigned to before global declaration", 3, 5}},
  };
  for (const Case& c : cases) {
    Analysis a = analyze("a.py", c.text, Settings{}, G);
    ASSERT_TRUE(std::holds_alternative<Refused>(a)) << c.text;
    EXPECT_EQ(std::get<Refused>(a), c.refused) << c.text;
  }
}

// Rules of a test: report in a scrambled order, or fail.
void report_three(Context& c) {
  c.report("TW201", 3, 1, "third");
  c.report("TW101", 1, 5, "second");
  c.report("TW101", 1, 2, "first");
}
void fail(Context&) { tw::fault("a rule went wrong"); }

TEST(Analyze, FindingsAreSelectedSuppressedAndSorted) {
  const Rule table[] = {{"three", report_three}};
  Settings settings;
  settings.profile = "default";
  settings.select = {"TW"};
  Analysis a = analyze_text("a.py", "x = 1\ny = 2\nz = 3  # noqa: TW2\n", settings, G, table);
  ASSERT_TRUE(std::holds_alternative<Rows>(a));
  EXPECT_EQ(std::get<Rows>(a), (Rows{{"a.py", 1, 2, "TW101", "error", "first"}, {"a.py", 1, 5, "TW101", "error", "second"}}));
  settings.ignore = {"TW1"};
  EXPECT_EQ(std::get<Rows>(analyze_text("a.py", "x = 1\ny = 2\nz = 3\n", settings, G, table)),
            (Rows{{"a.py", 3, 1, "TW201", "warning", "third"}}));
}

TEST(Analyze, AFaultInARuleGivesTheSingleTW000Row) {
  const Rule table[] = {{"three", report_three}, {"fail", fail}};
  Analysis a = analyze_text("a.py", "x = 1\n", Settings{}, G, table);
  ASSERT_TRUE(std::holds_alternative<Rows>(a));
  const Rows& rows = std::get<Rows>(a);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].code, "TW000");
  EXPECT_EQ(rows[0].severity, "error");
  EXPECT_EQ(rows[0].message, tw::rule_message("TW000", {}));
  EXPECT_EQ(std::pair(rows[0].line, rows[0].column), std::pair(std::size_t{1}, std::size_t{1}));
}

// The real rules on a file that gives findings, then a fault: in the facts (through
// the test hook) or in a rule after all the others have filed.
TEST(Analyze, AFaultAroundTheRealRulesReplacesTheirFindings) {
  const std::string text = "import os\nx = os.getcwd()\ndef f(a, b):\n    return a\n";
  Settings settings;
  settings.profile = "strict";
  settings.select = {"TW"};
  settings.line_length = 100;
  const Rows found = std::get<Rows>(analyze_text("a.py", text, settings, G));
  ASSERT_GT(found.size(), 5u);  // the file is far from clean

  std::vector<Rule> table(tw::rules::rules().begin(), tw::rules::rules().end());
  table.push_back({"fail", fail});
  const Rows tw000{{"a.py", 1, 1, "TW000", "error", tw::rule_message("TW000", {})}};
  EXPECT_EQ(std::get<Rows>(analyze_text("a.py", text, settings, G, table)), tw000);
  EXPECT_EQ(std::get<Rows>(analyze_text("a.py", text, settings, G, tw::rules::rules(),
                                        [] { tw::fault("facts went wrong"); })),
            tw000);
  // Any exception, not only the engine's own faults.
  EXPECT_EQ(std::get<Rows>(analyze_text("a.py", text, settings, G, tw::rules::rules(),
                                        [] { throw std::out_of_range("index"); })),
            tw000);
}

TEST(Analyze, ACompilingFileGivesRows) {
  Settings settings;
  settings.select = {"TW"};
  Analysis a = analyze_text("a.py", "import os\n\n\ndef main():\n    return os.sep\n", settings, G, {});
  ASSERT_TRUE(std::holds_alternative<Rows>(a));
  EXPECT_TRUE(std::get<Rows>(a).empty());
}

TEST(Grammar, MinorVersionClamp) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 12}, {11, 12}, {12, 12}, {13, 13},
                                                           {14, 14}, {15, 14}, {4000000000u, 14}};
  for (const auto& [minor, want] : cases) EXPECT_EQ(tw::grammar_minor(tw::grammar_for_minor(minor)), want) << minor;
}

}  // namespace
