#include "cli/json.h"

#include <cstdint>

#include "text/utf8.h"

namespace tw::cli::json {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Scans JSON text without building values. Iterative (an explicit bracket stack), so a
// deeply nested "id" cannot exhaust the stack.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : s_(text) {}

  std::size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void skip_space() {
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
  }
  bool eat(char c) {
    if (peek() != c || at_end()) return false;
    ++pos_;
    return true;
  }

  // Moves past one string literal starting at pos (which holds '"').
  bool skip_string(std::string& error) {
    ++pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return fail(error, "control character in string");
      if (c == '\\') {
        if (pos_ >= s_.size()) break;
        const char e = s_[pos_++];
        if (e == 'u') {
          for (int i = 0; i < 4; ++i) {
            if (pos_ >= s_.size() || hex_value(s_[pos_]) < 0) return fail(error, "bad \\u escape");
            ++pos_;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return fail(error, "bad escape");
        }
      }
    }
    return fail(error, "unterminated string");
  }

  // Moves past one value of any kind; false with a message when it is malformed.
  bool skip_value(std::string& error) {
    std::vector<char> open;  // '[' or '{' per nesting level
    bool expect_value = true;
    for (;;) {
      skip_space();
      if (expect_value) {
        const char c = peek();
        if (at_end()) return fail(error, "value expected");
        if (c == '[' || c == '{') {
          ++pos_;
          open.push_back(c);
          skip_space();
          if (eat(c == '[' ? ']' : '}')) {
            open.pop_back();
            expect_value = false;
          } else if (c == '{') {
            if (!key(error)) return false;
          }
          if (expect_value) continue;
        } else if (c == '"') {
          if (!skip_string(error)) return false;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
          if (!number(error)) return false;
        } else if (!word("true") && !word("false") && !word("null")) {
          return fail(error, "value expected");
        }
        expect_value = false;
        continue;
      }
      // After a value: close brackets, or a separator inside one.
      if (open.empty()) return true;
      skip_space();
      const char close = open.back() == '[' ? ']' : '}';
      if (eat(close)) {
        open.pop_back();
        continue;
      }
      if (!eat(',')) return fail(error, "',' or closing bracket expected");
      skip_space();
      if (open.back() == '{' && !key(error)) return false;
      expect_value = true;
    }
  }

  // A member key and its colon; `text` gets the key's literal, quotes included.
  bool key(std::string& error, std::string_view* text = nullptr) {
    skip_space();
    if (peek() != '"') return fail(error, "key expected");
    const std::size_t start = pos_;
    if (!skip_string(error)) return false;
    if (text) *text = s_.substr(start, pos_ - start);
    skip_space();
    if (!eat(':')) return fail(error, "':' expected");
    return true;
  }

 private:
  bool fail(std::string& error, const char* what) {
    error = std::string(what) + " at byte " + std::to_string(pos_);
    return false;
  }
  bool word(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }
  bool digits() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }
  bool number(std::string& error) {
    eat('-');
    if (eat('0')) {
      // no leading zeros
    } else if (!digits()) {
      return fail(error, "bad number");
    }
    if (eat('.') && !digits()) return fail(error, "bad number");
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (!eat('+')) eat('-');
      if (!digits()) return fail(error, "bad number");
    }
    return true;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

std::expected<std::vector<Field>, std::string> parse_object(std::string_view text) {
  Scanner sc(text);
  std::string error;
  std::vector<Field> fields;
  sc.skip_space();
  if (!sc.eat('{')) return std::unexpected("an object expected");
  sc.skip_space();
  if (!sc.eat('}')) {
    for (;;) {
      std::string_view key_text;
      if (!sc.key(error, &key_text)) return std::unexpected(error);
      auto key = decode_string(key_text);
      if (!key) return std::unexpected(key.error());
      sc.skip_space();
      const std::size_t value_start = sc.pos();
      if (!sc.skip_value(error)) return std::unexpected(error);
      fields.push_back({std::move(*key), text.substr(value_start, sc.pos() - value_start)});
      sc.skip_space();
      if (sc.eat('}')) break;
      if (!sc.eat(',')) return std::unexpected("',' or '}' expected at byte " + std::to_string(sc.pos()));
    }
  }
  sc.skip_space();
  if (!sc.at_end()) return std::unexpected("text after the object at byte " + std::to_string(sc.pos()));
  return fields;
}

std::expected<std::string, std::string> decode_string(std::string_view raw) {
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::unexpected("a string expected");
  std::string out;
  out.reserve(raw.size());
  const std::string_view body = raw.substr(1, raw.size() - 2);
  auto hex4 = [&](std::size_t at, std::uint32_t& v) {
    if (at + 4 > body.size()) return false;
    v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      const int h = hex_value(body[k]);
      if (h < 0) return false;
      v = v * 16 + static_cast<std::uint32_t>(h);
    }
    return true;
  };
  for (std::size_t i = 0; i < body.size();) {
    const char c = body[i];
    if (c != '\\') {
      // Copy the run up to the next escape in one go.
      std::size_t j = body.find('\\', i);
      if (j == std::string_view::npos) j = body.size();
      out.append(body.substr(i, j - i));
      i = j;
      continue;
    }
    if (i + 1 >= body.size()) return std::unexpected("bad escape");
    const char e = body[i + 1];
    i += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        std::uint32_t cp;
        if (!hex4(i, cp)) return std::unexpected("bad \\u escape");
        i += 4;
        std::uint32_t low;
        if (cp >= 0xD800 && cp < 0xDC00 && i + 6 <= body.size() && body[i] == '\\' && body[i + 1] == 'u' &&
            hex4(i + 2, low) && low >= 0xDC00 && low < 0xE000) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
        text::append_utf8(out, cp);
        break;
      }
      default:
        return std::unexpected("bad escape");
    }
  }
  return out;
}

void write_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  auto u_escape = [&](std::uint32_t v) {
    out += "\\u";
    out += HEX[(v >> 12) & 15];
    out += HEX[(v >> 8) & 15];
    out += HEX[(v >> 4) & 15];
    out += HEX[v & 15];
  };
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (b < 0x20 || b == 0x7F) u_escape(b);
          else out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    // A multi-byte sequence: its length from the lead byte, then the continuation bytes.
    std::size_t len = 0;
    std::uint32_t cp = 0, min = 0;
    if (b >= 0xC2 && b < 0xE0) len = 2, cp = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b < 0xF0) len = 3, cp = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b < 0xF5) len = 4, cp = b & 0x07, min = 0x10000;
    bool valid = len != 0 && i + len <= n;
    for (std::size_t k = 1; valid && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) valid = false;
      else cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (valid && (cp < min || cp > 0x10FFFF)) valid = false;
    if (!valid) {
      u_escape(0xDC00 + b);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      u_escape(0xD800 + (cp >> 10));
      u_escape(0xDC00 + (cp & 0x3FF));
    } else {
      u_escape(cp);  // includes the generalized encoding of a lone surrogate
    }
    i += len;
  }
  out += '"';
}

}  // namespace tw::cli::json
