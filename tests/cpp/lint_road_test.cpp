// The lint road's shared pieces: the per-file name ids and their tables, and the walk
// that several node families share.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <set>
#include <string>
#include <vector>

#include "engine/lint.h"
#include "lint/name_ids.h"

namespace {

using tw::lint::IdMap;
using tw::lint::NameId;
using tw::lint::NameIds;

// 500 generated names plus an empty text, a one-byte text and one longer than sixteen bytes force
// the table to grow. Each text must keep its first id after growth, map back to its text, and
// differ from every other id.
TEST(NameIds, EqualTextsShareAnIdAcrossGrowth) {
  std::vector<std::string> texts;
  for (int i = 0; i < 500; ++i) texts.push_back("name_" + std::to_string(i));
  texts.push_back("");
  texts.push_back("a");
  texts.push_back("a_name_longer_than_sixteen_bytes");
  NameIds ids;
  std::vector<NameId> first;
  for (const std::string& t : texts) first.push_back(ids.id(t));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(ids.id(texts[i]), first[i]) << texts[i];
    EXPECT_EQ(ids.find(texts[i]), first[i]) << texts[i];
    EXPECT_EQ(ids.text(first[i]), texts[i]);
  }
  EXPECT_EQ(std::set<NameId>(first.begin(), first.end()).size(), texts.size());
  // find reports an absent text as UINT32_MAX and adds nothing, so the size stays at the 503
  // inserted texts.
  EXPECT_EQ(ids.find("absent"), UINT32_MAX);
  EXPECT_EQ(ids.size(), texts.size());  // find added nothing
}

TEST(IdMap, ErasedKeysAreAbsentUntilSetAgain) {
  // The pool only hands out memory, which is released when the pool is destroyed at the end of the
  // test.
  std::pmr::monotonic_buffer_resource pool;
  IdMap map(&pool);
  // find gives -1 for an absent key.
  EXPECT_EQ(map.find(7), -1);
  EXPECT_TRUE(map.empty());
  // Keys are multiples of 3 (0 to 897); keys one above them must stay absent.
  for (NameId k = 0; k < 300; ++k) map.set(k * 3, static_cast<int>(k));
  for (NameId k = 0; k < 300; ++k) {
    EXPECT_EQ(map.find(k * 3), static_cast<int>(k));
    EXPECT_FALSE(map.contains(k * 3 + 1));
  }
  // erase reports true only when the key was present.
  EXPECT_TRUE(map.erase(30));
  EXPECT_FALSE(map.erase(30));
  EXPECT_FALSE(map.contains(30));
  EXPECT_EQ(map.find(33), 11);  // its neighbours keep their values
  // insert adds a key only when it is new, with the value 0, and reports whether it did.
  EXPECT_TRUE(map.insert(30));
  EXPECT_FALSE(map.insert(30));
  EXPECT_EQ(map.find(30), 0);
  // add increments: 30 goes from 0 to 1, and the absent 31 starts at 0 and becomes 1.
  map.add(30);
  map.add(31);
  EXPECT_EQ(map.find(30), 1);
  EXPECT_EQ(map.find(31), 1);
  EXPECT_FALSE(map.empty());
}

// Lints a file named example.py under the given family selection; a refused file gives the single
// row "refused". Each finding becomes "line:column code message".
std::vector<std::string> rows(const std::string& text, std::vector<std::string> select) {
  auto settings = tw::engine::lint_settings(std::move(select), {});
  auto found = tw::engine::lint_file("example.py", text, settings, tw::Grammar::Py313);
  std::vector<std::string> out;
  if (!found) return {"refused"};
  for (const tw::Row& r : *found)
    out.push_back(std::to_string(r.line) + ":" + std::to_string(r.column) + " " + r.code + " " + r.message);
  return out;
}

// The syntax, style and correctness families walk the tree together: together they
// find exactly what each finds alone.
TEST(LintRoad, FamiliesOfTheSharedWalkFindWhatEachFindsAlone) {
  const std::string text =
      "def f(a=[], l=1):\n"
      "    if (a, l):\n"
      "        return {1: 2, 1: 3}\n"
      "    return a is 'x'\n"
      "    pass\n"
      "g = lambda: None\n"
      "try:\n"
      "    assert (g, 1)\n"
      "except:\n"
      "    raise NotImplemented\n"
      "print(f'{g!r:>{10}}' == None, not g in [], '%s %s' % (1,))\n";
  // The selections are compared as sorted multisets, so the shared walk may order its findings
  // differently but must find neither more nor fewer.
  std::vector<std::string> together = rows(text, {"F", "E", "TC"});
  std::vector<std::string> apart;
  for (const char* family : {"F", "E", "TC"})
    for (const std::string& r : rows(text, {family})) apart.push_back(r);
  std::sort(apart.begin(), apart.end());
  std::vector<std::string> sorted = together;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, apart);
  std::set<std::string> codes;
  // Takes the text between the first and second spaces; in "4:12 F632 ..." that is F632.
  for (const std::string& r : together) codes.insert(r.substr(r.find(' ') + 1, r.find(' ', r.find(' ') + 1) - r.find(' ') - 1));
  for (const char* code : {"F601", "F632", "F634", "F631", "F901", "F507", "E711", "E713", "E722", "E731", "E741",
                           "TC101", "TC102", "TC103", "TC104", "TC105", "TC106"})
    EXPECT_TRUE(codes.contains(code)) << code;
}

}  // namespace
