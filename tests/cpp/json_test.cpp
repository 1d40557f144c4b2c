/*
 * Checks the JSON reader and writer from support/json.h. parse yields either a document or an
 * error, and describe turns an error plus its source text into a message with line, column and
 * character offset. A parsed document is walked from root through member lookups and first/next
 * links resolved by child, with raw giving a value's exact source span and string_text its decoded
 * text. Other tests cover error kinds, replacement of lone surrogates, reading very deep nesting,
 * the escaping style inferred from a document, and write_string, whose output each case parses
 * back to check the round trip.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/json.h"

namespace json = tw::json;

namespace {

// Folds a parse into one comparable string: a fixed marker when the text is accepted, otherwise
// the described error. error() is therefore read only on a failed parse, and a case that wrongly
// parses fails with a readable mismatch.
std::string refusal(std::string_view text) {
  auto doc = json::parse(text);
  if (doc) return "<accepted>";
  return json::describe(doc.error(), text);
}

}  // namespace

// Every malformed form, with Python's wording and position (line, column and offset
// counted in characters).
TEST(Json, RefusalsCarryMessageAndPosition) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"", "Expecting value: line 1 column 1 (char 0)"},
      {"  \n ", "Expecting value: line 2 column 2 (char 4)"},
      {"} x", "Expecting value: line 1 column 1 (char 0)"},
      {"{} x", "Extra data: line 1 column 4 (char 3)"},
      {"{}\n\n  {}", "Extra data: line 3 column 3 (char 6)"},
      {"01", "Extra data: line 1 column 2 (char 1)"},
      {"1.", "Extra data: line 1 column 2 (char 1)"},
      {"[1.]", "Expecting ',' delimiter: line 1 column 3 (char 2)"},
      {"[1e]", "Expecting ',' delimiter: line 1 column 3 (char 2)"},
      {"[1e+]", "Expecting ',' delimiter: line 1 column 3 (char 2)"},
      {"-", "Expecting value: line 1 column 1 (char 0)"},
      {"[-x]", "Expecting value: line 1 column 2 (char 1)"},
      {"[+1]", "Expecting value: line 1 column 2 (char 1)"},
      {"[.5]", "Expecting value: line 1 column 2 (char 1)"},
      {"tru", "Expecting value: line 1 column 1 (char 0)"},
      {"[True]", "Expecting value: line 1 column 2 (char 1)"},
      {"'a'", "Expecting value: line 1 column 1 (char 0)"},
      {"[1,]", "Expecting value: line 1 column 4 (char 3)"},
      {"[", "Expecting value: line 1 column 2 (char 1)"},
      {"[1 2]", "Expecting ',' delimiter: line 1 column 4 (char 3)"},
      {"[1, 2", "Expecting ',' delimiter: line 1 column 6 (char 5)"},
      {"{", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
      {"{\"a\":1,}", "Expecting property name enclosed in double quotes: line 1 column 8 (char 7)"},
      {"{'a': 1}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
      {"{a: 1}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
      {"{\"a\" 1}", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
      {"{\"a\"", "Expecting ':' delimiter: line 1 column 5 (char 4)"},
      {"{\"a\":1 \"b\":2}", "Expecting ',' delimiter: line 1 column 8 (char 7)"},
      {"{\"a\":1", "Expecting ',' delimiter: line 1 column 7 (char 6)"},
      {"[1] // c", "Extra data: line 1 column 5 (char 4)"},
      {"\"abc", "Unterminated string starting at: line 1 column 1 (char 0)"},
      {"[\"\\", "Unterminated string starting at: line 1 column 2 (char 1)"},
      {"\"a\\x\"", "Invalid \\escape: 'x': line 1 column 4 (char 3)"},
      {"\"a\\'\"", "Invalid \\escape: ''': line 1 column 4 (char 3)"},
      {"\"\\\xc3\xa9\"", "Invalid \\escape: '\xc3\xa9': line 1 column 3 (char 2)"},
      {"\"a\\u12g4\"", "Invalid \\uXXXX escape: line 1 column 4 (char 3)"},
      {"\"\\u12", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
      {"\"a\x01\"", "Invalid control character at: line 1 column 3 (char 2)"},
      {"\"a\tb\"", "Invalid control character at: line 1 column 3 (char 2)"},
      {"\"a\nb\"", "Invalid control character at: line 1 column 3 (char 2)"},
      // Characters, not bytes: "é" is two bytes and one character.
      {"{\"\xc3\xa9\": \"\xc3\xa9\x02\"}", "Invalid control character at: line 1 column 9 (char 8)"},
      {"[\"\xf0\x9f\x98\x80\",\n \xf0\x9f\x98\x80]", "Expecting value: line 2 column 2 (char 7)"},
      {"\xef\xbb\xbf{}", "Expecting value: line 1 column 1 (char 0)"},
      // The constants JSON lacks, and keys given twice, have plain messages.
      {"NaN", "NaN"},
      {"[1, Infinity]", "Infinity"},
      {"{\"x\": -Infinity}", "-Infinity"},
      {"{\"a\": 1, \"a\": 2}", "duplicate JSON keys"},
      {"{\"a\": 1, \"\\u0061\": 2}", "duplicate JSON keys"},
      {"[{\"o\": [{\"k\": 1, \"j\": 2, \"k\": 3}]}]", "duplicate JSON keys"},
  };
  // Streaming c.text into the assertion names the failing input in the report.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.text), c.message) << c.text;
}

TEST(Json, ErrorKindsTellDuplicatesAndConstantsApart) {
  EXPECT_EQ(json::parse("{\"a\":1,\"a\":1}").error().kind, json::Error::Kind::Duplicate);
  EXPECT_EQ(json::parse("-Infinity").error().kind, json::Error::Kind::Constant);
  // A stray comma is plain syntax, neither a duplicate nor a refused constant.
  EXPECT_EQ(json::parse("[,]").error().kind, json::Error::Kind::Syntax);
  // Many keys (compared after sorting): the duplicate among them is found; distinct keys
  // with equal prefixes or differing only through escapes are not duplicates.
  std::string many = "{";
  // Builds keys k0 to k39, each followed by a comma, so the member appended below closes the
  // object.
  for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  // "k" is a prefix of every other key yet is not equal to any of them, so this parses.
  EXPECT_TRUE(json::parse(many + "\"k\": 0}").has_value());
  // k17 already appears among the 40, so the repeat is caught.
  EXPECT_EQ(json::parse(many + "\"k17\": 0}").error().kind, json::Error::Kind::Duplicate);
  EXPECT_TRUE(json::parse("{\"a\": 1, \"\\u0062\": 2, \"ab\": 3, \"A\": 4}").has_value());
}

TEST(Json, ValuesKeepTheirSpansAndForms) {
  const std::string_view text =
      " {\"cells\": [ {\"source\" : [\"a\\n\", \"b\"]}, {\"source\": \"x\\u00e9\\ud83d\\ude00\"} ],"
      " \"n\": -0.5e+3, \"t\": true, \"f\": false, \"z\": null, \"e\": {}, \"\\u006b\": []} ";
  auto doc = json::parse(text);
  ASSERT_TRUE(doc.has_value()) << json::describe(doc.error(), text);
  const auto& root = doc->root();
  EXPECT_EQ(root.kind, json::Kind::Object);
  // Seven members: cells, n, t, f, z, e and the escaped k.
  EXPECT_EQ(root.count, 7u);
  const auto* cells = doc->member(root, "cells");
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->count, 2u);
  // first and next hold links that child resolves to nodes. Here the first element of cells is
  // looked up for its "source" member.
  const auto* first = doc->member(*doc->child(cells->first), "source");
  EXPECT_EQ(doc->raw(*first), "[\"a\\n\", \"b\"]");
  EXPECT_EQ(doc->string_text(*doc->child(first->first)), "a\n");
  // Following next from the first element of cells reaches the second.
  const auto* second = doc->member(*doc->child(doc->child(cells->first)->next), "source");
  EXPECT_EQ(doc->raw(*second), "\"x\\u00e9\\ud83d\\ude00\"");
  EXPECT_EQ(doc->string_text(*second), "x\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(doc->raw(*doc->member(root, "n")), "-0.5e+3");
  EXPECT_TRUE(doc->member(root, "t")->boolean);
  EXPECT_FALSE(doc->member(root, "f")->boolean);
  EXPECT_EQ(doc->member(root, "z")->kind, json::Kind::Null);
  EXPECT_EQ(doc->raw(*doc->member(root, "e")), "{}");
  EXPECT_EQ(doc->member(root, "k")->kind, json::Kind::Array);  // an escaped key
  EXPECT_EQ(doc->member(root, "missing"), nullptr);
  // The root's span excludes the one space on each side of the text.
  EXPECT_EQ(doc->raw(root), text.substr(1, text.size() - 2));
}

TEST(Json, LoneSurrogatesDecodeAsReplacementAndAreReported) {
  auto doc = json::parse("[\"a\\ud800b\", \"\\udc00\", \"\\ud800\\u0041\", \"\\ud83d\\ude00\"]");
  ASSERT_TRUE(doc.has_value());
  const std::string expected[] = {"a\xef\xbf\xbd" "b", "\xef\xbf\xbd", "\xef\xbf\xbd" "A", "\xf0\x9f\x98\x80"};
  const bool lone[] = {true, true, true, false};
  int k = 0;
  // Walks the array's elements by next links until child yields null, with k indexing the expected
  // values in step.
  for (const auto* item = doc->child(doc->root().first); item; item = doc->child(item->next), ++k) {
    bool flag = false;
    // The optional flag argument reports whether any lone surrogate was replaced in this string.
    EXPECT_EQ(doc->string_text(*item, &flag), expected[k]);
    EXPECT_EQ(flag, lone[k]) << k;
  }
}

TEST(Json, DeepNestingIsReadWithoutRecursion) {
  const std::size_t depth = 1'000'000;
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  auto doc = json::parse(deep);
  ASSERT_TRUE(doc.has_value());
  // One node per array, so a million nested arrays give exactly a million nodes.
  EXPECT_EQ(doc->nodes.size(), depth);
  std::string objects;
  // 100000 nested objects each holding the next under key "a", closed after the innermost value 1.
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  objects += "1" + std::string(100000, '}');
  EXPECT_TRUE(json::parse(objects).has_value());
  // With only openers, the missing value is reported at the end of the text, offset 1000000, which
  // is column 1000001.
  EXPECT_EQ(refusal(std::string(depth, '[')), "Expecting value: line 1 column 1000001 (char 1000000)");
}

TEST(Json, StyleFollowsTheDocument) {
  // One raw é and one escaped é: the raw one decides, so ascii is off.
  auto raw = json::parse("[\"\xc3\xa9\", \"\\u00e9\"]").value();
  EXPECT_FALSE(raw.style.ascii);  // raw non-ASCII present: written raw
  // An uppercase hex escape with no raw non-ASCII sets both flags.
  auto ascii = json::parse("[\"\\u00E9\", \"a\"]").value();
  EXPECT_TRUE(ascii.style.ascii);
  EXPECT_TRUE(ascii.style.upper_hex);
  auto plain = json::parse("[\"a\\n\"]").value();
  EXPECT_FALSE(plain.style.ascii);
  EXPECT_FALSE(plain.style.upper_hex);
}

TEST(Json, WriteStringEscapesAsTheStyleSays) {
  struct Case {
    std::string_view text;
    bool ascii;
    std::string_view literal;
  };
  const Case cases[] = {
      {"a\"b\\c/", false, R"("a\"b\\c/")"},
      {"\b\t\n\f\r", false, R"("\b\t\n\f\r")"},
      {std::string_view("\x00\x01\x1f\x7f", 4), false, "\"\\u0000\\u0001\\u001f\x7f\""},
      {"x\xc3\xa9\xf0\x9f\x98\x80", false, "\"x\xc3\xa9\xf0\x9f\x98\x80\""},
      {"x\xc3\xa9\xf0\x9f\x98\x80\x7f", true, R"("x\u00e9\ud83d\ude00\u007f")"},
      {"", false, R"("")"},
  };
  for (const auto& c : cases) {
    std::string out;
    json::Style style;
    style.ascii = c.ascii;
    // write_string appends the quoted literal to out.
    json::write_string(out, c.text, style);
    EXPECT_EQ(out, c.literal);
    // What is written reads back as the same text.
    auto doc = json::parse(out);
    ASSERT_TRUE(doc.has_value()) << out;
    // Decoding the written literal must give back exactly the input bytes.
    EXPECT_EQ(doc->string_text(doc->root()), c.text);
  }
  std::string upper;
  // Both flags set: é is escaped, with uppercase hex digits.
  json::write_string(upper, "\xc3\xa9", json::Style{true, true});
  EXPECT_EQ(upper, R"("\u00E9")");
}
