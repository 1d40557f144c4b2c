#include "notebook/ipython.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tw::notebook {
namespace {

struct Line {
  std::string_view content;
  std::string_view ending;  // "\n", "\r\n", "\r" or empty (the last line)
};

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') continue;
    const std::size_t len = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    lines.push_back({text.substr(start, i - start), text.substr(i, len)});
    i += len - 1;
    start = i + 1;
  }
  if (start < text.size() || lines.empty()) lines.push_back({text.substr(start), {}});
  return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }
bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

std::string_view lstrip(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  return s.substr(i);
}

std::string_view rstrip(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && is_blank(s[n - 1])) --n;
  return s.substr(0, n);
}

// A line that starts with one of IPython's escapes: magic, shell, help, autocall.
bool starts_with_escape(std::string_view stripped) {
  return !stripped.empty() && std::string_view("%!?/,;").find(stripped.front()) != std::string_view::npos;
}

// `target = %magic` or `target = !command`: a plain `=` with brackets balanced and no
// string or comment before it. The offset of that `=`, or npos.
std::size_t escape_assignment_at(std::string_view line) {
  int depth = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"' || c == '\'' || c == '#') return std::string_view::npos;
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (c != '=' || depth != 0) continue;
    const char before = i > 0 ? line[i - 1] : ' ';
    if (std::string_view("=!<>+-*/%&|^@:~").find(before) != std::string_view::npos) return std::string_view::npos;
    if (i + 1 < line.size() && line[i + 1] == '=') return std::string_view::npos;
    const auto rest = lstrip(line.substr(i + 1));
    if (rest.empty()) return std::string_view::npos;
    if (rest.front() == '%' || (rest.front() == '!' && (rest.size() < 2 || rest[1] != '='))) return i;
    return std::string_view::npos;
  }
  return std::string_view::npos;
}

bool is_escape_assignment(std::string_view line) { return escape_assignment_at(line) != std::string_view::npos; }

// Just enough of Python's tokenizer to know where logical lines start: brackets,
// strings (with f- and t-string replacement fields, nested as 3.12 allows), comments
// and backslash continuations.
class LineScanner {
 public:
  // Whether the next physical line starts a logical line.
  bool at_logical_start() const { return frames_.size() == 1 && frames_[0].depth == 0 && !continued_; }

  // Scans one physical line (without its ending); returns whether its last significant
  // character is a `?` in code (not in a string or comment).
  bool scan(std::string_view line) {
    continued_ = false;
    char last_code = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      Frame& f = frames_.back();
      if (f.kind == Frame::String) {
        if (c == '\\') {
          if (i + 1 == line.size()) continued_ = true;
          ++i;
        } else if (c == f.quote && (!f.triple || line.substr(i, 3) == std::string(3, c))) {
          if (f.triple) i += 2;
          frames_.pop_back();
        } else if (f.formatted && c == '{') {
          if (i + 1 < line.size() && line[i + 1] == '{') ++i;
          else frames_.push_back({Frame::Field});
        } else if (f.formatted && c == '}' && i + 1 < line.size() && line[i + 1] == '}') {
          ++i;
        }
        continue;
      }
      if (f.kind == Frame::FormatPart) {
        if (c == '{') frames_.push_back({Frame::Field});
        else if (c == '}') frames_.pop_back();
        continue;
      }
      // Code or a replacement field.
      if (!is_blank(c)) last_code = c;
      if (c == '#') {
        last_code = 0;
        break;
      }
      if (c == '\\' && i + 1 == line.size()) {
        continued_ = true;
        last_code = 0;
        break;
      }
      if (c == '"' || c == '\'') {
        Frame s{Frame::String};
        s.quote = c;
        s.triple = line.substr(i, 3) == std::string(3, c);
        s.formatted = formatted_prefix(line, i);
        if (s.triple) i += 2;
        frames_.push_back(s);
        continue;
      }
      if (c == '(' || c == '[' || c == '{') {
        ++f.depth;
      } else if (c == ')' || c == ']' || c == '}') {
        if (f.kind == Frame::Field && f.depth == 0 && c == '}') frames_.pop_back();
        else if (f.depth > 0) --f.depth;
      } else if (c == ':' && f.kind == Frame::Field && f.depth == 0) {
        f.kind = Frame::FormatPart;
      }
    }
    // A string that is not triple-quoted ends with its line unless continued; so does
    // everything opened inside it.
    for (std::size_t k = 1; k < frames_.size(); ++k) {
      if (frames_[k].kind == Frame::String && !frames_[k].triple && !continued_) {
        frames_.resize(k);
        break;
      }
    }
    return last_code == '?' && at_logical_start();
  }

  void reset() {
    frames_.assign(1, Frame{Frame::Code});
    continued_ = false;
  }

 private:
  struct Frame {
    enum Kind : std::uint8_t { Code, String, Field, FormatPart } kind;
    char quote = 0;
    bool triple = false;
    bool formatted = false;
    int depth = 0;
  };

  // Whether the quote at `at` opens an f- or t-string: the letters right before it form
  // a string prefix holding f or t.
  static bool formatted_prefix(std::string_view line, std::size_t at) {
    std::size_t start = at;
    while (start > 0 && is_word(line[start - 1])) --start;
    const auto prefix = line.substr(start, at - start);
    if (prefix.size() > 2) return false;
    bool formatted = false;
    for (char c : prefix) {
      if (std::string_view("rRbBuUfFtT").find(c) == std::string_view::npos) return false;
      formatted = formatted || c == 'f' || c == 'F' || c == 't' || c == 'T';
    }
    return formatted;
  }

  std::vector<Frame> frames_{Frame{Frame::Code}};
  bool continued_ = false;
};

