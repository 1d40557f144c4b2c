// The statement phase of bracket wrapping: each logical line longer than the width is
// cut into atoms (tokens, whole f-strings) and laid out again by a memoised search over
// its bracket pairs and the delimiters inside them.
#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "format/format_wrap.h"
#include "parser/literals.h"
#include "text/source.h"
#include "tree/fast_hash.h"

namespace tw::format {

using lexer::Kind;

namespace {

enum class AtomKind : std::uint8_t { Open, Close, Comma, Operator, Word, Literal };

struct Atom {
  std::string_view text;
  std::int64_t depth = 0;      // bracket depth before the atom
  bool space_before = false;   // a blank before it when atoms are joined
  AtomKind kind = AtomKind::Word;
  std::uint32_t chars = 0;     // character count of the text
};

constexpr std::array<std::string_view, 35> KEYWORDS = {
    "False", "None",   "True",    "and",      "as",   "assert", "async", "await",    "break",
    "class", "continue", "def",   "del",      "elif", "else",   "except", "finally", "for",
    "from",  "global", "if",      "import",   "in",   "is",     "lambda", "nonlocal", "not",
    "or",    "pass",   "raise",   "return",   "try",  "while",  "with",  "yield"};

bool is_keyword(std::string_view word) {
  return std::find(KEYWORDS.begin(), KEYWORDS.end(), word) != KEYWORDS.end();
}

bool is_comparison(std::string_view op) {
  return op == "==" || op == "!=" || op == "<=" || op == ">=" || op == "<" || op == ">";
}

bool is_arithmetic(std::string_view op) {
  static constexpr std::string_view OPS[] = {"+", "-", "*", "/", "%", "@", "&", "^", "|", "//", "**", "<<", ">>"};
  return std::find(std::begin(OPS), std::end(OPS), op) != std::end(OPS);
}

struct MemoKey {
  std::uint8_t tag;  // 0: body; 1 + header flag: statement
  std::string indent;
  std::size_t start, end;
  friend bool operator==(const MemoKey&, const MemoKey&) = default;
};

struct MemoHash {
  std::size_t operator()(const MemoKey& k) const {
    tree::FastHasher h;
    h.write_int(k.tag);
    h.write_str(k.indent);
    h.write_int(k.start);
    h.write_int(k.end);
    return h.finish();
  }
};

using Pair = std::pair<std::size_t, std::size_t>;  // opener and closer, absolute atom indices

// The work one logical line may cost (atoms joined and lines copied). The search is
// polynomial in the number of bracket pairs, so a line of thousands of pairs (a call
// chained two thousand times) would take hours; past this budget the line is left as
// it is. Ordinary statements stay orders of magnitude below it.
inline constexpr std::size_t WORK_LIMIT = 20'000'000;

class Layout {
 public:
  Layout(const std::vector<Atom>& atoms, std::size_t width, bool hug) : atoms_(atoms), width_(width), hug_(hug) {}

  // True when the search ran out of budget: its results are then meaningless.
  bool exhausted() const { return work_ > WORK_LIMIT; }

  std::optional<Lines> statement(std::size_t start, std::size_t end, const std::string& indent, bool header) {
    if (exhausted()) return std::nullopt;
    const MemoKey key{static_cast<std::uint8_t>(1 + header), indent, start, end};
    if (auto it = memo_.find(key); it != memo_.end()) return charged(it->second);
    std::optional<Lines> result = layout_statement(start, end, indent, header);
    memo_.emplace(key, result);
    return result;
  }

  Lines body(std::size_t start, std::size_t end, const std::string& indent) {
    if (exhausted()) return {};
    const MemoKey key{0, indent, start, end};
    if (auto it = memo_.find(key); it != memo_.end()) return charged(it->second).value_or(Lines{});
    Lines result = layout_body(start, end, indent);
    memo_.emplace(key, result);
    return result;
  }

