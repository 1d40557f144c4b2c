#include <gtest/gtest.h>

#include <string>

#include "cli/json.h"

namespace json = tw::cli::json;

namespace {

std::string decoded(std::string_view raw) {
  auto s = json::decode_string(raw);
  EXPECT_TRUE(s.has_value()) << raw;
  return s.value_or("<error>");
}

std::string written(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

}  // namespace

TEST(CliJson, ObjectMembersKeepRawValuesInOrder) {
  auto f = json::parse_object(R"( {"id": [1, {"a": null}, "x\"y"], "src" : "a\nb", "n": -1.5e3, "t": true} )");
  ASSERT_TRUE(f.has_value()) << f.error();
  ASSERT_EQ(f->size(), 4u);
  EXPECT_EQ((*f)[0].key, "id");
  EXPECT_EQ((*f)[0].raw, R"([1, {"a": null}, "x\"y"])");
  EXPECT_EQ((*f)[1].key, "src");
  EXPECT_EQ((*f)[1].raw, R"("a\nb")");
  EXPECT_EQ((*f)[2].raw, "-1.5e3");
  EXPECT_EQ((*f)[3].raw, "true");
  EXPECT_TRUE(json::parse_object("{}").has_value());
  EXPECT_TRUE(json::parse_object(R"({"k\u0041": {}})").value()[0].key == "kA");
}

TEST(CliJson, MalformedObjectsAreRefused) {
  for (const char* bad : {"", "[]", "{", "{\"a\"}", "{\"a\": }", "{\"a\": 1,}", "{\"a\": 01}",
                          "{\"a\": [1 2]}", "{\"a\": \"\\x\"}", "{\"a\": \"\t\"}", "{\"a\": 1} x",
                          "{\"a\": tru}", "{\"a\": [}", "{\"a\": {\"b\" 1}}", "{\"a\": \"\\u12\"}"}) {
    EXPECT_FALSE(json::parse_object(bad).has_value()) << bad;
  }
}

TEST(CliJson, DeepNestingIsScannedWithoutRecursion) {
  std::string deep = "{\"id\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
  auto f = json::parse_object(deep);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ((*f)[0].raw.size(), 400000u);
  EXPECT_FALSE(json::parse_object("{\"id\": " + std::string(1000, '[') + "}").has_value());
}

TEST(CliJson, StringsDecodeToUtf8) {
  struct Case {
    const char* raw;
    std::string text;
  };
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20ac")", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},           // a surrogate pair: one code point
      {R"("\ud800x")", "\xED\xA0\x80x"},                  // lone high surrogate
      {R"("\udc80")", "\xED\xB2\x80"},                    // lone low surrogate
      {R"("\udc00\ud800")", "\xED\xB0\x80\xED\xA0\x80"},  // reversed pair stays two
      {"\"\xC3\xA9 raw\"", "\xC3\xA9 raw"},
      {R"("\u0000")", std::string(1, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.raw), c.text) << c.raw;
}

TEST(CliJson, WritingIsAsciiAndRoundTrips) {
  struct Case {
    std::string text;
    const char* json;
  };
  const Case cases[] = {
      {"it's \"q\" \\", R"("it's \"q\" \\")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"\xC3\xA9\xE2\x82\xAC", R"("\u00e9\u20ac")"},
      {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
      {"\xED\xA0\x80", R"("\ud800")"},
      {"\xFF" "a\x80", R"("\udcffa\udc80")"},    // invalid bytes: surrogateescape
      {"\xC0\x80", R"("\udcc0\udc80")"},          // overlong encoding is invalid
      {"\xE2\x82", R"("\udce2\udc82")"},          // truncated sequence
      {"\xF4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written(c.text), c.json);
  }
  // Everything that is valid UTF-8 or a generalized surrogate comes back unchanged.
  for (const std::string text : {"x = '\xC3\xA9'\n", "\xED\xA0\x80\xF0\x9F\x98\x80", "\"\\"}) {
    EXPECT_EQ(decoded(written(text)), text);
  }
}
