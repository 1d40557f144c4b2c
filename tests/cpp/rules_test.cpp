/*
 * Checks that the hand-written name-case scans give the same answer as Unicode-mode regular
 * expressions for each name in a fixed list.
 */
#include <gtest/gtest.h>

#include <string>

#include "rules/name_case.h"
#include "support/regex.h"

namespace {

// The scans agree with the patterns they stand for, on names around every edge.
TEST(NameCase, ScansAgreeWithTheirPatterns) {
  static const tw::LazyRegex upper{"^_?[A-Z][A-Z0-9_]*$", tw::RegexMode::Unicode};
  static const tw::LazyRegex pascal{"^_?[A-Z][A-Za-z0-9]*$", tw::RegexMode::Unicode};
  static const tw::LazyRegex snake{"^_{0,2}[a-z][a-z0-9_]*_{0,2}$", tw::RegexMode::Unicode};
  // The names probe each edge: empty and underscore-only names, counts of leading and trailing
  // underscores, a leading digit, a hyphen, non-ASCII letters and a trailing newline.
  const char* names[] = {"", "_", "__", "___", "A", "_A", "__A", "A_", "AB_1", "A1b", "Ab", "_Ab", "a",
                         "_a", "__a", "___a", "a__", "a___", "a_b1", "aB", "1a", "A-B", "\xc3\xa9", "a\xc3\xa9",
                         "\xc3\x89T\xc3\x89", "X\n", "x\n", "MAX_RETRIES", "XMLGet", "get_value", "_load"};
  for (const char* name : names) {
    EXPECT_EQ(tw::rules::is_upper_case(name), upper.is_match(name)) << name;
    EXPECT_EQ(tw::rules::is_pascal_case(name), pascal.is_match(name)) << name;
    EXPECT_EQ(tw::rules::is_snake_case(name), snake.is_match(name)) << name;
  }
}

}  // namespace