 private:
  bool fits(std::size_t chars) const { return chars <= width_; }

  const std::optional<Lines>& charged(const std::optional<Lines>& lines) {
    if (lines) work_ += lines->size();
    return lines;
  }

  std::string join(std::size_t start, std::size_t end) {
    work_ += end > start ? end - start : 0;
    std::string out;
    for (std::size_t i = start; i < end; ++i) {
      if (i > start && atoms_[i].space_before) out += ' ';
      out.append(atoms_[i].text);
    }
    return out;
  }

  // The outermost pairs of [start, end): an opener at the range's minimum depth and the
  // next closer one level deeper.
  std::vector<Pair> find_pairs(std::size_t start, std::size_t end) const {
    std::vector<Pair> pairs;
    if (start >= end) return pairs;
    std::int64_t m = atoms_[start].depth;
    for (std::size_t i = start; i < end; ++i) m = std::min(m, atoms_[i].depth);
    constexpr std::size_t NONE = static_cast<std::size_t>(-1);
    std::size_t opener = NONE;
    for (std::size_t i = start; i < end; ++i) {
      const Atom& a = atoms_[i];
      if (a.kind == AtomKind::Open && a.depth == m) {
        opener = i;
      } else if (a.kind == AtomKind::Close && a.depth == m + 1 && opener != NONE) {
        pairs.emplace_back(opener, i);
        opener = NONE;
      }
    }
    return pairs;
  }

  // A pair whose only content is one bracketed display (after leading operators such as
  // a star) gives way to that display's pair, repeatedly.
  Pair unwrap_single_pair(Pair pair) const {
    for (;;) {
      auto [o, c] = pair;
      std::size_t i = o + 1;
      while (i < c && atoms_[i].kind == AtomKind::Operator) ++i;
      if (i >= c || atoms_[i].kind != AtomKind::Open || c - o <= 2) return pair;
      const auto inner = find_pairs(i, c);
      if (inner.size() != 1 || inner[0].first != i || inner[0].second != c - 1) return pair;
      pair = inner[0];
    }
  }

