// Token spacing: one blank on each side of the operators the tree marks, none before a
// comma, one after a comma unless a closing bracket follows, no trailing blanks, and a
// final line break. Only blanks between two tokens of one physical line change.
#include "format/spacing.h"

#include <utility>

#include "format/operator_positions.h"
#include "parser/literals.h"

namespace tw::format {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Appends one line with its token pairs re-spaced.
void space_line(std::string_view line, std::uint32_t number, const std::uint32_t* toks, std::size_t count,
                const TokenIndex& index, const std::vector<std::uint8_t>& gaps, CharColumns& columns,
                std::string& out, std::vector<Shift>* shifts) {
  columns.reset(line);
  std::size_t copied = 0;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const Tok& a = index.tokens[toks[i]];
    const Tok& b = index.tokens[toks[i + 1]];
    std::string_view replacement;
    if (gaps[toks[i]] || gaps[toks[i + 1]])
      replacement = " ";
    else if (b.text == ",")
      replacement = "";
    else if (a.text == ",")
      replacement = b.text == ")" || b.text == "]" || b.text == "}" ? "" : " ";
    else
      continue;
    const std::size_t from = columns.byte_at(a.end.col);
    const std::size_t to = std::max(from, columns.byte_at(b.start.col));
    bool blanks = true;
    for (std::size_t k = from; k < to && blanks; ++k) blanks = is_blank(line[k]);
    if (!blanks || line.substr(from, to - from) == replacement) continue;
    out.append(line.substr(copied, from - copied));
    out.append(replacement);
    copied = to;
    if (shifts)
      shifts->push_back({number, static_cast<std::uint32_t>(to),
                         static_cast<std::int32_t>(to - from) - static_cast<std::int32_t>(replacement.size())});
  }
  out.append(line.substr(copied));
}

}  // namespace

std::string apply_spacing(std::string_view text, const Reading& reading, std::vector<Shift>* shifts) {
  const TokenIndex& index = reading.index;
  const TreeMarks marks = operator_positions(index, *reading.module);
  const LineSet protected_set = protected_lines(index, marks.fstrings);
  const LineTokens by_line = line_tokens(index.tokens, index.lines.size());
  const std::vector<std::string_view> pieces = split_line_ends(text);

  std::string out;
  out.reserve(text.size() + 16);
  CharColumns columns;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    std::string_view piece = pieces[k];
    const auto line = static_cast<std::uint32_t>(k / 2 + 1);
    if (k % 2 == 1 || contains(protected_set, line)) {
      out.append(piece);
      continue;
    }
    const std::size_t start = out.size();
    const std::size_t count = by_line.count(line);
    if (count >= 2) space_line(piece, line, by_line.begin(line), count, index, marks.gaps, columns, out, shifts);
    else out.append(piece);
    std::size_t end = out.size();
    while (end > start && is_blank(out[end - 1])) --end;
    if (shifts && end < out.size())
      shifts->push_back({line, static_cast<std::uint32_t>(piece.size()), static_cast<std::int32_t>(out.size() - end)});
    out.resize(end);
  }
  if (!out.empty() && out.back() != '\n' && out.back() != '\r')
    out.append(pieces.size() > 1 ? pieces[1] : std::string_view("\n"));
  return out;
}

std::optional<Reading> respaced_reading(const Reading& input, std::string_view spaced,
                                        const std::vector<Shift>& shifts) {
  Reading r;
  std::string storage;
  r.normalized = std::make_unique<std::string>(parser::normalize_newlines(spaced, storage));
  const std::string& text = *r.normalized;
  const std::string& old = *input.normalized;
  // The final line break that spacing adds changes the tokens at the end of the text.
  if (!text.empty() && text.back() == '\n' && (old.empty() || old.back() != '\n'))
    return std::nullopt;
  r.module = input.module;
  const TokenIndex& from = input.index;
  TokenIndex& to = r.index;
  to.tokens.reserve(from.tokens.size());
  // Bytes removed on the lines before the current token's and on its line before it.
  // Tokens come in text order, so the shifts are passed once.
  std::size_t next = 0;
  std::int64_t before = 0, within = 0;
  std::uint32_t line = 0;
  auto shift_to = [&](std::uint32_t l, std::uint32_t b) {
    if (l != line) {
      before += within;
      within = 0;
      while (next < shifts.size() && shifts[next].line < l) before += shifts[next++].removed;
      line = l;
    }
    while (next < shifts.size() && shifts[next].line == l && shifts[next].end <= b) within += shifts[next++].removed;
  };
  for (const Tok& t : from.tokens) {
    Tok n = t;
    const std::uint32_t line_start =
        t.start.line >= 1 && t.start.line <= from.lines.size()
            ? static_cast<std::uint32_t>(from.lines[t.start.line - 1].data() - old.data())
            : static_cast<std::uint32_t>(old.size());
    shift_to(t.start.line, t.offset - line_start);
    const auto delta = static_cast<std::int32_t>(within);
    n.offset = static_cast<std::uint32_t>(t.offset - before - within);
    n.start.col = static_cast<std::uint32_t>(static_cast<std::int64_t>(t.start.col) - delta);
    // A token ends on its own line, shifted alike, or on a later line, which is
    // protected (a string spanning lines) and unchanged.
    if (t.end.line == t.start.line) n.end.col = static_cast<std::uint32_t>(static_cast<std::int64_t>(t.end.col) - delta);
    if (n.offset + t.text.size() > text.size()) return std::nullopt;
    if (!t.text.empty()) n.text = std::string_view(text).substr(n.offset, t.text.size());
    to.tokens.push_back(n);
  }
  split_lines(text, to);
  to.ascii = from.ascii;
  return r;
}

std::expected<std::string, FormatError> format_spacing(std::string_view text, Grammar grammar) {
  auto reading = read_text(text, grammar, /*checked=*/true);
  if (!reading) return std::unexpected(std::move(reading.error()));
  return apply_spacing(text, *reading);
}

}  // namespace tw::format
