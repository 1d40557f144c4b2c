#include "text/encodings.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "support/data.h"
#include "text/source.h"
#include "text/utf8.h"

namespace tw::text {

namespace {

// A single-byte codec: the code point of each byte 0x80-0xFF, or -1 where undefined.
using ByteTable = std::array<std::int32_t, 128>;

struct Codecs {
  std::unordered_map<std::string, std::string> aliases;
  std::unordered_map<std::string, ByteTable> tables;
};

std::string_view next_line(std::string_view& rest) {
  std::size_t nl = rest.find('\n');
  std::string_view line = rest.substr(0, nl);
  rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
  return line;
}

const Codecs& codecs() {
  static const Codecs loaded = [] {
    Codecs c;
    std::string_view rest = data::file("codecs/aliases.txt");
    while (!rest.empty()) {
      std::string_view line = next_line(rest);
      if (line.empty() || line[0] == '#') continue;
      std::size_t sp = line.find(' ');
      std::string codec(line.substr(sp + 1));
      c.aliases.emplace(std::string(line.substr(0, sp)), codec);
      std::string file = "codecs/" + codec + ".txt";
      if (!c.tables.count(codec) && data::has(file)) {
        ByteTable t;
        t.fill(-1);
        std::string_view rows = data::file(file);
        while (!rows.empty()) {
          std::string_view row = next_line(rows);
          if (row.empty() || row[0] == '#' || row.size() < 4 || row[3] == '-') continue;
          auto byte = std::stoul(std::string(row.substr(0, 2)), nullptr, 16);
          auto cp = std::stoul(std::string(row.substr(3)), nullptr, 16);
          t[byte - 0x80] = static_cast<std::int32_t>(cp);
        }
        c.tables.emplace(codec, t);
      }
    }
    return c;
  }();
  return loaded;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The tokenizer's own spelling of the common names (the first 12 characters, lower
// case, '_' as '-'): any "utf-8-..." is UTF-8, "latin-1-...", "iso-8859-1-..." and
// "iso-latin-1-..." are Latin-1.
std::string normal_name(std::string_view name) {
  std::string head;
  for (std::size_t i = 0; i < name.size() && i < 12; ++i) head += name[i] == '_' ? '-' : lower(name[i]);
  auto is = [&](std::string_view n) { return head == n || (head.size() > n.size() && head.starts_with(n) && head[n.size()] == '-'); };
  if (is("utf-8")) return "utf-8";
  if (is("latin-1") || is("iso-8859-1") || is("iso-latin-1")) return "iso-8859-1";
  return std::string(name);
}

// Python's normalisation of an encoding name before its alias lookup: lower case,
// every run of characters other than letters, digits and '.' as one '_'.
std::string normalized(std::string_view name) {
  std::string out;
  bool punct = false;
  for (char c : name) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || c == '.') {
      if (punct && !out.empty()) out += '_';
      out += lower(c);
      punct = false;
    } else {
      punct = true;
    }
  }
  return out;
}

// The declared name of one line, if it declares one.
std::optional<std::string> declaration(std::string_view line) {
  std::size_t first = line.find_first_not_of(" \t\x0c");
  if (first == std::string_view::npos || line[first] != '#' || line.find("coding", first) == std::string_view::npos)
    return std::nullopt;
  auto m = CODING_PATTERN.search(line);
  if (!m) return std::nullopt;
  return std::string(*m->group(1));
}

bool blank_or_comment(std::string_view line) {
  std::size_t first = line.find_first_not_of(" \t\x0c");
  return first == std::string_view::npos || line[first] == '#';
}

}  // namespace

std::optional<std::string> codec_of(std::string_view declared) {
  std::string name = normal_name(declared);
  if (name == "utf-8") return "utf_8";
  std::string key = normalized(name);
  const auto& aliases = codecs().aliases;
  auto it = aliases.find(key);
  if (it == aliases.end()) {
    std::string dotted = key;
    for (char& c : dotted)
      if (c == '.') c = '_';
    it = aliases.find(dotted);
  }
  if (it != aliases.end()) return it->second;
  if (key == "utf_8" || key == "utf8" || key == "u8" || key == "utf" || key == "utf8_ucs2" || key == "utf8_ucs4" ||
      key == "cp65001")
    return "utf_8";
  return std::nullopt;
}

Declared decode_declared(std::string_view raw, std::string& storage) {
  const bool bom = raw.starts_with("\xEF\xBB\xBF");
  std::string_view body = bom ? raw.substr(3) : raw;
  auto line_end = [&](std::size_t from) { return std::min(body.find_first_of("\r\n", from), body.size()); };
  std::size_t end1 = line_end(0);
  std::optional<std::string> declared = declaration(body.substr(0, end1));
  if (!declared && blank_or_comment(body.substr(0, end1)) && end1 < body.size()) {
    std::size_t next = end1 + (body[end1] == '\r' && end1 + 1 < body.size() && body[end1 + 1] == '\n' ? 2 : 1);
    declared = declaration(body.substr(next, line_end(next) - next));
  }
  std::string codec = "utf_8";
  if (declared) {
    std::optional<std::string> found = codec_of(*declared);
    if (!found) return {{}, "unknown encoding: " + *declared};
    codec = *found;
    if (bom && codec != "utf_8") return {{}, "encoding problem: " + normal_name(*declared) + " with BOM"};
  }
  if (codec == "utf_8") {
    if (!is_valid_utf8(body)) return {{}, "not UTF-8"};
    return {body, {}};
  }
  storage.clear();
  storage.reserve(body.size() + body.size() / 4);
  const auto& tables = codecs().tables;
  auto table = tables.find(codec);
  for (unsigned char b : body) {
    if (b < 0x80) {
      storage += static_cast<char>(b);
    } else if (codec == "latin_1") {
      append_utf8(storage, static_cast<char32_t>(b));
    } else if (codec == "ascii" || table == tables.end() || table->second[b - 0x80] < 0) {
      return {{}, "'" + codec + "' codec cannot decode byte " + std::to_string(b)};
    } else {
      append_utf8(storage, static_cast<char32_t>(table->second[b - 0x80]));
    }
  }
  return {storage, {}};
}

}  // namespace tw::text
