// The line phase of bracket wrapping, and wrap_source, which repeats it until the text
// stops changing and then runs the statement phase once.
#include <algorithm>
#include <utility>

#include "format/format_wrap.h"
#include "lexer/lexer.h"
#include "parser/literals.h"
#include "text/source.h"
#include "text/utf8.h"
#include "text/word_chars.h"

namespace tw::format {

using lexer::Kind;

std::size_t longest(const Lines& lines) {
  std::size_t most = 0;
  for (const auto& line : lines) most = std::max(most, char_length(line));
  return most;
}

bool has_type_ignore(const std::vector<Tok>& tokens) {
  for (const Tok& t : tokens)
    if (t.kind == Kind::Comment && type_comment_kind(t.text) == 1) return true;
  return false;
}

namespace {

bool is_opener(const Tok& t) { return t.kind == Kind::Op && (t.text == "(" || t.text == "[" || t.text == "{"); }
bool is_closer(const Tok& t) { return t.kind == Kind::Op && (t.text == ")" || t.text == "]" || t.text == "}"); }

std::string_view leading_spaces(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return line.substr(0, n);
}

std::string_view leading_space(std::string_view line) {
  return line.substr(0, line.size() - text::python_strip_start(line).size());
}

std::string_view strip(std::string_view text) { return text::python_strip(text); }

// Lines on which a logical line both starts and ends.
LineSet single_line_statements(const TokenIndex& index) {
  LineSet set(index.lines.size() + 2, 0);
  bool at_start = true;
  std::uint32_t start = 0;
  for (const Tok& t : index.tokens) {
    if (t.kind == Kind::Nl || t.kind == Kind::Comment || t.kind == Kind::Indent || t.kind == Kind::Dedent) continue;
    if (at_start) {
      start = t.start.line;
      at_start = false;
    }
    if (t.kind == Kind::Newline) {
      if (t.start.line == start && start < set.size()) set[start] = 1;
      at_start = true;
    }
  }
  return set;
}

// Lines whose first token stands inside an open bracket.
LineSet continuation_lines(const TokenIndex& index) {
  LineSet set(index.lines.size() + 2, 0);
  std::uint32_t line = 0;
  std::int64_t depth = 0;
  for (const Tok& t : index.tokens) {
    if (t.start.line != line) {
      line = t.start.line;
      if (depth > 0 && line < set.size()) set[line] = 1;
    }
    if (is_opener(t)) ++depth;
    else if (is_closer(t) && depth > 0) --depth;
  }
  return set;
}

// The line filled greedily, piece by piece at its own indentation, cut after the commas
// outside the line's own brackets and outside a lambda's parameters; the line itself
// unless that makes it shorter.
Lines pack_commas(std::string_view line, const Tok* toks, std::size_t count, std::size_t width) {
  const std::string_view indent = leading_spaces(line);
  const std::size_t indent_chars = indent.size();
  std::vector<std::size_t> cuts;
  std::int64_t depth = 0;
  // A lambda's parameters stay together, as the statement phase keeps them (else a
  // line the statement phase laid out would be cut there when formatted again).
  bool in_lambda = false;
  for (std::size_t i = 0; i < count; ++i) {
    const Tok& t = toks[i];
    if (is_opener(t)) {
      ++depth;
    } else if (is_closer(t)) {
      if (--depth < 0) break;
    } else if (depth == 0 && t.kind == Kind::Name && t.text == "lambda") {
      in_lambda = true;
    } else if (depth == 0 && in_lambda && t.text == ":") {
      in_lambda = false;
    } else if (depth == 0 && !in_lambda && t.text == ",") {
      cuts.push_back(t.end.col);
    }
  }
  const CharColumns columns(line);
  std::vector<std::string_view> pieces;
  std::size_t from = indent_chars;
  for (std::size_t cut : cuts) {
    if (cut < from) continue;
    pieces.push_back(strip(columns.slice(from, cut)));
    from = cut;
  }
  pieces.push_back(strip(columns.slice(from, columns.chars())));
  std::erase_if(pieces, [](std::string_view p) { return p.empty(); });
  if (pieces.empty()) return {std::string(line)};
  Lines out{std::string(indent).append(pieces[0])};
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    if (char_length(out.back()) + 1 + char_length(pieces[i]) <= width)
      out.back().append(" ").append(pieces[i]);
    else
      out.push_back(std::string(indent).append(pieces[i]));
  }
  if (longest(out) < columns.chars()) return out;
  return {std::string(line)};
}

// "from m import a, b, c" as "from m import (", the names packed four spaces further
// in, and ")". Absent when the line is no such import (or already has brackets, a star,
// or a second statement after a semicolon, which must stay outside the brackets).
std::optional<Lines> from_import(std::string_view line, const Tok* toks, std::size_t count, std::size_t width,
                                 Grammar grammar) {
  if (count == 0 || toks[0].text != "from") return std::nullopt;
  const Tok* import = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view t = toks[i].text;
    if (t == "(" || t == "*" || t == ";") return std::nullopt;
    if (!import && t == "import" && toks[i].kind == Kind::Name) import = &toks[i];
  }
  if (!import) return std::nullopt;
  const std::string_view indent = leading_spaces(line);
  const CharColumns columns(line);
  const std::string_view names = strip(columns.slice(import->end.col, columns.chars()));
  const std::string inner = std::string(indent) + "    " + std::string(names);
  auto scanned = lexer::tokenize(names, grammar);
  if (!scanned) return std::nullopt;
  const auto shift = static_cast<std::uint32_t>(indent.size() + 4);
  std::vector<Tok> inner_toks;
  for (const lexer::Token& t : *scanned) {
    if (t.kind != Kind::Name && t.kind != Kind::Op) continue;
    inner_toks.push_back(Tok{t.text(names), {t.start_line, t.start_col + shift}, {t.end_line, t.end_col + shift},
                             static_cast<std::uint32_t>(t.start), t.kind});
  }
  Lines out{std::string(columns.slice(0, import->end.col)).append(" (")};
  for (auto& middle : pack_commas(inner, inner_toks.data(), inner_toks.size(), width)) out.push_back(std::move(middle));
  out.push_back(std::string(indent).append(")"));
  return out;
}

