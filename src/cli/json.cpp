#include "cli/json.h"

#include <cstdint>

#include "support/json.h"

namespace tw::cli::json {
using tw::json::append_utf8;
using tw::json::hex_value;

std::expected<std::vector<Field>, std::string> parse_object(std::string_view text) {
  auto doc = tw::json::parse(text);
  if (!doc) return std::unexpected(tw::json::describe(doc.error(), text));
  const auto& root = doc->root();
  if (root.kind != tw::json::Kind::Object) return std::unexpected("an object expected");
  std::vector<Field> fields;
  fields.reserve(root.count);
  for (auto i = root.first; i != tw::json::NONE; i = doc->nodes[i].next) {
    const auto& member = doc->nodes[i];
    auto key = decode_string(doc->raw_key(member));
    if (!key) return std::unexpected(key.error());
    fields.push_back({std::move(*key), doc->raw(member)});
  }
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
        append_utf8(out, cp);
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
