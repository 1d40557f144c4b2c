// Literal values against CPython: str and bytes bodies under every grammar and number
// tokens (tables generated from the oracle by tools/gen_literal_cases.py), plus the
// character-name and newline details.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/literals.h"
#include "text/unicode.h"
#include "tree/float_repr.h"

namespace tw::text {}
namespace tw::tree {}
namespace tw::parser {}
namespace tw::compile {}
using namespace tw::text;
using namespace tw::tree;
using namespace tw::parser;
using namespace tw::compile;
using tw::Grammar;

namespace {

struct Expected {
  // values holds code points for str cases and byte values for bytes cases; error is compared only
  // when ok is false.
  bool ok;
  std::vector<std::uint32_t> values;
  const char* error;
};
struct StrCase {
  // The trace prints grammar g as 3.(12+g), and the value is cast directly to Grammar.
  int grammar;
  const char* body;
  bool raw;
  Expected expected;
};
struct BytesCase {
  const char* body;
  bool raw;
  Expected expected;
};
struct NumberCase {
  const char* text;
  const char* value;  // str(int), repr(float), or repr of the imaginary part
};

// The same case file is included three times, each time with one macro defined, so each array gets
// only the cases written with that macro; the trailing macro arguments become the values.
const StrCase STR_CASES[] = {
#define STR_CASE(g, body, raw, ok, error, ...) {g, body, raw, {ok, {__VA_ARGS__}, error}},
#include "literal_cases.inc"
#undef STR_CASE
};
const BytesCase BYTES_CASES[] = {
#define BYTES_CASE(body, raw, ok, error, ...) {body, raw, {ok, {__VA_ARGS__}, error}},
#include "literal_cases.inc"
#undef BYTES_CASE
};
const NumberCase NUMBER_CASES[] = {
#define NUMBER_CASE(text, value) {text, value},
#include "literal_cases.inc"
#undef NUMBER_CASE
};

// Replaces control bytes and bytes from 0x7F up with \xNN, so a trace stays readable ASCII; for
// example, the UTF-8 é becomes \xc3\xa9.
std::string printable(const char* body) {
  std::string out;
  for (const char* p = body; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

TEST(Literals, StrBodiesDecodeLikeCPython) {
  for (const StrCase& c : STR_CASES) {
    auto got = decode_str_version(c.body, c.raw, static_cast<Grammar>(c.grammar));
    SCOPED_TRACE("3." + std::to_string(12 + c.grammar) + (c.raw ? " raw " : " ") + printable(c.body));
    // A valid body must give exactly the expected code points; an invalid one must give exactly
    // the expected message.
    if (c.expected.ok) {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(std::vector<std::uint32_t>(got->begin(), got->end()), c.expected.values);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.expected.error);
    }
  }
}

// The parser decodes every piece of a literal onto one growing buffer: each append
// keeps what is there and adds exactly the piece, whichever path decodes it.
TEST(Literals, StrBodiesAppendToABuffer) {
  // The bodies cover plain ASCII, an escape, UTF-8, a \N{} name, and long runs of 300 and 5000
  // characters, so several decoding paths append to the same buffer.
  const std::vector<std::string> bodies = {"a", "plain ascii text", "tab\\t", "caf\xc3\xa9", std::string(300, 'x'),
                                           "\\N{DIGIT ONE}", std::string(5000, 'y'), "z"};
  std::u32string buffer = U"start";
  std::u32string expected = U"start";
  for (int round = 0; round < 3; ++round) {
    for (const std::string& body : bodies) {
      // An empty result from decode_str_append means success. The size check after each append
      // catches lost or duplicated text before the final comparison.
      ASSERT_FALSE(decode_str_append(buffer, body, false, Grammar::Py313).has_value()) << body;
      auto alone = decode_str_version(body, false, Grammar::Py313);
      ASSERT_TRUE(alone.has_value());
      expected += *alone;
      ASSERT_EQ(buffer.size(), expected.size()) << body;
    }
  }
  EXPECT_TRUE(buffer == expected);
}

TEST(Literals, BytesBodiesDecodeLikeCPython) {
  for (const BytesCase& c : BYTES_CASES) {
    // Bytes are widened to uint32 so the same Expected layout serves both str and bytes cases.
    auto got = decode_bytes(c.body, c.raw);
    SCOPED_TRACE(std::string(c.raw ? "raw " : "") + printable(c.body));
    if (c.expected.ok) {
      ASSERT_TRUE(got.has_value()) << got.error();
      std::vector<std::uint32_t> bytes;
      for (unsigned char b : *got) bytes.push_back(b);
      EXPECT_EQ(bytes, c.expected.values);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.expected.error);
    }
  }
}

TEST(Literals, NumbersHaveCPythonsValues) {
  for (const NumberCase& c : NUMBER_CASES) {
    // Each number gets its own fresh arena.
    Arena arena;
    auto got = number(c.text, arena);
    ASSERT_TRUE(got.has_value()) << c.text;
    std::string text;
    // An int compares by its digit string, a float by its repr, and an imaginary literal by the
    // repr of its imaginary part.
    switch (got->kind()) {
      case ConstantKind::Int: text = got->int_digits(); break;
      case ConstantKind::Float: text = float_repr(got->as_float(), true); break;
      case ConstantKind::Complex: text = float_repr(got->as_imaginary(), true); break;
      default: FAIL() << c.text;
    }
    EXPECT_EQ(text, c.value) << c.text;
    // A trailing j or J must be what makes the kind Complex.
    const bool imaginary = std::string_view(c.text).back() == 'j' || std::string_view(c.text).back() == 'J';
    EXPECT_EQ(got->kind() == ConstantKind::Complex, imaginary) << c.text;
  }
}

TEST(Literals, InvalidFloatTextIsAnError) {
  Arena arena;
  // The tokenizer never hands these over; the message shows the cleaned text.
  auto bad = number("1.2.3", arena);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "invalid float literal 1.2.3");
  // The message for "1e_J" shows 1e, with the underscore and the imaginary suffix removed.
  auto bad_imaginary = number("1e_J", arena);
  ASSERT_FALSE(bad_imaginary.has_value());
  EXPECT_EQ(bad_imaginary.error(), "invalid float literal 1e");
}