struct Group {
  const Tok* opener;
  const Tok* closer;
  std::vector<const Tok*> commas;
  std::size_t depth = 0;
  bool has_comprehension = false;
};

bool starts_definition(std::string_view line) {
  std::string_view s = text::python_strip_start(line);
  auto word = [&](std::string_view w) {
    if (!s.starts_with(w)) return false;
    std::size_t i = w.size();
    if (i == s.size()) return true;
    if (!text::is_word_char(text::next_char(s, i))) {
      s.remove_prefix(w.size());
      return true;
    }
    return false;
  };
  if (word("def") || word("class")) return true;
  if (!word("async")) return false;
  const std::string_view rest = text::python_strip_start(s);
  if (rest.size() == s.size()) return false;  // "async" must be followed by whitespace
  s = rest;
  return word("def");
}

// A line broken at one of its bracket groups: outermost first, the rightmost first (the
// leftmost on def and class lines); the first group whose result is shorter wins.
std::optional<Lines> group_rule(std::string_view line, const Tok* toks, std::size_t count, std::size_t width) {
  std::vector<Group> open;
  std::vector<Group> groups;
  for (std::size_t i = 0; i < count; ++i) {
    const Tok& t = toks[i];
    if (is_opener(t)) {
      open.push_back(Group{&t, nullptr, {}, 0, false});
    } else if (t.text == ",") {
      if (!open.empty()) open.back().commas.push_back(&t);
    } else if (t.text == "for" || t.text == "lambda") {
      if (!open.empty()) open.back().has_comprehension = true;
    } else if (is_closer(t) && !open.empty()) {
      Group g = std::move(open.back());
      open.pop_back();
      if (t.start > g.opener->end) {
        g.closer = &t;
        g.depth = open.size();
        groups.push_back(std::move(g));
      }
    }
  }
  const std::int64_t sign = starts_definition(line) ? 1 : -1;
  std::stable_sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
    return std::pair(a.depth, sign * a.opener->start.col) < std::pair(b.depth, sign * b.opener->start.col);
  });
  const std::string_view indent = leading_space(line);
  if (indent.find('\t') != std::string_view::npos) return std::nullopt;
  const std::string inner_indent = std::string(indent) + "    ";
  const CharColumns columns(line);
  const std::size_t line_chars = columns.chars();
  for (const Group& g : groups) {
    Lines candidate{std::string(text::python_strip_end(columns.slice(0, g.opener->end.col)))};
    const std::string inner = inner_indent + std::string(strip(columns.slice(g.opener->end.col, g.closer->start.col)));
    if (char_length(inner) > width && !g.commas.empty() && !g.has_comprehension) {
      std::size_t from = g.opener->end.col;
      for (const Tok* comma : g.commas) {
        candidate.push_back(inner_indent + std::string(strip(columns.slice(from, comma->end.col))));
        from = comma->end.col;
      }
      const std::string_view rest = strip(columns.slice(from, g.closer->start.col));
      if (!rest.empty()) candidate.push_back(inner_indent + std::string(rest));
    } else {
      candidate.push_back(inner);
    }
    candidate.push_back(std::string(indent) + std::string(columns.slice(g.closer->start.col, line_chars)));
    if (longest(candidate) < line_chars) return candidate;
  }
  return std::nullopt;
}

}  // namespace

