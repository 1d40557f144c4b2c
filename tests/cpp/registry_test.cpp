// The rule registry's reader: a small registry text read into its facts, each kind of
// malformed text refused with a fault naming the line, and the embedded registry's
// derived lists (families, token checks) leaving never-reported codes out.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/fault.h"
#include "support/registry.h"

namespace {

using tw::parse_registry;

TEST(Registry, ReadsTablesListsFlagsAndEscapes) {
  tw::RuleDefaults defaults;
  auto rules = parse_registry(
      "# comment\n[defaults]\nline-length = 88\n\n[X101]\nname = \"a-b\"\nfamily = \"f\"\nseverity = \"error\"\n"
      "profiles = [\"strict\"]\nalways = true\ntokens = false\nmessage = \"say \\\"{x}\\\" \\\\ done\"\n"
      "variants = [\"one\", \"two\"]\nsummary = \"s.\"\n[X102]\nname = \"c\"\nfamily = \"f\"\n"
      "severity = \"warning\"\nprofiles = [\"default\", \"strict\"]\nsummary = \"t.\"\nnever = \"why\"\n",
      &defaults);
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(defaults.line_length, 88u);
  EXPECT_EQ(rules[0].code, "X101");
  EXPECT_EQ(rules[0].message, "say \"{x}\" \\ done");
  EXPECT_EQ(rules[0].variants, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(rules[0].always && rules[0].strict_only && !rules[0].tokens);
  EXPECT_FALSE(rules[1].strict_only);
  EXPECT_EQ(rules[1].never, "why");
}

TEST(Registry, MalformedTextIsAFaultNamingTheLine) {
  const std::string rule = "[X1]\nname = \"n\"\nfamily = \"f\"\nseverity = \"warning\"\nprofiles = [\"default\"]\n"
                           "summary = \"s.\"\nmessage = \"m\"\n";
  struct Case {
    std::string text;
    std::string says;
  } cases[] = {
      {rule + "colour = \"red\"\n", "line 8: unknown key 'colour'"},
      {rule + "[X1]\n", "line 8: code X1 given twice"},
      {"name = \"n\"\n", "line 1: a key outside any table"},
      {"[X1\n", "line 1: a table header"},
      {"[X1]\nname = n\n", "line 2: a text in double quotes"},
      {"[X1]\nname = \"n\n", "line 2: unterminated text"},
      {"[X1]\nname = \"a\\n\"\n", "line 2: unknown escape"},
      {"[X1]\nprofiles = [\"a\" \"b\"]\n", "line 2: ','"},
      {"[X1]\nalways = yes\n", "line 2: true or false"},
      {"[defaults]\nline-length = ten\n", "line 2: a whole number"},
      {"[defaults]\nwidth = 3\n", "line 2: unknown default"},
      {"[X1]\nname = \"n\"\n", "X1 lacks a name, family, summary or profiles"},
      {"[X1]\nname = \"n\"\nfamily = \"f\"\nseverity = \"fatal\"\nprofiles = [\"default\"]\nsummary = \"s.\"\n",
       "severity is error or warning"},
      {"[X1]\nname = \"n\"\nfamily = \"f\"\nseverity = \"error\"\nprofiles = [\"default\"]\nsummary = \"s.\"\n",
       "X1 lacks a message"},
      {"[X1]\nname = \"n\"\nfamily = \"f\"\nseverity = \"error\"\nprofiles = [\"lax\"]\nsummary = \"s.\"\n"
       "message = \"m\"\n",
       "unknown profile 'lax'"},
  };
  for (const Case& c : cases) {
    try {
      parse_registry(c.text, nullptr);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const tw::Fault& f) {
      EXPECT_NE(std::string(f.what()).find(c.says), std::string::npos) << f.what();
    }
  }
}

TEST(Registry, DerivedListsLeaveOutNeverReportedCodes) {
  std::vector<std::string_view> syntax;
  for (const tw::RuleInfo* rule : tw::family_rules("syntax")) syntax.push_back(rule->code);
  EXPECT_NE(std::find(syntax.begin(), syntax.end(), "F541"), syntax.end());
  EXPECT_EQ(std::find(syntax.begin(), syntax.end(), "F701"), syntax.end());
  EXPECT_NE(tw::find_rule("F701"), nullptr);
  EXPECT_TRUE(tw::family_rules("no such family").empty());
  EXPECT_EQ(tw::token_codes(), (std::vector<std::string_view>{"E701", "E702", "E703", "F541"}));
  EXPECT_EQ(tw::find_rule("TW1"), nullptr);
}

}  // namespace

namespace {

TEST(Registry, PlaceholdersAreFilledByNameInOrderOfFirstAppearance) {
  EXPECT_EQ(tw::fill_placeholders("'{name}' declares {type}; use '_{type}'.", {"f", "int"}),
            "'f' declares int; use '_int'.");
  EXPECT_EQ(tw::fill_placeholders("no placeholders", {}), "no placeholders");
  EXPECT_EQ(tw::fill_placeholders("{a}{b}", {"{b}", "x"}), "{b}x");  // values are not read again
  EXPECT_THROW(tw::fill_placeholders("{a} {b}", {"x"}), tw::Fault);
  EXPECT_THROW(tw::fill_placeholders("{a}", {"x", "y"}), tw::Fault);
  EXPECT_EQ(tw::rule_message("TW204", {"xml_client"}, 1), "Class 'xml_client' should be PascalCase.");
  EXPECT_THROW(tw::rule_message("TW204", {"x"}, 2), tw::Fault);
  EXPECT_THROW(tw::rule_message("TW999", {}), tw::Fault);
}

}  // namespace