// A name that occurs nowhere in `text`, so that its placeholders cannot meet user code:
// the base name with more underscores after it than any occurrence in the text has.
std::string placeholder_prefix(std::string_view text) {
  constexpr std::string_view BASE = "_tw_ipython_line";
  std::size_t longest = 0;
  for (std::size_t at = text.find(BASE); at != std::string_view::npos; at = text.find(BASE, at + 1)) {
    std::size_t run = 0;
    while (at + BASE.size() + run < text.size() && text[at + BASE.size() + run] == '_') ++run;
    longest = std::max(longest, run);
  }
  return std::string(BASE) + std::string(longest + 1, '_');
}

bool ends_with_line_break(std::string_view s) { return !s.empty() && (s.back() == '\n' || s.back() == '\r'); }

// Is the last line of `text` continued by a backslash? Not when the backslash ends a
// comment: the line is read quote by quote up to a '#' outside a string.
bool ends_with_continuation(std::string_view text) {
  std::string_view body = rstrip(text);
  if (!body.ends_with('\\')) return false;
  std::size_t start = body.find_last_of("\r\n");
  std::string_view line = body.substr(start == std::string_view::npos ? 0 : start + 1);
  char quote = 0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == '\\') ++i;
      else if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '#') {
      return false;
    }
  }
  return true;
}

}  // namespace

void match_final_line_break(std::string_view source, std::string& formatted) {
  // Without a line break at the end of the source, the line breaks the formatter ended
  // the text with go (blank lines at the end mean nothing), unless the last line is
  // continued by a backslash and so needs its line break.
  if (ends_with_line_break(source)) return;
  std::size_t end = formatted.size();
  while (end > 0 && (formatted[end - 1] == '\n' || formatted[end - 1] == '\r')) --end;
  if (!ends_with_continuation(std::string_view(formatted).substr(0, end))) formatted.resize(end);
}

bool is_cell_magic(std::string_view source) {
  for (const auto& line : split_lines(source)) {
    const auto stripped = lstrip(line.content);
    if (stripped.empty()) continue;
    return stripped.substr(0, 2) == "%%";
  }
  return false;
}

std::vector<bool> ipython_lines(std::string_view source) {
  const auto lines = split_lines(source);
  std::vector<bool> marks(lines.size(), false);
  LineScanner scanner;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto content = lines[i].content;
    if (scanner.at_logical_start()) {
      const auto stripped = lstrip(content);
      bool own = starts_with_escape(stripped) || is_escape_assignment(stripped);
      if (!own && scanner.scan(content)) own = true;  // a help request: obj? or obj??
      if (own) {
        // IPython joins lines continued with a backslash into the escaped line.
        marks[i] = true;
        while (rstrip(lines[i].content).ends_with('\\') && i + 1 < lines.size()) marks[++i] = true;
        scanner.reset();
      }
      continue;
    }
    scanner.scan(content);
  }
  return marks;
}

