#pragma once
// A strict JSON reader that keeps where every value stands in the document.
//
// The document is read without recursion into a flat list of nodes (pre-order, each
// container linking its first child, each child its next sibling), so any nesting depth
// is read without touching the stack and nothing is torn down recursively. Every node
// keeps the byte span of its value's text, so a caller can replace exactly one value
// in the original text and leave every other byte alone. Strings are checked while
// reading and decoded only when asked for.
//
// Refused: anything RFC 8259 refuses (trailing commas, leading zeros, single quotes,
// comments, raw control characters in strings, bad escapes, text after the value),
// the constants NaN, Infinity and -Infinity, and a key that occurs twice in one object.
// Syntax errors carry Python's json wording; `describe` adds Python's position suffix.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tw::json {

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

inline constexpr std::uint32_t NONE = 0xFFFFFFFFu;

struct Node {
  Kind kind = Kind::Null;
  bool boolean = false;      // Bool: its value
  bool escaped = false;      // String: the literal holds a backslash escape
  bool key_escaped = false;  // object member: its key holds a backslash escape
  std::uint32_t first = NONE;  // Array/Object: first child
  std::uint32_t next = NONE;   // next sibling in the enclosing container
  std::uint32_t count = 0;     // Array/Object: number of children
  std::size_t start = 0, end = 0;          // the value's text: [start, end)
  std::size_t key_start = 0, key_end = 0;  // object member: its key literal, quotes included
};

// How the document writes its strings, so that written-back strings look alike.
struct Style {
  bool ascii = false;       // non-ASCII text is written as \u escapes, never raw
  bool upper_hex = false;   // \u escapes use upper-case hex digits
};

struct Error {
  enum class Kind : std::uint8_t {
    Syntax,     // `message` at `position` (Python's json wording)
    Duplicate,  // a key occurs twice in one object (`position`: the second key)
    Constant,   // NaN, Infinity or -Infinity (`message` names it)
  };
  Kind kind = Kind::Syntax;
  std::string message;
  std::size_t position = 0;  // byte offset into the document
};

class Document {
 public:
  std::string_view text;    // the document; must outlive this object
  std::vector<Node> nodes;  // nodes[0] is the top-level value
  Style style;

  const Node& root() const { return nodes[0]; }
  std::string_view raw(const Node& n) const { return text.substr(n.start, n.end - n.start); }
  std::string_view raw_key(const Node& n) const { return text.substr(n.key_start, n.key_end - n.key_start); }
  const Node* child(std::uint32_t index) const { return index == NONE ? nullptr : &nodes[index]; }
  // The member of an object with this (decoded) key, or null.
  const Node* member(const Node& object, std::string_view key) const;
  // A string node's decoded text; `lone_surrogate` (optional) is set when an escape of
  // an unpaired surrogate was decoded as U+FFFD.
  std::string string_text(const Node& n, bool* lone_surrogate = nullptr) const;
  bool key_is(const Node& member, std::string_view key) const;
};

// Reads a whole document: white space, one value, white space, end of text.
std::expected<Document, Error> parse(std::string_view text);

// "{message}: line {l} column {c} (char {o})" for a syntax error, where the line is 1 +
// the line feeds before the position and columns and offset count characters (UTF-8
// sequences); the plain message for the other kinds.
std::string describe(const Error& error, std::string_view text);

// What an escape of an unpaired surrogate decodes to: U+FFFD, or the surrogate's own
// three-byte (generalized UTF-8) form, which write_string's ASCII style writes back as
// the same escape.
enum class LoneSurrogate : std::uint8_t { Replace, Encode };

// A string literal (quotes included, already checked by `parse`) into UTF-8 text;
// `lone_surrogate` (optional) is set when an escape of an unpaired surrogate was met.
std::string decode_literal(std::string_view literal, LoneSurrogate how = LoneSurrogate::Replace,
                           bool* lone_surrogate = nullptr);

// Appends `text` as a JSON string literal: the short escapes for \b \t \n \f \r " and \,
// \u00XX for other control characters, everything else as itself. In the ASCII style,
// every character outside U+0020..U+007E as \u escapes (surrogate pairs above U+FFFF), a
// three-byte surrogate encoding as its escape, and a byte that is not UTF-8 as \udc80 +
// the byte (Python's surrogateescape), so the output is ASCII whatever the input.
void write_string(std::string& out, std::string_view text, const Style& style = {});

// JSON white space.
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace tw::json