  std::optional<Lines> layout_statement(std::size_t start, std::size_t end, const std::string& indent, bool header) {
    const std::string line = indent + join(start, end);
    const std::size_t line_chars = char_length(line);
    if (fits(line_chars)) return Lines{line};
    std::vector<Pair> pairs;
    for (Pair p : find_pairs(start, end)) {
      if (p.second == p.first + 1) continue;
      pairs.push_back(hug_ ? unwrap_single_pair(p) : p);
    }
    if (!header) std::reverse(pairs.begin(), pairs.end());
    std::vector<Lines> candidates;
    for (auto [o, c] : pairs) {
      if (exhausted()) return std::nullopt;
      Lines lines = statement(start, o + 1, indent, header).value_or(Lines{indent + join(start, o + 1)});
      const std::string inner_indent = indent + (hug_ && header ? "        " : "    ");
      Lines body_lines = body(o + 1, c, inner_indent);
      const std::string tail = join(c, end);
      const bool hug_tail =
          hug_ && !body_lines.empty() && fits(char_length(body_lines.back()) + char_length(tail));
      if (hug_tail) body_lines.back() += tail;
      lines.insert(lines.end(), std::make_move_iterator(body_lines.begin()), std::make_move_iterator(body_lines.end()));
      if (!hug_tail) {
        Lines rest = statement(c, end, indent, header).value_or(Lines{indent + tail});
        lines.insert(lines.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
      }
      candidates.push_back(std::move(lines));
    }
    // The fewest lines among the candidates that fit; else the narrowest, if narrower.
    const Lines* best = nullptr;
    for (const Lines& c : candidates)
      if (fits(longest(c)) && (!best || c.size() < best->size())) best = &c;
    if (best) return *best;
    std::size_t best_longest = 0;
    for (const Lines& c : candidates) {
      const std::size_t l = longest(c);
      if (!best || l < best_longest) {
        best = &c;
        best_longest = l;
      }
    }
    if (best && best_longest < line_chars) return *best;
    return std::nullopt;
  }

  // Split levels of the atoms at the range's minimum depth (0: none).
  std::vector<int> levels(std::size_t start, std::size_t end, std::int64_t m) const {
    std::vector<int> out(end - start, 0);
    bool in_lambda = false;
    bool seen_for = false;
    for (std::size_t i = start; i < end; ++i) {
      const Atom& a = atoms_[i];
      if (a.depth != m) continue;
      const std::string_view t = a.text;
      const bool word = a.kind == AtomKind::Word;
      int level = 0;
      if (word && t == "lambda") {
        in_lambda = true;
      } else if (in_lambda && t == ":") {
        in_lambda = false;
      } else if (in_lambda && a.kind == AtomKind::Comma) {
      } else if (a.kind == AtomKind::Comma) {
        level = 18;
      } else if (i == start) {
      } else if (word && (t == "for" || (t == "async" && i + 1 < end && atoms_[i + 1].text == "for"))) {
        // "async for" is one delimiter, cut before "async".
        if (!(t == "for" && atoms_[i - 1].text == "async" && atoms_[i - 1].depth == m)) level = 20;
        seen_for = true;
      } else if (word && t == "if" && seen_for) {
        level = 20;
      } else if (word && (t == "if" || t == "else")) {
        level = 16;
      } else if (word && t == "or") {
        level = 14;
      } else if (word && t == "and") {
        level = 13;
      } else if (a.kind == AtomKind::Literal && atoms_[i - 1].kind == AtomKind::Literal) {
        level = 12;
      } else {
        const AtomKind before = atoms_[i - 1].kind;
        if (before == AtomKind::Close || before == AtomKind::Word || before == AtomKind::Literal) {
          if (word && is_keyword(t) && t != "False" && t != "None" && t != "True") level = 0;
          else if (a.kind == AtomKind::Operator && is_comparison(t)) level = 10;
          else if (a.kind == AtomKind::Operator && is_arithmetic(t)) level = 8;
        }
      }
      out[i - start] = level;
    }
    return out;
  }

  Lines layout_body(std::size_t start, std::size_t end, const std::string& indent) {
    const std::string line = indent + join(start, end);
    if (fits(char_length(line))) return {line};
    std::int64_t m = atoms_[start].depth;
    for (std::size_t i = start; i < end; ++i) m = std::min(m, atoms_[i].depth);
    const std::vector<int> level_of = levels(start, end, m);
    std::vector<int> present(level_of);
    std::sort(present.begin(), present.end(), std::greater<>());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    int level = 0;
    for (int l : present) {
      if (l == 0) break;
      if (l == 18 && std::count(level_of.begin(), level_of.end(), 18) == 1 && level_of.back() == 18) continue;
      level = l;
      break;
    }
    std::vector<Pair> segments;
    if (level) {
      std::size_t from = start;
      for (std::size_t i = start; i < end; ++i) {
        if (level_of[i - start] != level) continue;
        const std::size_t cut = level == 18 ? i + 1 : i;
        if (cut > from) segments.emplace_back(from, cut);
        from = cut;
      }
      if (end > from) segments.emplace_back(from, end);
    }
    if (segments.size() < 2) return statement(start, end, indent, false).value_or(Lines{line});
    Lines out;
    for (std::size_t s = 0; s < segments.size(); ++s) {
      if (exhausted()) return {};
      Lines lines = body(segments[s].first, segments[s].second, indent);
      if (hug_ && s > 0 && lines.size() == 1 && !out.empty()) {
        const std::string_view piece = text::python_strip_start(lines[0]);
        if (fits(char_length(out.back()) + 1 + char_length(piece))) {
          out.back().append(" ").append(piece);
          continue;
        }
      }
      out.insert(out.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    }
    return out;
  }

  const std::vector<Atom>& atoms_;
  std::size_t width_;
  bool hug_;
  std::size_t work_ = 0;
  std::unordered_map<MemoKey, std::optional<Lines>, MemoHash> memo_;
};

bool ends_logical_line(Kind k) {
  return k == Kind::Newline || k == Kind::Nl || k == Kind::Comment || k == Kind::Indent || k == Kind::Dedent ||
         k == Kind::EndMarker;
}

bool is_line_structure(Kind k) {
  return k == Kind::Newline || k == Kind::Nl || k == Kind::Indent || k == Kind::Dedent || k == Kind::EndMarker;
}

AtomKind atom_kind(const Tok& t) {
  if (t.kind == Kind::String) return AtomKind::Literal;
  if (t.kind != Kind::Op) return AtomKind::Word;
  if (t.text == "(" || t.text == "[" || t.text == "{") return AtomKind::Open;
  if (t.text == ")" || t.text == "]" || t.text == "}") return AtomKind::Close;
  if (t.text == ",") return AtomKind::Comma;
  return AtomKind::Operator;
}

// The atoms of tokens [first, last) of one logical line; empty when the line cannot be
// laid out (an f-string that does not end on its own line).
std::vector<Atom> build_atoms(const TokenIndex& index, std::string_view text, std::size_t first, std::size_t last) {
  std::vector<Atom> atoms;
  std::int64_t depth = 0;
  Pos previous_end{};
  for (std::size_t i = first; i < last; ++i) {
    const Tok& t = index.tokens[i];
    if (is_line_structure(t.kind)) continue;
    Atom atom;
    Pos start = t.start, end = t.end;
    if (t.kind == Kind::FStringStart || t.kind == Kind::TStringStart) {
      std::size_t j = i;
      int nesting = 0;
      for (; j < last; ++j) {
        const Kind k = index.tokens[j].kind;
        if (k == Kind::FStringStart || k == Kind::TStringStart) ++nesting;
        else if ((k == Kind::FStringEnd || k == Kind::TStringEnd) && --nesting == 0) break;
      }
      if (j == last || index.tokens[j].end.line != t.start.line) return {};
      const std::size_t from = index.tokens[i].offset, to = index.tokens[j].offset + index.tokens[j].text.size();
      atom.text = text.substr(from, to - from);
      atom.kind = AtomKind::Literal;
      end = index.tokens[j].end;
      i = j;
    } else {
      atom.text = t.text;
      atom.kind = atom_kind(t);
    }
    atom.depth = depth;
    if (atom.kind == AtomKind::Open) ++depth;
    else if (atom.kind == AtomKind::Close) --depth;
    if (!atoms.empty()) {
      const Atom& prev = atoms.back();
      if (start.line == previous_end.line) {
        atom.space_before = start.col > previous_end.col;
      } else {
        atom.space_before = prev.kind != AtomKind::Open && prev.text != "." && atom.kind != AtomKind::Close &&
                            atom.kind != AtomKind::Comma && atom.text != "." && atom.text != ":";
      }
    }
    atom.chars = static_cast<std::uint32_t>(char_length(atom.text));
    previous_end = end;
    atoms.push_back(atom);
  }
  return atoms;
}

constexpr std::array<std::string_view, 11> HEADER_WORDS = {"if",    "for",  "def",   "elif",  "with",  "case",
                                                           "while", "class", "async", "match", "except"};

// Leading spaces, tabs and form feeds of a line.
std::string_view indentation(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t' || line[n] == '\f')) ++n;
  return line.substr(0, n);
}

struct Replacement {
  std::uint32_t first, last;  // 1-based lines
  Lines lines;
};

}  // namespace

std::string wrap_statements(std::string_view text, const Reading& reading, std::size_t width, bool hug) {
  // The content pieces joined with "\n" are the normalised text the reading holds.
  const std::vector<std::string_view> pieces = split_line_ends(text);
  const std::string_view joined = *reading.normalized;
  const TokenIndex* index = &reading.index;
  if (has_type_ignore(index->tokens)) return std::string(text);
  const LineSet protected_set = protected_lines(*index, *reading.module, /*fstrings=*/false);
  const auto content = [&](std::uint32_t line) { return pieces[2 * (line - 1)]; };

  std::vector<Replacement> replacements;
  const auto& tokens = index->tokens;
  for (std::size_t i = 0; i < tokens.size();) {
    if (ends_logical_line(tokens[i].kind)) {
      ++i;
      continue;
    }
    const std::size_t first = i;
    std::size_t newline = i;
    while (newline < tokens.size() && tokens[newline].kind != Kind::Newline && tokens[newline].kind != Kind::EndMarker)
      ++newline;
    i = newline + 1;
    if (newline == tokens.size()) break;
    const std::uint32_t first_line = tokens[first].start.line;
    const std::uint32_t last_line = tokens[newline].start.line;
    if (last_line * 2 > pieces.size() + 1) continue;
    bool skip = false, long_line = false;
    for (std::uint32_t l = first_line; l <= last_line && !skip; ++l) {
      skip = contains(protected_set, l);
      long_line = long_line || char_length(content(l)) > width;
    }
    if (skip || !long_line) continue;
    std::size_t fstring_start_line = 0;
    int fstring_depth = 0;
    for (std::size_t j = first; j < newline && !skip; ++j) {
      const Tok& t = tokens[j];
      if (t.kind == Kind::Comment || (!is_line_structure(t.kind) && t.end.line != t.start.line)) skip = true;
      if (t.kind == Kind::FStringStart || t.kind == Kind::TStringStart) {
        if (fstring_depth++ == 0) fstring_start_line = t.start.line;
      } else if ((t.kind == Kind::FStringEnd || t.kind == Kind::TStringEnd) && --fstring_depth == 0) {
        skip = skip || t.end.line != fstring_start_line;
      }
    }
    if (skip) continue;
    const std::vector<Atom> atoms = build_atoms(*index, joined, first, newline);
    const std::string_view indent = indentation(content(first_line));
    if (atoms.empty() || indent.find('\t') != std::string_view::npos) continue;
    const bool header = std::find(HEADER_WORDS.begin(), HEADER_WORDS.end(), atoms[0].text) != HEADER_WORDS.end();
    Layout layout(atoms, width, hug);
    std::optional<Lines> lines = layout.statement(0, atoms.size(), std::string(indent), header);
    if (!lines || layout.exhausted()) continue;
    Lines old;
    for (std::uint32_t l = first_line; l <= last_line; ++l) old.emplace_back(content(l));
    if (*lines == old || longest(*lines) >= longest(old)) continue;
    replacements.push_back({first_line, last_line, std::move(*lines)});
  }

  std::string out;
  out.reserve(text.size() + text.size() / 8);
  auto next = replacements.begin();
  const std::uint32_t line_count = static_cast<std::uint32_t>(pieces.size() / 2 + 1);
  for (std::uint32_t line = 1; line <= line_count;) {
    const std::string_view ending = 2 * line - 1 < pieces.size() ? pieces[2 * line - 1] : std::string_view();
    if (next == replacements.end() || next->first != line) {
      out.append(content(line)).append(ending);
      ++line;
      continue;
    }
    const std::string_view last_ending = 2 * next->last - 1 < pieces.size() ? pieces[2 * next->last - 1] : std::string_view();
    const std::string_view between = ending.empty() ? std::string_view("\n") : ending;
    for (std::size_t k = 0; k < next->lines.size(); ++k)
      out.append(next->lines[k]).append(k + 1 < next->lines.size() ? between : last_ending);
    line = next->last + 1;
    ++next;
  }
  return out;
}

}  // namespace tw::format
