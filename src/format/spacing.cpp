// Token spacing: one blank on each side of the operators the tree marks, none before a
// comma, one after a comma unless a closing bracket follows, no trailing blanks, and a
// final line break. Only blanks between two tokens of one physical line change.
#include "format/spacing.h"

#include <utility>

#include "format/operator_positions.h"
#include "text/utf8.h"

namespace tw::format {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Byte offset of every character column of a line that is not ASCII (plus its end).
void column_offsets(std::string_view line, std::vector<std::uint32_t>& out) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  for (std::size_t i = 0; i < line.size(); i += text::char_length(p + i, line.size() - i))
    out.push_back(static_cast<std::uint32_t>(i));
  out.push_back(static_cast<std::uint32_t>(line.size()));
}

// Appends one line with its token pairs re-spaced.
void space_line(std::string_view line, const std::uint32_t* toks, std::size_t count, const TokenIndex& index,
                const std::vector<std::uint8_t>& gaps, std::vector<std::uint32_t>& offsets, std::string& out) {
  const bool ascii = text::find_non_ascii(reinterpret_cast<const unsigned char*>(line.data()), 0, line.size()) ==
                     line.size();
  if (!ascii) column_offsets(line, offsets);
  const std::size_t chars = ascii ? line.size() : offsets.size() - 1;
  auto byte_at = [&](std::uint32_t col) -> std::size_t {
    const std::size_t c = std::min<std::size_t>(col, chars);
    return ascii ? c : offsets[c];
  };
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
    const std::size_t from = byte_at(a.end.col);
    const std::size_t to = std::max(from, byte_at(b.start.col));
    bool blanks = true;
    for (std::size_t k = from; k < to && blanks; ++k) blanks = is_blank(line[k]);
    if (!blanks || line.substr(from, to - from) == replacement) continue;
    out.append(line.substr(copied, from - copied));
    out.append(replacement);
    copied = to;
  }
  out.append(line.substr(copied));
}

}  // namespace

std::string apply_spacing(std::string_view text, const Reading& reading) {
  const TokenIndex& index = reading.index;
  const TreeMarks marks = operator_positions(index, *reading.module);
  const LineSet protected_set = protected_lines(index, marks.fstrings);
  const LineTokens by_line = line_tokens(index.tokens, index.lines.size());
  const std::vector<std::string_view> pieces = split_line_ends(text);

  std::string out;
  out.reserve(text.size() + 16);
  std::vector<std::uint32_t> offsets;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    std::string_view piece = pieces[k];
    const auto line = static_cast<std::uint32_t>(k / 2 + 1);
    if (k % 2 == 1 || contains(protected_set, line)) {
      out.append(piece);
      continue;
    }
    const std::size_t start = out.size();
    const std::size_t count = by_line.count(line);
    if (count >= 2) space_line(piece, by_line.begin(line), count, index, marks.gaps, offsets, out);
    else out.append(piece);
    std::size_t end = out.size();
    while (end > start && is_blank(out[end - 1])) --end;
    out.resize(end);
  }
  if (!out.empty() && out.back() != '\n' && out.back() != '\r')
    out.append(pieces.size() > 1 ? pieces[1] : std::string_view("\n"));
  return out;
}

std::expected<std::string, FormatError> format_spacing(std::string_view text, Grammar grammar) {
  auto reading = read_text(text, grammar, /*checked=*/true);
  if (!reading) return std::unexpected(std::move(reading.error()));
  return apply_spacing(text, *reading);
}

}  // namespace tw::format
