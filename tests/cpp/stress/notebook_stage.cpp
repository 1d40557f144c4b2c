// The notebook road on arbitrary bytes, in two ways chosen by the input:
// - a text that starts with '{' is a whole notebook (its JSON mutated by the fuzzer);
// - anything else is the source of a code cell, put into a notebook twice (as one
//   string and as a list of lines) between markdown cells.
// Promises: no crash; a result is JSON in which only code-cell source values differ
// from the input (every other byte is the input's); a changed source keeps its form,
// its final line break state and its IPython lines; the string and list forms of one
// cell come out alike, and like the plain formatter's result for a cell without IPython
// lines; formatting the result again changes nothing.
#include "notebook_stage.h"

#include <cstdint>
#include <optional>

#include "engine/format_road.h"
#include "notebook/ipython.h"
#include "support/grammar.h"
#include "support/json.h"
#include "support/stack.h"
#include "text/source.h"

namespace tw::stress {
namespace {

using Problems = std::vector<std::string>;

struct Options {
  std::optional<std::size_t> width;
  bool hug = false;
  Grammar grammar = Grammar::Py312;
};

// Options from a hash of the input, so that a saved input replays the same way.
Options options_for(std::string_view raw) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : raw) h = (h ^ c) * 16777619u;
  Options o;
  if (h & 1) o.width = 40 + (h >> 8) % 60;
  o.hug = (h & 2) != 0;
  o.grammar = static_cast<Grammar>((h >> 2) % 3);
  return o;
}

std::optional<std::string> road(std::string_view text, bool notebook, const Options& o) {
  auto r = engine::format_road(text, "fuzz.ipynb", o.width, o.hug, notebook, o.grammar);
  if (!r) return std::nullopt;
  return std::move(*r);
}

struct CodeSource {
  std::size_t start, end;  // the span of the source value
  bool array;
  std::string text;
};

// The code-cell sources of a notebook that the road accepted, in order.
std::optional<std::vector<CodeSource>> code_sources(const json::Document& doc) {
  std::vector<CodeSource> found;
  const auto* cells = doc.member(doc.root(), "cells");
  if (!cells) return std::nullopt;
  for (const auto* cell = doc.child(cells->first); cell; cell = doc.child(cell->next)) {
    const auto* type = doc.member(*cell, "cell_type");
    const auto* source = doc.member(*cell, "source");
    if (!type || !source) return std::nullopt;
    if (doc.string_text(*type) != "code") continue;
    CodeSource s{source->start, source->end, source->kind == json::Kind::Array, {}};
    if (source->kind == json::Kind::String) s.text = doc.string_text(*source);
    else
      for (const auto* item = doc.child(source->first); item; item = doc.child(item->next)) {
        if (item->kind != json::Kind::String) return std::nullopt;
        s.text += doc.string_text(*item);
      }
    found.push_back(std::move(s));
  }
  return found;
}

// The text with each code source's value cut out: what must stay byte for byte.
std::string skeleton(std::string_view text, const std::vector<CodeSource>& sources) {
  std::string out;
  std::size_t at = 0;
  for (const auto& s : sources) {
    out.append(text.substr(at, s.start - at)).append("<source>");
    at = s.end;
  }
  return out.append(text.substr(at));
}

bool ends_with_break(std::string_view s) { return !s.empty() && (s.back() == '\n' || s.back() == '\r'); }

std::vector<std::string> ipython_line_texts(std::string_view source) {
  std::vector<std::string> lines, own;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= source.size(); ++i) {
    if (i == source.size() || source[i] == '\n' || source[i] == '\r') {
      lines.emplace_back(source.substr(start, i - start));
      if (i + 1 < source.size() && source[i] == '\r' && source[i + 1] == '\n') ++i;
      start = i + 1;
      if (i >= source.size()) break;
    }
  }
  if (start == source.size() && !source.empty() && ends_with_break(source)) lines.pop_back();
  const auto marks = notebook::ipython_lines(source);
  for (std::size_t i = 0; i < marks.size() && i < lines.size(); ++i)
    if (marks[i]) own.push_back(lines[i]);
  return own;
}

// Whether every line of `needles` occurs in `text`'s lines in order.
bool keeps_lines(std::string_view text, const std::vector<std::string>& needles) {
  std::size_t at = 0;
  for (const auto& n : needles) {
    std::size_t found = std::string_view::npos;
    for (std::size_t p = text.find(n, at); p != std::string_view::npos; p = text.find(n, p + 1)) {
      const bool starts = p == 0 || text[p - 1] == '\n' || text[p - 1] == '\r';
      const std::size_t e = p + n.size();
      const bool ends = e == text.size() || text[e] == '\n' || text[e] == '\r';
      if (starts && ends) {
        found = p;
        break;
      }
    }
    if (found == std::string_view::npos) return false;
    at = found + n.size();
  }
  return true;
}

