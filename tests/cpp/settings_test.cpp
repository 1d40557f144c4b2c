/*
 * Tests the code-selection rules of is_enabled, the word-file loader, the embedded word lists and
 * is_protocol_hook, each through a table of inputs and expected answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/words.h"
#include "support/data.h"
#include "support/settings.h"
#include "text/word_list.h"

using namespace tw;
using namespace tw::text;
using namespace tw::rules;

namespace {

// Only profile, select and ignore are set; every other field keeps the value a default-constructed
// Settings gives it.
Settings make(std::string profile, std::vector<std::string> select, std::vector<std::string> ignore) {
  Settings s;
  s.profile = std::move(profile);
  s.select = std::move(select);
  s.ignore = std::move(ignore);
  return s;
}

struct EnabledCase {
  Settings settings;
  const char* code;
  bool want;
};

TEST(IsEnabled, SelectionRules) {
  // Select and ignore entries match as prefixes of the code, and ignore beats select; TW205 is on
  // only under the exact profile "strict", TW203, TW206 and TW207 stay off under "default" even
  // when selected, and TW000, TW001 and TW002 stay on even when ignored or not selected.
  const EnabledCase cases[] = {
      {make("default", {"TW"}, {"TW2"}), "TW101", true},
      {make("default", {"TW"}, {"TW2"}), "TW201", false},
      {make("default", {"TW"}, {"TW2"}), "TC101", false},
      {make("default", {"TW205"}, {}), "TW205", false},
      {make("strict", {"TW205"}, {}), "TW205", true},
      {make("Strict", {"TW205"}, {}), "TW205", false},
      {make("strict", {"TW"}, {"TW2"}), "TW205", false},  // strict codes still honour ignore
      {make("default", {"TW"}, {}), "TW203", false},
      {make("default", {"TW"}, {}), "TW206", false},
      {make("default", {"TW"}, {}), "TW207", false},
      {make("default", {"TW"}, {}), "TW204", true},
      {make("default", {}, {"TW"}), "TW002", true},
      {make("default", {}, {"TW"}), "TW000", true},
      {make("default", {}, {"TW001"}), "TW001", true},
      {make("default", {}, {}), "TW101", false},  // an empty select selects nothing
      {make("default", {"TW1011"}, {}), "TW101", false},
      {make("default", {""}, {}), "F401", true},  // the empty entry matches every code
      {make("default", {"tw"}, {}), "TW101", false},  // case-sensitive
      {make("default", {"E", "F"}, {"E5"}), "E501", false},
      {make("default", {"E", "F"}, {"E5"}), "F401", true},
      {make("default", {"TW0"}, {}), "TW0001", true},  // only the exact always-on codes are special
  };
  for (const auto& c : cases) EXPECT_EQ(is_enabled(c.settings, c.code), c.want) << c.code;
}

// A line is a comment only when '#' is its very first byte, judged before trimming, so " #not a
// comment" is kept, trimmed; trimming removes CR and U+3000 as well as spaces and tabs, and a last
// line without a newline still counts.
TEST(LoadWords, SkipsCommentsAndBlankLinesAndTrims) {
  WordSet words = load_words("# header\n  alpha  \r\n\n \t \nbeta\r\n #not a comment\n#gamma\n\xE3\x80\x80" "delta\n");
  EXPECT_EQ(words, (WordSet{"alpha", "beta", "#not a comment", "delta"}));
  EXPECT_TRUE(load_words("").empty());
  EXPECT_EQ(load_words("last"), WordSet{"last"});
}

// Each size must track the word count of its file, so editing a list means editing its count here;
// membership is exact and case-sensitive, and "visit_*" is a literal entry, not a pattern.
TEST(WordLists, EmbeddedListsHaveHeadersAndTheirEntries) {
  struct List {
    const WordList& list;
    const char* file;
    std::size_t size;
    std::vector<const char*> members;
    std::vector<const char*> strangers;
  };
  const List lists[] = {
      {GENERIC_NAMES, "words/generic_names.txt", 17, {"foo", "data", "var", "tmp"}, {"Data", "name", "#"}},
      {PROTOCOL_HOOKS, "words/protocol_hooks.txt", 11, {"setUp", "visit_*", "asyncTearDown"}, {"setup", "visit_x"}},
      {VERBS, "words/verbs.txt", 482, {"accept", "zip", "is", "yield", "initialise"}, {"Get", "foo", ""}},
  };
  for (const auto& l : lists) {
    EXPECT_TRUE(tw::data::file(l.file).starts_with("#")) << l.file;
    EXPECT_EQ(l.list.words().size(), l.size) << l.file;
    for (const char* w : l.members) EXPECT_TRUE(l.list.contains(w)) << l.file << " " << w;
    for (const char* w : l.strangers) EXPECT_FALSE(l.list.contains(w)) << l.file << " " << w;
  }
}

// Any name that begins with "visit_" is a hook, even "visit_" alone, while "visit", "xvisit_a" and
// the empty name are not.
TEST(WordLists, ProtocolHooks) {
  const std::pair<const char*, bool> cases[] = {
      {"setUp", true},      {"tearDownModule", true}, {"visit_", true},   {"visit_Name", true},
      {"generic_visit", true}, {"run", true},          {"setup", false},   {"visit", false},
      {"visit_*", true},    {"runner", false},         {"xvisit_a", false}, {"", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(is_protocol_hook(name), want) << name;
}

}  // namespace
