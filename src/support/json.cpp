#include "support/json.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw::json {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Four hex digits at `at`, or -1.
long hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return -1;
  long v = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const int h = hex_value(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// The UTF-8 sequence starting at `at` (one byte when it is not a valid lead).
std::string_view char_at(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  std::size_t len = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  return s.substr(at, std::min(len, s.size() - at));
}

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) { doc_.text = text; }

  std::expected<Document, Error> run() {
    skip();
    for (;;) {
      // A value is expected at pos_ (white space skipped; for a member, its key read).
      const Step step = value();
      if (step == Step::Failed) return std::unexpected(std::move(error_));
      if (step == Step::Opened) continue;
      // After a value: close containers, or a separator inside one.
      for (;;) {
        if (open_.empty()) {
          skip();
          if (pos_ < s_.size()) return fail("Extra data", pos_);
          doc_.style.ascii = escaped_non_ascii_ && !raw_non_ascii_;
          doc_.style.upper_hex = upper_hex_ && !lower_hex_;
          return std::move(doc_);
        }
        skip();
        const bool object = doc_.nodes[open_.back().node].kind == Kind::Object;
        if (peek() == (object ? '}' : ']')) {
          ++pos_;
          if (!close()) return std::unexpected(std::move(error_));
          continue;
        }
        if (peek() != ',' || pos_ >= s_.size()) return fail("Expecting ',' delimiter", pos_);
        ++pos_;
        skip();
        if (object && !key()) return std::unexpected(std::move(error_));
        break;
      }
    }
  }

 private:
  struct Open {
    std::uint32_t node;
    std::uint32_t last = NONE;  // the last child so far
  };

  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void skip() {
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
  }
  std::unexpected<Error> fail(std::string message, std::size_t at) {
    return std::unexpected(Error{Error::Kind::Syntax, std::move(message), at});
  }
  bool set_error(Error::Kind kind, std::string message, std::size_t at) {
    error_ = Error{kind, std::move(message), at};
    return false;
  }
  bool starts(std::string_view word) const { return s_.substr(pos_, word.size()) == word; }

  // Starts a node at pos_, linked into the open container.
  std::uint32_t add(Kind kind) {
    const auto index = static_cast<std::uint32_t>(doc_.nodes.size());
    Node& n = doc_.nodes.emplace_back();
    n.kind = kind;
    n.start = pos_;
    if (!open_.empty()) {
      Open& o = open_.back();
      Node& parent = doc_.nodes[o.node];
      if (o.last == NONE) parent.first = index;
      else doc_.nodes[o.last].next = index;
      o.last = index;
      ++parent.count;
      if (parent.kind == Kind::Object) {
        n.key_start = key_start_;
        n.key_end = key_end_;
        n.key_escaped = key_escaped_;
      }
    }
    return index;
  }

  // What reading at a value position did.
  enum class Step : std::uint8_t {
    Done,    // a complete value (a scalar or an empty container)
    Opened,  // a container was opened; its first value (after its key) is next
    Failed,
  };

  Step value() {
    const char c = peek();
    if (pos_ >= s_.size()) return failed(Error::Kind::Syntax, "Expecting value", pos_);
    if (c == '{' || c == '[') {
      const auto index = add(c == '{' ? Kind::Object : Kind::Array);
      ++pos_;
      open_.push_back({index});
      skip();
      if (peek() == (c == '{' ? '}' : ']') && pos_ < s_.size()) {
        ++pos_;
        return close() ? Step::Done : Step::Failed;  // an empty container is a complete value
      }
      if (c == '{' && !key()) return Step::Failed;
      return Step::Opened;
    }
    if (c == '"') {
      const auto index = add(Kind::String);
      bool escaped = false;
      if (!string(escaped)) return Step::Failed;
      doc_.nodes[index].escaped = escaped;
      doc_.nodes[index].end = pos_;
      return Step::Done;
    }
    if (c == '-' || is_digit(c)) return number() ? Step::Done : Step::Failed;
    static constexpr std::pair<std::string_view, Kind> WORDS[] = {
        {"true", Kind::Bool}, {"false", Kind::Bool}, {"null", Kind::Null}};
    for (const auto& [word, kind] : WORDS) {
      if (!starts(word)) continue;
      const auto index = add(kind);
      doc_.nodes[index].boolean = word == "true";
      pos_ += word.size();
      doc_.nodes[index].end = pos_;
      return Step::Done;
    }
    if (starts("NaN")) return failed(Error::Kind::Constant, "NaN", pos_);
    if (starts("Infinity")) return failed(Error::Kind::Constant, "Infinity", pos_);
    return failed(Error::Kind::Syntax, "Expecting value", pos_);
  }

  Step failed(Error::Kind kind, std::string message, std::size_t at) {
    set_error(kind, std::move(message), at);
    return Step::Failed;
  }

  bool number() {
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    if (peek() == '0' && pos_ < s_.size()) {
      ++pos_;
    } else if (is_digit(peek())) {
      while (is_digit(peek())) ++pos_;
    } else {
      pos_ = start;
      if (starts("-Infinity")) return set_error(Error::Kind::Constant, "-Infinity", pos_);
      return set_error(Error::Kind::Syntax, "Expecting value", pos_);
    }
    if (peek() == '.' && pos_ + 1 < s_.size() && is_digit(s_[pos_ + 1])) {
      ++pos_;
      while (is_digit(peek())) ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      std::size_t p = pos_ + 1;
      if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
      if (p < s_.size() && is_digit(s_[p])) {
        pos_ = p;
        while (is_digit(peek())) ++pos_;
      }
    }
    const std::size_t end = pos_;
    pos_ = start;
    const auto index = add(Kind::Number);
    pos_ = end;
    doc_.nodes[index].end = end;
    return true;
  }

  // A string literal at pos_ (its opening quote); pos_ ends after the closing quote.
  bool string(bool& escaped) {
    const std::size_t start = pos_;
    ++pos_;
    const std::size_t n = s_.size();
    for (;;) {
      // The plain run up to the next quote, backslash or control character: sixteen
      // bytes at a time, then byte by byte.
#if defined(__SSE2__)
      const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), below = _mm_set1_epi8(0x1F);
      while (pos_ + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_.data() + pos_));
        // A byte is at most 0x1F exactly when max(byte, 0x1F) is 0x1F.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, below), below);
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (mask != 0) {
          const int k = std::countr_zero(mask);
          if (high & ((1u << k) - 1)) raw_non_ascii_ = true;
          pos_ += static_cast<std::size_t>(k);
          break;
        }
        if (high != 0) raw_non_ascii_ = true;
        pos_ += 16;
      }
