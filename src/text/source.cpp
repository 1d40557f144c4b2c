/*
 * Provides character counting and Python whitespace tests over UTF-8, strict UTF-8 validation,
 * encoding-declaration checks, the noqa suppression patterns and map, and the line table of
 * SourceFile. decode_source strips a byte-order mark, rejects a non-UTF-8 declaration in the first
 * two lines, then validates the bytes. SourceFile::make splits the text into lines in one scan,
 * then runs each comment through a cheap byte filter before the regexes. File suppressions go
 * under key 0 and line suppressions under the comment's 1-based line. Position conversion turns
 * byte offsets into character columns, skipping the count when the whole text is ASCII.
 */
#include "text/source.h"

#include <algorithm>
#include <cstring>

#include "support/fault.h"

namespace tw::text {

// ---- characters -----------------------------------------------------------------

std::size_t char_count(std::string_view text) {
  return count_chars(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

bool is_unicode_space(char32_t c) {
  // ASCII whitespace here is tab, line feed, vertical tab, form feed, carriage return and space.
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// U+001C..U+001F is the only difference from is_unicode_space.
bool is_python_space(char32_t c) { return (c >= 0x1C && c <= 0x1F) || is_unicode_space(c); }

std::size_t python_indent(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!is_python_space(next_char(text, i))) break;
    ++count;
  }
  return count;
}

std::string_view python_strip_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t at = i;
    // at is saved before next_char advances i, so the slice starts at the first non-space
    // character.
    if (!is_python_space(next_char(text, i))) return text.substr(at);
  }
  return text.substr(0, 0);
}

std::string_view python_strip_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t i = start;
    if (!is_python_space(next_char(text, i))) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view python_strip(std::string_view text) { return python_strip_end(python_strip_start(text)); }

// ---- decoding -------------------------------------------------------------------

