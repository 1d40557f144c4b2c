#include "tree/repr.h"

#include "lexer/identifiers.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "tree/float_repr.h"

namespace tw::tree {
using namespace tw::text;

namespace {

constexpr char HEX[] = "0123456789abcdef";

void write_hex(std::string& out, char32_t c, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += HEX[(c >> shift) & 15];
}

template <class Text>
char choose_quote(const Text& text) {
  bool single = false, dbl = false;
  for (auto c : text) {
    if (c == '\'') single = true;
    if (c == '"') dbl = true;
  }
  return single && !dbl ? '"' : '\'';
}

// The escapes shared by str and bytes: tab, newline, carriage return, backslash, the
// quote, and other control characters as \xhh. Returns false for anything else.
bool write_common_escape(std::string& out, char32_t c, char quote) {
  switch (c) {
    case '\t': out += "\\t"; return true;
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\\': out += "\\\\"; return true;
    default: break;
  }
  if (c == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
    return true;
  }
  if (c < 0x20 || c == 0x7F) {
    out += "\\x";
    write_hex(out, c, 2);
    return true;
  }
  return false;
}

}  // namespace

bool is_printable(char32_t c, Grammar grammar) {
  if (c >= 0x20 && c < 0x7F) return true;
  return !lexer::is_nonprintable(c, grammar);
}

void write_str_repr(std::string& out, std::u32string_view text, Grammar grammar) {
  const char quote = choose_quote(text);
  out += quote;
  for (char32_t c : text) {
    if (write_common_escape(out, c, quote)) continue;
    if (c < 0x7F) {
      out += static_cast<char>(c);
    } else if (!is_printable(c, grammar)) {
      if (c < 0x100) {
        out += "\\x";
        write_hex(out, c, 2);
      } else if (c < 0x10000) {
        out += "\\u";
        write_hex(out, c, 4);
      } else {
        out += "\\U";
        write_hex(out, c, 8);
      }
    } else if (c <= 0x10FFFF) {
      append_utf8(out, c);
    } else {
      out += '?';
    }
  }
  out += quote;
}

void write_bytes_repr(std::string& out, std::string_view bytes) {
  const char quote = choose_quote(bytes);
  out += 'b';
  out += quote;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (write_common_escape(out, c, quote)) continue;
    if (c >= 0x80) {
      out += "\\x";
      write_hex(out, c, 2);
    } else {
      out += static_cast<char>(c);
    }
  }
  out += quote;
}

void write_ident(std::string& out, std::string_view ident, Grammar grammar) {
  bool plain = true;
  for (char c : ident)
    if (c < '!' || c > '~' || c == '\'' || c == '\\') plain = false;
  if (plain) {
    out += '\'';
    out += ident;
    out += '\'';
    return;
  }
  std::u32string cps;
  const auto* p = reinterpret_cast<const unsigned char*>(ident.data());
  for (std::size_t i = 0; i < ident.size();) {
    const auto d = text::decode_utf8(p + i, ident.size() - i);
    cps += d.cp;
    i += d.len;
  }
  write_str_repr(out, cps, grammar);
}

void write_constant(std::string& out, const Constant& value, Grammar grammar) {
  switch (value.kind()) {
    case ConstantKind::None: out += "None"; return;
    case ConstantKind::True: out += "True"; return;
    case ConstantKind::False: out += "False"; return;
    case ConstantKind::Ellipsis: out += "Ellipsis"; return;
    case ConstantKind::Str: write_str_repr(out, value.as_str(), grammar); return;
    case ConstantKind::Bytes: write_bytes_repr(out, value.as_bytes()); return;
    case ConstantKind::Int: value.append_int_digits(out); return;
    case ConstantKind::Float: append_float_repr(out, value.as_float(), true); return;
    case ConstantKind::Complex:
      append_float_repr(out, value.as_imaginary(), false);
      out += 'j';
      return;
  }
}

}  // namespace tw::tree