void check_result(std::string_view input, const std::string& output, const Options& o, Problems& problems) {
  auto before = json::parse(input);
  auto after = json::parse(output);
  if (!before) return problems.push_back("the road accepted a text the JSON reader refuses");
  if (!after) return problems.push_back("the result is no JSON: " + json::describe(after.error(), output));
  auto old_sources = code_sources(*before);
  auto new_sources = code_sources(*after);
  if (!old_sources || !new_sources || old_sources->size() != new_sources->size())
    return problems.push_back("the result's cells differ from the input's");
  if (skeleton(input, *old_sources) != skeleton(output, *new_sources))
    problems.push_back("bytes outside the code-cell sources changed");
  for (std::size_t k = 0; k < old_sources->size(); ++k) {
    const auto& a = (*old_sources)[k];
    const auto& b = (*new_sources)[k];
    const auto at = "code cell " + std::to_string(k + 1) + ": ";
    if (input.substr(a.start, a.end - a.start) == output.substr(b.start, b.end - b.start)) continue;
    if (a.text == b.text) problems.push_back(at + "rewritten though its text is the same");
    if (a.array != b.array) problems.push_back(at + "the source changed its form");
    if (ends_with_break(a.text) != ends_with_break(b.text)) problems.push_back(at + "the final line break changed");
    if (!keeps_lines(b.text, ipython_line_texts(a.text))) problems.push_back(at + "an IPython line was not kept");
  }
  const auto again = road(output, true, o);
  if (!again) problems.push_back("the result is refused when formatted again");
  else if (*again != output) problems.push_back("formatting the result again changes it");
}

Problems whole_notebook(std::string_view text, const Options& o) {
  Problems problems;
  if (auto out = road(text, true, o); out && *out != text) check_result(text, *out, o, problems);
  return problems;
}

Problems one_cell(std::string_view source, const Options& o, bool ascii) {
  Problems problems;
  json::Style style;
  style.ascii = ascii;
  std::string as_string, as_lines = "[";
  json::write_string(as_string, source, style);
  for (std::size_t start = 0, i = 0; i < source.size(); ++i) {
    const bool crlf = source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n';
    if (source[i] != '\n' && source[i] != '\r' && i + 1 != source.size()) continue;
    if (crlf) ++i;
    if (start > 0) as_lines += ",\n    ";
    json::write_string(as_lines, source.substr(start, i + 1 - start), style);
    start = i + 1;
  }
  as_lines += "]";
  const std::string text = "{\n \"cells\": [\n  {\"cell_type\": \"markdown\", \"metadata\": {}, \"source\": \"x=1\"},\n"
                           "  {\"cell_type\": \"code\", \"metadata\": {}, \"outputs\": [], \"source\": " + as_string +
                           "},\n  {\"cell_type\": \"code\", \"metadata\": {}, \"outputs\": [], \"source\": " + as_lines +
                           "}\n ],\n \"metadata\": {\"kernelspec\": {\"language\": \"python\"}},\n \"nbformat\": 4,\n"
                           " \"nbformat_minor\": 5\n}\n";
  const auto out = road(text, true, o);
  if (!out) return problems;
  if (*out != text) check_result(text, *out, o, problems);
  auto doc = json::parse(*out);
  if (!doc) return problems;
  auto sources = code_sources(*doc);
  if (!sources || sources->size() != 2) return problems;
  if ((*sources)[0].text != (*sources)[1].text) problems.push_back("the string and list forms of a cell differ");
  // Without IPython lines, a cell comes out as plain source does (but for the final
  // line break, which the cell keeps).
  if (notebook::is_cell_magic(source)) return problems;
  for (bool own : notebook::ipython_lines(source))
    if (own) return problems;
  auto plain = road(source, false, o);
  if (!plain) return problems.push_back("a cell the notebook road formats is refused as plain source"), problems;
  std::string expected = *plain;
  notebook::match_final_line_break(source, expected);
  if (expected != (*sources)[0].text) problems.push_back("the cell differs from the plain formatter's result");
  return problems;
}

}  // namespace

std::vector<std::string> notebook_stage(std::string_view raw) {
  if (!text::is_valid_utf8(raw)) return {};  // the module hands over str, which is valid UTF-8
  const Options o = options_for(raw);
  Problems problems;
  on_big_stack([&] {
    std::size_t i = 0;
    while (i < raw.size() && json::is_space(raw[i])) ++i;
    if (i < raw.size() && raw[i] == '{') problems = whole_notebook(raw, o);
    else problems = one_cell(raw, o, raw.size() % 2 == 1);
  });
  return problems;
}

}  // namespace tw::stress