#endif
      while (pos_ < n) {
        const auto b = static_cast<unsigned char>(s_[pos_]);
        if (b == '"' || b == '\\' || b < 0x20) break;
        if (b >= 0x80) raw_non_ascii_ = true;
        ++pos_;
      }
      if (pos_ >= n) return set_error(Error::Kind::Syntax, "Unterminated string starting at", start);
      const char c = s_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c != '\\') return set_error(Error::Kind::Syntax, "Invalid control character at", pos_);
      escaped = true;
      if (pos_ + 1 >= n) return set_error(Error::Kind::Syntax, "Unterminated string starting at", start);
      const char e = s_[pos_ + 1];
      if (e == 'u') {
        const long v = hex4(s_, pos_ + 2);
        if (v < 0) return set_error(Error::Kind::Syntax, "Invalid \\uXXXX escape", pos_ + 1);
        if (v >= 0x80) escaped_non_ascii_ = true;
        for (std::size_t k = pos_ + 2; k < pos_ + 6; ++k) {
          if (s_[k] >= 'a' && s_[k] <= 'f') lower_hex_ = true;
          if (s_[k] >= 'A' && s_[k] <= 'F') upper_hex_ = true;
        }
        pos_ += 6;
      } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        pos_ += 2;
      } else {
        return set_error(Error::Kind::Syntax, "Invalid \\escape: '" + std::string(char_at(s_, pos_ + 1)) + "'",
                         pos_ + 1);
      }
    }
  }

  // A member's key and its colon, with white space after each; pos_ then holds the value.
  bool key() {
    if (peek() != '"' || pos_ >= s_.size())
      return set_error(Error::Kind::Syntax, "Expecting property name enclosed in double quotes", pos_);
    key_start_ = pos_;
    key_escaped_ = false;
    if (!string(key_escaped_)) return false;
    key_end_ = pos_;
    skip();
    if (peek() != ':' || pos_ >= s_.size()) return set_error(Error::Kind::Syntax, "Expecting ':' delimiter", pos_);
    ++pos_;
    skip();
    return true;
  }

  // Closes the innermost container (its closing bracket just read).
  bool close() {
    const Open o = open_.back();
    open_.pop_back();
    Node& n = doc_.nodes[o.node];
    n.end = pos_;
    if (n.kind == Kind::Object && n.count > 1 && has_duplicate(n))
      return set_error(Error::Kind::Duplicate, "duplicate JSON keys", n.start);
    return true;
  }

  bool has_duplicate(const Node& object) {
    // Keys compare as decoded text; a key without escapes is its literal's body.
    keys_.clear();
    decoded_.clear();
    for (auto i = object.first; i != NONE; i = doc_.nodes[i].next) {
      const Node& m = doc_.nodes[i];
      const auto literal = doc_.raw_key(m);
      if (m.key_escaped) decoded_.push_back(decode_literal(literal));
      else keys_.push_back(literal.substr(1, literal.size() - 2));
    }
    for (const auto& d : decoded_) keys_.push_back(d);
    if (keys_.size() <= 8) {
      for (std::size_t a = 0; a < keys_.size(); ++a)
        for (std::size_t b = a + 1; b < keys_.size(); ++b)
          if (keys_[a] == keys_[b]) return true;
      return false;
    }
    std::sort(keys_.begin(), keys_.end());
    return std::adjacent_find(keys_.begin(), keys_.end()) != keys_.end();
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  Document doc_;
  std::vector<Open> open_;
  Error error_;
  std::size_t key_start_ = 0, key_end_ = 0;
  bool key_escaped_ = false;
  bool raw_non_ascii_ = false, escaped_non_ascii_ = false, upper_hex_ = false, lower_hex_ = false;
  std::vector<std::string_view> keys_;
  std::vector<std::string> decoded_;
};

}  // namespace