constinit const LazyRegex CODING_PATTERN{R"(^[ \t\x0c]*#.*?coding[:=][ \t]*([-\w.]+))", RegexMode::Bytes};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Bulk path: through the ASCII stretches several words at a time.
    i = find_non_ascii(p, i, n);
    if (i >= n) break;
    unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    // Bounds-checked, so a sequence cut off by the end of the input fails validation.
    auto cont = [&](std::size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    // C0 and C1 are excluded because they could only start overlong forms; stray continuation
    // bytes and F5..FF reach the final else.
    if (b >= 0xC2 && b <= 0xDF) {
      if (!cont(1)) return false;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (!cont(1) || !cont(2)) return false;
      unsigned char b1 = p[i + 1];
      if (b == 0xE0 && b1 < 0xA0) return false;  // overlong
      if (b == 0xED && b1 > 0x9F) return false;  // surrogate
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (!cont(1) || !cont(2) || !cont(3)) return false;
      unsigned char b1 = p[i + 1];
      if (b == 0xF0 && b1 < 0x90) return false;  // overlong
      if (b == 0xF4 && b1 > 0x8F) return false;  // above U+10FFFF
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

namespace {

// Stops at either "\n" or "\r", the same line ends that SourceFile uses.
std::size_t line_end(std::string_view s, std::size_t from) {
  std::size_t i = from;
  while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
  return i;
}

// Does this line declare an encoding other than UTF-8?
bool declares_other_encoding(std::string_view line) {
  // Cheap pre-check: a declaration is a comment that mentions "coding".
  std::size_t first = line.find_first_not_of(" \t\x0c");
  if (first == std::string_view::npos || line[first] != '#') return false;
  if (line.find("coding", first) == std::string_view::npos) return false;
  auto m = CODING_PATTERN.search(line);
  if (!m) return false;
  std::string name(*m->group(1));  // ASCII: the group holds only [-\w.]
  for (char& ch : name)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // Compared after lower-casing, so "UTF-8" becomes "utf-8" and is not another encoding.
  return !(name == "utf8" || name == "utf-8" || name == "utf_8" || name == "utf8-sig" || name == "utf-8-sig");
}

}  // namespace

std::optional<std::string_view> decode_source(std::string_view raw) {
  std::string_view body = raw;
  // The mark is removed before the declaration checks so a declaration right after it is still on
  // the first line.
  if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  if (!body.empty()) {
    std::size_t end1 = line_end(body, 0);
    if (declares_other_encoding(body.substr(0, end1))) return std::nullopt;
    std::size_t next = end1;
    if (next < body.size()) {
      // "\r\n" counts as one terminator when skipping to the second line.
      next += (body[next] == '\r' && next + 1 < body.size() && body[next + 1] == '\n') ? 2 : 1;
      if (next < body.size() && declares_other_encoding(body.substr(next, line_end(body, next) - next)))
        return std::nullopt;
    }
  }
  if (!is_valid_utf8(body)) return std::nullopt;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  return body;
}

// ---- suppression comments -----------------------------------------------------------
//
// \s is written out as the Unicode White_Space set (PCRE2's own \s also takes U+180E),
// and the word boundary after "noqa" as a look-ahead for a Unicode word character:
// alphabetic characters, marks, decimal digits, connector punctuation and joiners.
#define TW_WS "\\x09-\\x0D \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"
// Codes are ASCII letters and digits separated by runs of whitespace or commas.
#define TW_CODES "(?P<codes>[A-Za-z0-9]+(?:[" TW_WS ",]+[A-Za-z0-9]+)*)"

// Unanchored, so "noqa" may appear anywhere in the comment. A colon without a code leaves the
// codes group unmatched, which suppresses every code.
constinit const LazyRegex NOQA_PATTERN{"(?i)#[" TW_WS "]*noqa(?::[" TW_WS "]*" TW_CODES ")?", RegexMode::Unicode};
// Anchored at the comment's '#'; the look-ahead keeps "noqa" from matching the start of a longer
// word.
constinit const LazyRegex FILE_NOQA_PATTERN{"(?i)^#[" TW_WS "]*(?:flake8|ruff)[" TW_WS "]*:[" TW_WS
                                  "]*noqa(?![\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}])"
                                  "(?::[" TW_WS "]*" TW_CODES ")?",
                                  RegexMode::Unicode};
constinit const LazyRegex CODE_SPLIT_PATTERN{"[" TW_WS ",]+", RegexMode::Unicode};

#undef TW_CODES
#undef TW_WS

std::vector<std::string> split_codes(std::string_view text) {
  std::vector<std::string> codes;
  for (std::string_view piece : CODE_SPLIT_PATTERN.split(text))
    if (!piece.empty()) codes.push_back(to_upper(piece));
  return codes;
}

bool is_suppressed(const Suppressions& suppressions, std::size_t line, std::string_view code) {
  if (suppressions.empty()) return false;
  auto covers = [&](const CodeList& list) {
    if (!list) return true;
    return std::any_of(list->begin(), list->end(), [&](const std::string& prefix) { return code.starts_with(prefix); });
  };
  if (auto file = suppressions.find(0); file != suppressions.end() && covers(file->second)) return true;
  if (line == 0) return false;
  auto entry = suppressions.find(line);
  return entry != suppressions.end() && covers(entry->second);
}

namespace {

// "noqa" in any case: each "q" or "Q" (found in bulk) is looked at with its neighbours.
bool mentions_noqa(std::string_view comment) {
  if (comment.size() < 4) return false;
  const char* data = comment.data();
  std::size_t n = comment.size();
  // OR-ing 0x20 folds only the upper- and lower-case forms of n, o and a together, so the test is
  // exactly case-insensitive.
  auto lower = [&](std::size_t k) { return static_cast<char>(data[k] | 0x20); };
  for (char q : {'q', 'Q'}) {
    // A "q" at i needs "no" before it and "a" after it.
    for (std::size_t from = 2; from + 1 < n;) {
      const void* at = std::memchr(data + from, q, n - 1 - from);
      if (!at) break;
      std::size_t i = static_cast<std::size_t>(static_cast<const char*>(at) - data);
      if (lower(i - 2) == 'n' && lower(i - 1) == 'o' && lower(i + 1) == 'a') return true;
      from = i + 1;
    }
  }
  return false;
}

// An absent codes group becomes nullopt, meaning every code.
CodeList codes_of(const RegexMatch& m) {
  auto codes = m.named("codes");
  if (!codes) return std::nullopt;
  return split_codes(*codes);
}

// Once the file entry holds every code it stays so; a new all-codes suppression widens it;
// otherwise new codes are appended in order without duplicates.
void merge_file_level(Suppressions& map, CodeList codes) {
  auto it = map.find(0);
  if (it == map.end()) {
    map.emplace(0, std::move(codes));
  } else if (!it->second) {
    // Already every code.
  } else if (!codes) {
    it->second = std::nullopt;
  } else {
    for (auto& code : *codes)
      if (std::find(it->second->begin(), it->second->end(), code) == it->second->end())
        it->second->push_back(std::move(code));
  }
}

}  // namespace

// ---- the source file ------------------------------------------------------------------

SourceFile SourceFile::make(std::string_view text, std::span<const CommentRange> comments) {
  SourceFile file;
  file.text = text;
  file.line_starts.push_back(0);
  const char* data = text.data();
  std::size_t n = text.size();
  file.ascii = find_non_ascii(reinterpret_cast<const unsigned char*>(data), 0, n) == n;
  // Room for lines of a typical length, so that a long file's tables rarely grow.
  file.line_starts.reserve(n / 32 + 2);
  file.lines.reserve(n / 32 + 2);
  std::size_t start = 0;
  // With no "\r" in the text, memchr finds every "\n" in bulk; the other branch also treats "\r"
  // and "\r\n" as line ends.
  if (std::memchr(data, '\r', n) == nullptr) {
    // The common case, only "\n" ends lines: found in bulk.
    for (const void* at; start < n && (at = std::memchr(data + start, '\n', n - start)) != nullptr;) {
      std::size_t i = static_cast<std::size_t>(static_cast<const char*>(at) - data);
      file.lines.push_back(text.substr(start, i - start));
      start = i + 1;
      file.line_starts.push_back(start);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      char ch = data[i];
      if (ch != '\n' && ch != '\r') continue;
      file.lines.push_back(text.substr(start, i - start));
      if (ch == '\r' && i + 1 < n && data[i + 1] == '\n') ++i;
      start = i + 1;
      file.line_starts.push_back(start);
    }
  }
  // "a\nb" gives lines a and b with line_starts [0, 2]; "a\n" gives only line a but still
  // line_starts [0, 2], so line_starts can hold one more entry than lines.
  if (start < n) file.lines.push_back(text.substr(start));

  for (const CommentRange& range : comments) {
    check(range.start <= range.end && range.end <= n, "comment range outside the text");
    std::string_view comment = text.substr(range.start, range.end - range.start);
    if (!mentions_noqa(comment)) continue;
    // A comment that matches the file form is not also taken as a line suppression.
    if (auto m = FILE_NOQA_PATTERN.search(comment)) {
      merge_file_level(file.suppressions, codes_of(*m));
    } else if (auto line_match = NOQA_PATTERN.search(comment)) {
      auto after = std::upper_bound(file.line_starts.begin(), file.line_starts.end(), range.start);
      std::size_t line = static_cast<std::size_t>(after - file.line_starts.begin());
      // A later suppression comment on the same line replaces the earlier one.
      file.suppressions.insert_or_assign(line, codes_of(*line_match));
    }
  }
  return file;
}

Position SourceFile::locate(std::size_t offset) const {
  check(offset <= text.size(), "offset beyond the end of the text");
  check(offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80,
        "offset inside a UTF-8 character");
  auto after = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
  // Index of the last line start not after offset.
  std::size_t index = static_cast<std::size_t>(after - line_starts.begin()) - 1;
  std::size_t start = line_starts[index];
  // For "é=1", '=' is at byte 2 but is the second character, so it gets column 2.
  return {index + 1, 1 + (ascii ? offset - start : char_count(text.substr(start, offset - start)))};
}

Position SourceFile::position(std::uint32_t line, std::uint32_t column) const {
  std::size_t index = line == 0 ? 0 : line - 1;
  std::size_t start = index < line_starts.size() ? line_starts[index] : text.size();
  std::size_t offset = std::min(start + column, text.size());
  bool past_line = line < line_starts.size() && offset >= line_starts[line];
  if (line == 0 || past_line) return locate(offset);
  return {line, 1 + (ascii ? offset - start : char_count(text.substr(start, offset - start)))};
}

Position SourceFile::definition_name(std::uint32_t line, std::uint32_t column, std::string_view name) const {
  Position at = position(line, column);
  // An offset at the very end after a final newline lies on a line with no entry in lines.
  if (at.line > lines.size()) return at;
  std::string_view rest = lines[at.line - 1];
  // Skip the first column - 1 characters.
  std::size_t skip = 0;
  // Advances one whole character per column, so multibyte characters are skipped correctly.
  for (std::size_t k = 1; k < at.column && skip < rest.size(); ++k) next_char(rest, skip);
  rest.remove_prefix(skip);

  std::size_t i = 0;
  auto skip_space = [&]() {
    std::size_t begin = i;
    while (i < rest.size()) {
      std::size_t k = i;
      if (!is_unicode_space(next_char(rest, k))) break;
      i = k;
    }
    return i > begin;
  };
  if (rest.starts_with("async")) {
    i = 5;
    // "async" counts only when whitespace follows it, otherwise matching restarts at the
    // statement's start.
    if (!skip_space()) i = 0;
  }
  std::string_view tail = rest.substr(i);
  if (tail.starts_with("def")) {
    i += 3;
  } else if (tail.starts_with("class")) {
    i += 5;
  } else {
    return at;
  }
  // "def" or "class" must be followed by whitespace before the name.
  if (!skip_space()) return at;
  if (!rest.substr(i).starts_with(name)) return at;
  // "async def f" at column 1 gives i = 5 + 1 + 3 + 1 = 10, so the name is at column 11.
  return {at.line, at.column + char_count(rest.substr(0, i))};
}

}  // namespace tw::text