// Lines are found with a bulk search for "\n"; only a text that holds a "\r" is cut
// at every "\r" as well.
bool has_long_line(std::string_view text, std::size_t width) {
  const bool returns = text.find('\r') != std::string_view::npos;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // A line with no more bytes than the width has no more characters either.
    if (line.size() <= width) continue;
    for (std::size_t from = 0; from <= line.size();) {
      std::size_t cut = returns ? line.find('\r', from) : std::string_view::npos;
      if (cut == std::string_view::npos) cut = line.size();
      if (cut - from > width && char_length(line.substr(from, cut - from)) > width) return true;
      from = cut + 1;
    }
  }
  return false;
}

std::string wrap_lines_pass(std::string_view text, const Reading& reading, std::size_t width, bool hug,
                            Grammar grammar) {
  const TokenIndex* index = &reading.index;
  if (has_type_ignore(index->tokens)) return std::string(text);
  const LineSet protected_set = protected_lines(*index, *reading.module);
  const LineTokens by_line = line_tokens(index->tokens, index->lines.size());
  const LineSet single = single_line_statements(*index);
  const LineSet continuation = continuation_lines(*index);

  const std::vector<std::string_view> pieces = split_line_ends(text);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::string_view piece = pieces[k];
    const auto line = static_cast<std::uint32_t>(k / 2 + 1);
    if (k % 2 == 1 || contains(protected_set, line) || char_length(piece) <= width) {
      out.append(piece);
      continue;
    }
    const std::size_t count = by_line.count(line);
    std::vector<Tok> line_toks;
    for (std::size_t i = 0; i < count; ++i) line_toks.push_back(index->tokens[by_line.begin(line)[i]]);
    const Tok* toks = line_toks.data();
    std::optional<Lines> replacement;
    if (!contains(single, line)) {
      if (contains(continuation, line)) replacement = pack_commas(piece, toks, count, width);
    } else {
      replacement = from_import(piece, toks, count, width, grammar);
      if (!replacement && !hug) replacement = group_rule(piece, toks, count, width);
    }
    if (!replacement) {
      out.append(piece);
      continue;
    }
    const std::string_view ending = k + 1 < pieces.size() ? pieces[k + 1] : std::string_view("\n");
    for (std::size_t i = 0; i < replacement->size(); ++i) {
      if (i) out.append(ending);
      out.append((*replacement)[i]);
    }
  }
  return out;
}

std::expected<Wrapped, FormatError> wrap_read(std::string_view text, const Reading* given, std::size_t width,
                                              bool hug, Grammar grammar) {
  if (width < MIN_WIDTH || width > MAX_WIDTH)
    return std::unexpected(FormatError{FormatError::Kind::Message, std::string(WIDTH_OUT_OF_RANGE), 0});
  // Nothing is longer than the width: neither phase has anything to do.
  if (!has_long_line(text, width)) return Wrapped{std::string(text), std::nullopt};
  std::string current(text);
  std::optional<Reading> own;
  const Reading* reading = given;
  for (int passes = 0;;) {
    if (!reading) {
      auto fresh = read_text(current, grammar, /*checked=*/false);
      if (!fresh) return std::unexpected(std::move(fresh.error()));
      own = std::move(*fresh);
      reading = &*own;
    }
    std::string next = wrap_lines_pass(current, *reading, width, hug, grammar);
    if (next == current) break;
    current = std::move(next);
    if (++passes == MAX_WRAP_PASSES)
      return std::unexpected(FormatError{FormatError::Kind::Message, std::string(PASS_LIMIT), 0});
    reading = nullptr;
  }
  std::string result = wrap_statements(current, *reading, width, hug);
  // The last reading is handed on when it is a reading of the result.
  if (result != current || !own || reading != &*own) own.reset();
  return Wrapped{std::move(result), std::move(own)};
}

std::expected<std::string, FormatError> wrap_source(std::string_view text, std::size_t width, bool hug,
                                                    Grammar grammar) {
  auto wrapped = wrap_read(text, nullptr, width, hug, grammar);
  if (!wrapped) return std::unexpected(std::move(wrapped.error()));
  return std::move(wrapped->text);
}

}  // namespace tw::format