std::optional<std::string> python_stand_in(std::string_view source, std::vector<std::uint32_t>& replaced) {
  if (is_cell_magic(source)) return std::nullopt;
  const auto lines = split_lines(source);
  const auto marks = ipython_lines(source);
  std::string out;
  out.reserve(source.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto content = lines[i].content;
    if (!marks[i]) {
      out.append(content).append(lines[i].ending);
      continue;
    }
    replaced.push_back(static_cast<std::uint32_t>(i + 1));
    const bool continues_one = i > 0 && marks[i - 1] && rstrip(lines[i - 1].content).ends_with('\\');
    if (!continues_one) {
      const auto stripped = lstrip(content);
      out.append(content.substr(0, content.size() - stripped.size()));
      const std::size_t equals = escape_assignment_at(stripped);
      if (equals != std::string_view::npos) out.append(stripped.substr(0, equals + 1)).append(" ...");
      else out.append("pass");
    }
    out.append(lines[i].ending);
  }
  return out;
}

std::expected<std::optional<std::string>, CellFailure> format_cell_source(std::string_view source,
                                                                          const CellFormatter& format_cell) {
  if (is_cell_magic(source)) return std::nullopt;
  const auto lines = split_lines(source);
  const auto marks = ipython_lines(source);

  // Each run of IPython lines (a line and its continuations) becomes one placeholder
  // statement over as many lines: "name" alone, or "name = 0 \" + "+ 0 \" ... + "+ 0".
  std::string prefix;
  std::vector<std::string> placeholders(lines.size());  // per line: its placeholder text, if any
  bool any = false;
  std::string input;
  input.reserve(source.size());
  for (std::size_t i = 0, run = 0; i < lines.size(); ++i) {
    if (!marks[i]) {
      input.append(lines[i].content).append(lines[i].ending);
      continue;
    }
    if (!any) prefix = placeholder_prefix(source), any = true;
    const bool first = i == 0 || !marks[i - 1] || !rstrip(lines[i - 1].content).ends_with('\\');
    const bool last = i + 1 == lines.size() || !marks[i + 1] || !rstrip(lines[i].content).ends_with('\\');
    std::string& p = placeholders[i];
    if (first) {
      const auto content = lines[i].content;
      p.assign(content.substr(0, content.size() - lstrip(content).size()));
      p += prefix + std::to_string(run++);
      if (!last) p += " = 0";
    } else {
      p = "+ 0";
    }
    if (!last) p += " \\";
    input.append(p).append(lines[i].ending);
  }

  auto formatted = format_cell(any ? std::string_view(input) : source);
  if (!formatted) return std::unexpected(std::move(formatted.error()));
  std::string result = std::move(*formatted);
  // Decided on the Python text: a kept IPython line may end in a backslash of its own
  // (`/f(\`) that continues nothing there.
  match_final_line_break(source, result);

  if (any) {
    // Every placeholder must come back exactly once, in order, as it went in; its
    // continuation lines (protected by their backslashes) right after it.
    const CellFailure lost{"IPython lines could not be put back in place", std::nullopt};
    std::string restored;
    restored.reserve(result.size() + source.size());
    std::size_t next = 0;  // the next input line holding a placeholder
    auto advance = [&] {
      while (next < lines.size() && !marks[next]) ++next;
    };
    advance();
    const auto out = split_lines(result);
    for (std::size_t j = 0; j < out.size(); ++j) {
      if (out[j].content.find(prefix) == std::string_view::npos) {
        restored.append(out[j].content).append(out[j].ending);
        continue;
      }
      for (;;) {
        if (next >= lines.size() || out[j].content != placeholders[next]) return std::unexpected(lost);
        restored.append(lines[next].content).append(out[j].ending);
        ++next;
        if (next >= lines.size() || !marks[next] || placeholders[next].find(prefix) != std::string::npos) break;
        if (++j >= out.size()) return std::unexpected(lost);
      }
      advance();
    }
    if (next < lines.size()) return std::unexpected(lost);
    result = std::move(restored);
  }

  if (result == source) return std::nullopt;
  return result;
}

}  // namespace tw::notebook
