#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cli/diff.h"

using tw::cli::Edit;

namespace {

std::vector<std::string_view> views(const std::vector<std::string>& lines) {
  return {lines.begin(), lines.end()};
}

// `a` with the script applied; "<bad>" when the script does not fit the two lists or a
// kept line differs.
std::vector<std::string> apply(const std::vector<std::string>& a, const std::vector<std::string>& b,
                               const std::vector<Edit>& script) {
  std::vector<std::string> out;
  std::size_t i = 0, j = 0;
  for (Edit e : script) {
    if (e == Edit::Keep) {
      if (i >= a.size() || j >= b.size() || a[i] != b[j]) return {"<bad>"};
      out.push_back(a[i++]);
      ++j;
    } else if (e == Edit::Delete) {
      if (i++ >= a.size()) return {"<bad>"};
    } else {
      if (j >= b.size()) return {"<bad>"};
      out.push_back(b[j++]);
    }
  }
  if (i != a.size() || j != b.size()) return {"<bad>"};
  return out;
}

// The fewest edits, by the textbook table of longest common subsequences.
std::size_t fewest_edits(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::vector<std::size_t>> lcs(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j)
      lcs[i][j] = a[i - 1] == b[j - 1] ? lcs[i - 1][j - 1] + 1 : std::max(lcs[i - 1][j], lcs[i][j - 1]);
  return a.size() + b.size() - 2 * lcs[a.size()][b.size()];
}

std::size_t edits(const std::vector<Edit>& script) {
  return static_cast<std::size_t>(std::count_if(script.begin(), script.end(), [](Edit e) { return e != Edit::Keep; }));
}

std::vector<std::string> letters(std::string_view s) {
  std::vector<std::string> out;
  for (char c : s) out.emplace_back(1, c);
  return out;
}

// `before` with a unified diff applied (hunk headers trusted for positions, every
// context and deleted line checked); "<bad>" when the diff does not apply.
std::string patch(std::string_view before, const std::string& diff) {
  const auto a = tw::cli::split_lines(before);
  const auto d = tw::cli::split_lines(diff);
  std::string out;
  std::size_t next = 0;  // first line of `a` not yet copied
  for (std::size_t k = 2; k < d.size();) {
    unsigned long from = 0, count = 0;
    if (std::sscanf(std::string(d[k]).c_str(), "@@ -%lu,%lu", &from, &count) != 2) return "<bad>";
    const std::size_t start = count ? from - 1 : from;
    if (start < next) return "<bad>";
    for (; next < start; ++next) out.append(a[next]);
    for (++k; k < d.size() && !d[k].starts_with("@@"); ++k) {
      std::string_view line = d[k].substr(1);
      const bool no_newline = k + 1 < d.size() && d[k + 1].starts_with("\\ No newline");
      if (no_newline) line.remove_suffix(1);
      if (d[k][0] == '\\') continue;
      if (d[k][0] != '+') {
        if (next >= a.size() || a[next] != line) return "<bad>";
        ++next;
      }
      if (d[k][0] != '-') out.append(line);
    }
  }
  for (; next < a.size(); ++next) out.append(a[next]);
  return out;
}

}  // namespace

// Every script rebuilds the second list and is as short as any: chosen shapes, then
// every pair of short lists over three letters drawn from a fixed seed.
TEST(LineDiff, ScriptsAreShortestAndApply) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},         {"", "abc"},          {"abc", ""},         {"abc", "abc"},     {"abcabba", "cbabac"},
      {"a", "b"},       {"ab", "ba"},         {"xaby", "xbay"},    {"aaaa", "aa"},     {"abcdef", "abXdeYf"},
      {"abab", "baba"}, {"abcabc", "cbacba"}, {"aXbXc", "aYbYc"},  {"abc", "xyzabc"},  {"abc", "abcxyz"},
  };
  for (const auto& [x, y] : cases) {
    const auto a = letters(x), b = letters(y);
    const auto script = tw::cli::edit_script(views(a), views(b));
    EXPECT_EQ(apply(a, b, script), b) << x << " -> " << y;
    EXPECT_EQ(edits(script), fewest_edits(a, b)) << x << " -> " << y;
  }
  std::mt19937 random(24);
  for (int round = 0; round < 2000; ++round) {
    std::string x(random() % 12, 'a'), y(random() % 12, 'a');
    for (char& c : x) c = static_cast<char>('a' + random() % 3);
    for (char& c : y) c = static_cast<char>('a' + random() % 3);
    const auto a = letters(x), b = letters(y);
    const auto script = tw::cli::edit_script(views(a), views(b));
    ASSERT_EQ(apply(a, b, script), b) << x << " -> " << y;
    ASSERT_EQ(edits(script), fewest_edits(a, b)) << x << " -> " << y;
  }
}

// Past the limit of edits the part between the common ends is replaced whole.
TEST(LineDiff, BeyondTheLimitOneReplacement) {
  const auto a = letters("headABCDEFtail"), b = letters("headabcdeftail");
  using enum Edit;
  const std::vector<Edit> replaced = {Keep,   Keep,   Keep,   Keep,   Delete, Delete, Delete, Delete, Delete, Delete,
                                      Insert, Insert, Insert, Insert, Insert, Insert, Keep,   Keep,   Keep,   Keep};
  EXPECT_EQ(tw::cli::edit_script(views(a), views(b), 11), replaced);
  EXPECT_EQ(edits(tw::cli::edit_script(views(a), views(b), 12)), 12u);
  const auto c = letters("abcXdefYghi"), d = letters("abcdefghi");
  EXPECT_EQ(apply(c, d, tw::cli::edit_script(views(c), views(d), 2)), d);
}

// Hunks with three lines of context, merged when at most six lines part them, and a
// last line without its line break marked as such.
TEST(LineDiff, UnifiedHunks) {
  EXPECT_EQ(tw::cli::unified_diff("m.py", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n", "a\nB\nc\nd\ne\nf\ng\nh\nI\nj\n"),
            "--- m.py\n+++ m.py\n@@ -1,10 +1,10 @@\n a\n-b\n+B\n c\n d\n e\n f\n g\n h\n-i\n+I\n j\n");
  EXPECT_EQ(tw::cli::unified_diff("m.py", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "1\nx\n3\n4\n5\n6\n7\n8\n9\ny\n"),
            "--- m.py\n+++ m.py\n@@ -1,5 +1,5 @@\n 1\n-2\n+x\n 3\n 4\n 5\n@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n+y\n");
  EXPECT_EQ(tw::cli::unified_diff("m.py", "x = 1", "x = 1\n"),
            "--- m.py\n+++ m.py\n@@ -1,1 +1,1 @@\n-x = 1\n\\ No newline at end of file\n+x = 1\n");
  EXPECT_EQ(tw::cli::unified_diff("m.py", "", "x\n"), "--- m.py\n+++ m.py\n@@ -0,0 +1,1 @@\n+x\n");
}

// Many hunks far apart (each placed by the lines before it) apply back to the new text.
TEST(LineDiff, ManyHunksApply) {
  std::string before, after;
  for (int i = 0; i < 3000; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    before += line;
    after += i % 9 == 4 ? "changed " + line : i % 17 == 3 ? "" : line;
    if (i % 23 == 7) after += "added\n";
  }
  const std::string diff = tw::cli::unified_diff("m.py", before, after);
  EXPECT_EQ(patch(before, diff), after);
}
