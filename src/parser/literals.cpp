#include "parser/literals.h"

#include <cstdint>
#include <vector>

#include "text/unicode.h"
#include "text/utf8.h"
#include "tree/float_repr.h"

namespace tw::parser {

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string based_to_decimal(std::string_view digits, int base) {
  constexpr std::uint32_t LIMB = 1000000000;
  std::vector<std::uint32_t> limbs{0};
  for (char c : digits) {
    int d = digit_value(c);
    std::uint64_t carry = d >= 0 && d < base ? static_cast<std::uint64_t>(d) : 0;
    for (std::uint32_t& limb : limbs) {
      std::uint64_t v = std::uint64_t{limb} * static_cast<std::uint64_t>(base) + carry;
      limb = static_cast<std::uint32_t>(v % LIMB);
      carry = v / LIMB;
    }
    if (carry) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  std::string out = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    std::string part = std::to_string(limbs[i]);
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

std::expected<Constant, std::string> number(std::string_view text, Arena& arena) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (c == '_') continue;
    clean += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  auto parse_float = [&](std::string_view t) -> std::optional<double> {
    std::string s(t);
    char* end = nullptr;
    double v = read_double(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size()) return std::nullopt;
    return v;
  };
  if (!clean.empty() && clean.back() == 'j') {
    clean.pop_back();
    if (auto v = parse_float(clean)) return Constant::imaginary(*v);
    return std::unexpected("invalid float literal " + clean);
  }
  if (clean.size() >= 2 && clean[0] == '0' && (clean[1] == 'x' || clean[1] == 'o' || clean[1] == 'b')) {
    int base = clean[1] == 'x' ? 16 : clean[1] == 'o' ? 8 : 2;
    return Constant::integer(arena, based_to_decimal(std::string_view(clean).substr(2), base));
  }
  if (clean.find_first_of(".e") != std::string::npos) {
    if (auto v = parse_float(clean)) return Constant::floating(*v);
    return std::unexpected("invalid float literal " + clean);
  }
  std::string_view digits(clean);
  for (char c : digits)
    if (c < '0' || c > '9') return Constant::integer(arena, based_to_decimal(digits, 10));
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  if (digits.empty()) digits = "0";
  return Constant::integer(arena, digits);
}

std::string_view normalize_newlines(std::string_view text, std::string& storage) {
  std::size_t cr = text.find('\r');
  if (cr == std::string_view::npos) return text;
  storage.assign(text.data(), cr);
  for (std::size_t i = cr; i < text.size(); ++i) {
    if (text[i] != '\r') {
      storage += text[i];
      continue;
    }
    storage += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return storage;
}

namespace {

// The body as a sequence of code points, with the offsets that CPython's unicode-escape
// codec reports: it sees each non-ASCII character as a 10-byte \UXXXXXXXX escape and a
// backslash before a non-ASCII character (or at the end) as the 6-byte "\u005c".
struct Body {
  std::vector<char32_t> chars;
  std::vector<std::uint32_t> pos;  // codec offset of each character, plus one past the end

  explicit Body(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    chars.reserve(n);
    for (std::size_t i = 0; i < n;) {
      const auto d = text::decode_utf8(p + i, n - i);
      chars.push_back(d.cp);
      i += d.len;
    }
    pos.reserve(chars.size() + 1);
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      pos.push_back(at);
      char32_t c = chars[i];
      if (c == '\\')
        at += (i + 1 == chars.size() || chars[i + 1] >= 0x80) ? 6 : 1;
      else
        at += c < 0x80 ? 1 : 10;
    }
    pos.push_back(at);
  }
};

std::string codec_error(const Body& b, std::size_t start, std::size_t end, const char* reason) {
  return "(unicode error) 'unicodeescape' codec can't decode bytes in position " + std::to_string(b.pos[start]) +
         "-" + std::to_string(b.pos[end] - 1) + ": " + reason;
}

// The value of a one-character escape (backslash + \\ ' " a b f n r t v), or -1.
int simple_escape(char32_t e) {
  switch (e) {
    case '\\': case '\'': case '"': return static_cast<int>(e);
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return -1;
  }
}

bool is_octal(char32_t c) { return c >= '0' && c <= '7'; }
int hex_value(char32_t c) { return c < 0x80 ? digit_value(static_cast<char>(c)) : -1; }

// The body's code points as `char32_t`: the bytes themselves for an ASCII body.
struct AsciiChars {
  std::string_view text;
  std::size_t size() const { return text.size(); }
  char32_t operator[](std::size_t i) const { return static_cast<unsigned char>(text[i]); }
};

// Decodes the escapes of `s`, the code points of `body`.
template <class Chars>
std::optional<std::string> decode_escapes(std::u32string& out, const Chars& s, std::string_view body, Grammar grammar) {
  const std::size_t n = s.size();
  out.reserve(out.size() + n);
  // The codec's offsets are counted only for an error.
  auto codec_error = [&](std::size_t start, std::size_t end, const char* reason) {
    return parser::codec_error(Body(body), start, end, reason);
  };
  for (std::size_t i = 0; i < n;) {
    char32_t c = s[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 == n) {  // a backslash ending the body stays
      out += c;
      ++i;
      continue;
    }
    const std::size_t start = i;
    char32_t e = s[i + 1];
    i += 2;
    if (int v = simple_escape(e); v >= 0) {
      out += static_cast<char32_t>(v);
      continue;
    }
    switch (e) {
      case '\n': break;
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        char32_t v = e - '0';
        for (int k = 0; k < 2 && i < n && is_octal(s[i]); ++k, ++i) v = v * 8 + (s[i] - '0');
        out += v;
        break;
      }
      case 'x': case 'u': case 'U': {
        const int want = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        char32_t v = 0;
        int got = 0;
        for (; got < want && i < n && hex_value(s[i]) >= 0; ++got, ++i) v = v * 16 + static_cast<char32_t>(hex_value(s[i]));
        if (got < want)
          return codec_error(start, i, e == 'x' ? "truncated \\xXX escape"
                                          : e == 'u' ? "truncated \\uXXXX escape"
                                                     : "truncated \\UXXXXXXXX escape");
        if (v > 0x10FFFF) return codec_error(start, i, "illegal Unicode character");
        out += v;
        break;
      }
      case 'N': {
        if (i >= n || s[i] != '{') return codec_error(start, i, "malformed \\N character escape");
        std::size_t close = i + 1;
        while (close < n && s[close] != '}') ++close;
        if (close >= n) return codec_error(start, n, "malformed \\N character escape");
        if (close == i + 1) return codec_error(start, close, "malformed \\N character escape");
        std::optional<char32_t> v;
        std::string name;
        bool ascii = true;
        for (std::size_t k = i + 1; k < close; ++k) {
          if (s[k] >= 0x80) ascii = false;
          name += static_cast<char>(s[k]);
        }
        if (ascii) v = lookup_name(name, grammar);
        if (!v) return codec_error(start, close + 1, "unknown Unicode character name");
        out += *v;
        i = close + 1;
        break;
      }
      default:  // unknown escapes keep both characters
        out += U'\\';
        out += e;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> decode_str_append(std::u32string& out, std::string_view body, bool raw, Grammar grammar) {
  std::string storage;
  body = normalize_newlines(body, storage);
  const bool simple = raw || body.find('\\') == std::string_view::npos;
  if (simple && is_ascii(body.data(), body.size())) {
    // Widened in place (appending a range of another character type would build a
    // temporary string first).
    // The new size is returned as computed here: g++ 12 may pass the grown capacity.
    const std::size_t at = out.size(), size = at + body.size();
    out.resize_and_overwrite(size, [&](char32_t* p, std::size_t) {
      for (std::size_t i = 0; i < body.size(); ++i) p[at + i] = static_cast<unsigned char>(body[i]);
      return size;
    });
    return std::nullopt;
  }
  if (simple) {
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    for (std::size_t i = 0; i < body.size();) {
      const auto d = text::decode_utf8(p + i, body.size() - i);
      out += d.cp;
      i += d.len;
    }
    return std::nullopt;
  }
  if (is_ascii(body.data(), body.size())) return decode_escapes(out, AsciiChars{body}, body, grammar);
  return decode_escapes(out, Body(body).chars, body, grammar);
}

std::expected<std::u32string, std::string> decode_str_version(std::string_view body, bool raw, Grammar grammar) {
  std::u32string out;
  if (auto error = decode_str_append(out, body, raw, grammar)) return std::unexpected(std::move(*error));
  return out;
}

std::expected<std::string, std::string> decode_bytes(std::string_view body, bool raw) {
  std::string storage;
  body = normalize_newlines(body, storage);
  if (raw || body.find('\\') == std::string_view::npos) return std::string(body);
  std::string out;
  out.reserve(body.size());
  const std::size_t n = body.size();
  for (std::size_t i = 0; i < n;) {
    char c = body[i];
    if (c != '\\' || i + 1 == n) {
      out += c;
      ++i;
      continue;
    }
    const std::size_t start = i;
    char e = body[i + 1];
    i += 2;
    if (int v = simple_escape(static_cast<unsigned char>(e)); v >= 0) {
      out += static_cast<char>(v);
      continue;
    }
    switch (e) {
      case '\n': break;
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        unsigned v = static_cast<unsigned>(e - '0');
        for (int k = 0; k < 2 && i < n && body[i] >= '0' && body[i] <= '7'; ++k, ++i)
          v = v * 8 + static_cast<unsigned>(body[i] - '0');
        out += static_cast<char>(v & 0xFF);
        break;
      }
      case 'x': {
        int hi = i < n ? digit_value(body[i]) : -1, lo = i + 1 < n ? digit_value(body[i + 1]) : -1;
        if (hi < 0 || lo < 0) return std::unexpected("(value error) invalid \\x escape at position " + std::to_string(start));
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        out += '\\';
        out += e;
    }
  }
  return out;
}

}  // namespace tw::parser