std::expected<Document, Error> parse(std::string_view text) { return Reader(text).run(); }

std::string describe(const Error& error, std::string_view text) {
  if (error.kind != Error::Kind::Syntax) return error.message;
  const std::size_t at = std::min(error.position, text.size());
  std::size_t line = 1, column = 1, chars = 0;
  for (std::size_t i = 0; i < at; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: same character
    ++chars;
    if (b == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return error.message + ": line " + std::to_string(line) + " column " + std::to_string(column) + " (char " +
         std::to_string(chars) + ")";
}

std::string decode_literal(std::string_view literal, LoneSurrogate how, bool* lone_surrogate) {
  std::string out;
  if (literal.size() < 2) return out;
  const std::string_view body = literal.substr(1, literal.size() - 2);
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size();) {
    if (body[i] != '\\') {
      std::size_t j = body.find('\\', i);
      if (j == std::string_view::npos) j = body.size();
      out.append(body.substr(i, j - i));
      i = j;
      continue;
    }
    if (i + 1 >= body.size()) break;  // cannot happen in a checked literal
    const char e = body[i + 1];
    i += 2;
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        long cp = hex4(body, i);
        if (cp < 0) return out;  // cannot happen in a checked literal
        i += 4;
        if (cp >= 0xD800 && cp < 0xDC00 && i + 6 <= body.size() && body[i] == '\\' && body[i + 1] == 'u') {
          const long low = hex4(body, i + 2);
          if (low >= 0xDC00 && low < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        if (cp >= 0xD800 && cp < 0xE000) {
          if (how == LoneSurrogate::Replace) cp = 0xFFFD;
          if (lone_surrogate) *lone_surrogate = true;
        }
        append_utf8(out, static_cast<std::uint32_t>(cp));
        break;
      }
      default: out += e; break;  // " \ /
    }
  }
  return out;
}

const Node* Document::member(const Node& object, std::string_view key) const {
  if (object.kind != Kind::Object) return nullptr;
  for (auto i = object.first; i != NONE; i = nodes[i].next)
    if (key_is(nodes[i], key)) return &nodes[i];
  return nullptr;
}

bool Document::key_is(const Node& m, std::string_view key) const {
  const auto literal = raw_key(m);
  if (!m.key_escaped) return literal.substr(1, literal.size() - 2) == key;
  return decode_literal(literal) == key;
}

std::string Document::string_text(const Node& n, bool* lone_surrogate) const {
  const auto literal = raw(n);
  if (!n.escaped) return std::string(literal.substr(1, literal.size() - 2));
  return decode_literal(literal, LoneSurrogate::Replace, lone_surrogate);
}

void write_string(std::string& out, std::string_view text, const Style& style) {
  const char* hex = style.upper_hex ? "0123456789ABCDEF" : "0123456789abcdef";
  auto u_escape = [&](std::uint32_t v) {
    const char buf[6] = {'\\', 'u', hex[(v >> 12) & 15], hex[(v >> 8) & 15], hex[(v >> 4) & 15], hex[v & 15]};
    out.append(buf, 6);
  };
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t run = 0;  // start of the pending run of bytes copied as they are
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    const bool plain = b >= 0x20 && b != '"' && b != '\\' && (b < 0x7F || (!style.ascii));
    if (plain) {
      ++i;
      continue;
    }
    out.append(text.substr(run, i - run));
    if (b < 0x80) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: u_escape(b);  // other control characters, and U+007F in the ASCII style
      }
      run = ++i;
      continue;
    }
    // The ASCII style and a multi-byte sequence: its code point as \u escapes. A
    // three-byte surrogate encoding is written as that surrogate's escape; a byte that
    // starts no valid sequence as \udc80 + byte (Python's surrogateescape).
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    std::uint32_t cp = len == 4 ? b & 0x07 : len == 3 ? b & 0x0F : b & 0x1F;
    const std::uint32_t min = len == 4 ? 0x10000 : len == 3 ? 0x800 : 0x80;
    bool valid = len > 1 && i + len <= n;
    for (std::size_t k = 1; valid && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) valid = false;
      else cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (!valid || cp < min || cp > 0x10FFFF) {
      u_escape(0xDC00 + b);
      run = ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      u_escape(0xD800 + (cp >> 10));
      u_escape(0xDC00 + (cp & 0x3FF));
    } else {
      u_escape(cp);
    }
    i += len;
    run = i;
  }
  out.append(text.substr(run));
  out += '"';
}

}  // namespace tw::json