TEST(Literals, NormalizeNewlinesCopiesOnlyWhenNeeded) {
  std::string storage;
  const std::string_view plain = "a\nb";
  // Text without a carriage return comes back as a view of the input itself, not of storage.
  EXPECT_EQ(normalize_newlines(plain, storage).data(), plain.data());
  struct Row { const char* in; const char* out; };
  // A CRLF pair and a lone CR each become one LF, so "\r\r\n\n\r" turns into four LFs.
  const Row rows[] = {{"a\r\nb", "a\nb"}, {"a\rb", "a\nb"}, {"\r\r\n\n\r", "\n\n\n\n"}, {"x\r", "x\n"}};
  for (const Row& r : rows) EXPECT_EQ(normalize_newlines(r.in, storage), r.out);
}

TEST(UnicodeNames, VersionsAddNamesAndRanges) {
  struct Row {
    const char* name;
    std::optional<char32_t> py312, py313, py314;
  };
  // nullopt marks a name that a grammar's table lacks. The two CJK rows bound the ideograph range
  // (323AF is found, 323B0 is not). "bel" and "Bell" show that case is ignored and that the BEL
  // alias differs from BELL. Named sequences are not found.
  const Row rows[] = {
      {"ABACUS", 0x1F9EE, 0x1F9EE, 0x1F9EE},  // first entry of the base table
      {"IDEOGRAPHIC DESCRIPTION CHARACTER HORIZONTAL REFLECTION", std::nullopt, 0x2FFE, 0x2FFE},
      {"ALIEN CRAB STEPPING LEFT", std::nullopt, std::nullopt, 0x1CC51},
      {"CJK UNIFIED IDEOGRAPH-2EBF0", std::nullopt, 0x2EBF0, 0x2EBF0},
      {"CJK UNIFIED IDEOGRAPH-323AF", 0x323AF, 0x323AF, 0x323AF},
      {"CJK UNIFIED IDEOGRAPH-323B0", std::nullopt, std::nullopt, std::nullopt},
      {"HANGUL SYLLABLE HIH", 0xD7A3, 0xD7A3, 0xD7A3},  // the last syllable
      {"HANGUL SYLLABLE A", 0xC544, 0xC544, 0xC544},    // empty leading and trailing parts
      {"bel", 7, 7, 7},
      {"Bell", 0x1F514, 0x1F514, 0x1F514},
      {"TAMIL SYLLABLE KSSA", std::nullopt, std::nullopt, std::nullopt},  // a named sequence
  };
  for (const Row& r : rows) {
    EXPECT_EQ(lookup_name(r.name, Grammar::Py312), r.py312) << r.name;
    EXPECT_EQ(lookup_name(r.name, Grammar::Py313), r.py313) << r.name;
    EXPECT_EQ(lookup_name(r.name, Grammar::Py314), r.py314) << r.name;
  }
}
