#include "notebook/notebook.h"

#include <utility>
#include <vector>

#include "notebook/ipython.h"
#include "support/json.h"

namespace tw::notebook {
namespace {

using json::Document;
using json::Kind;
using json::Node;
using Failure = std::unexpected<std::string>;

std::string read_error(const json::Error& error, std::string_view text) {
  switch (error.kind) {
    case json::Error::Kind::Duplicate: return "Notebook contains duplicate JSON keys";
    case json::Error::Kind::Constant: return "Unsupported notebook JSON constant: " + error.message;
    case json::Error::Kind::Syntax: break;
  }
  return json::describe(error, text);
}

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A missing key counts as Python; a present one must name Python.
bool python_language(const Document& doc, const Node* metadata) {
  static constexpr std::pair<std::string_view, std::string_view> WHERE[] = {{"language_info", "name"},
                                                                            {"kernelspec", "language"}};
  if (!metadata) return true;
  for (const auto& [outer, inner] : WHERE) {
    const Node* section = doc.member(*metadata, outer);
    if (!section) continue;
    if (section->kind != Kind::Object) return false;
    const Node* name = doc.member(*section, inner);
    if (!name) continue;
    if (name->kind != Kind::String) return false;
    const auto lower = ascii_lower(doc.string_text(*name));
    if (lower != "python" && lower != "python3") return false;
  }
  return true;
}

struct Source {
  const Node* node = nullptr;  // the "source" value
  std::string text;
  bool was_array = false;
  bool lone_surrogate = false;
};

std::expected<Source, std::string> cell_source(const Document& doc, const Node& cell, std::size_t number) {
  Source source;
  source.node = doc.member(cell, "source");
  const auto bad = "Cell " + std::to_string(number) + " source must be a string or string array";
  if (!source.node) return Failure(bad);
  if (source.node->kind == Kind::String) {
    source.text = doc.string_text(*source.node, &source.lone_surrogate);
    return source;
  }
  if (source.node->kind != Kind::Array) return Failure(bad);
  source.was_array = true;
  for (const Node* item = doc.child(source.node->first); item; item = doc.child(item->next)) {
    if (item->kind != Kind::String) return Failure(bad);
    if (!item->escaped) {
      const auto raw = doc.raw(*item);
      source.text.append(raw.substr(1, raw.size() - 2));
    } else {
      source.text += doc.string_text(*item, &source.lone_surrogate);
    }
  }
  return source;
}

// A formatted source in its cell's form: one string, or a one-line array of its lines
// (each keeping its line ending).
std::string encode(std::string_view text, bool as_array, const json::Style& style) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 8);
  if (!as_array) {
    json::write_string(out, text, style);
    return out;
  }
  out += '[';
  std::size_t start = 0;
  auto piece = [&](std::size_t end) {
    if (start > 0) out += ", ";
    json::write_string(out, text.substr(start, end - start), style);
    start = end;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\n' || text[i] == '\r') piece(i + 1);
  }
  if (start < text.size()) piece(text.size());
  out += ']';
  return out;
}

std::string cell_path(std::string_view path, std::size_t number) {
  return std::string(path) + "#cell=" + std::to_string(number);
}

std::string failure_detail(const CellFailure& failure, const std::string& where) {
  if (!failure.line) return failure.message;
  const auto slash = where.rfind('/');
  const auto tail = slash == std::string::npos ? where : where.substr(slash + 1);
  return failure.message + " (" + tail + ", line " + std::to_string(*failure.line) + ")";
}

struct Edit {
  std::size_t start, end;
  std::string text;
};

}  // namespace

std::expected<std::string, std::string> format_notebook(std::string_view text, std::string_view path,
                                                        const CellFormatter& format_cell) {
  auto parsed = json::parse(text);
  if (!parsed) return Failure(read_error(parsed.error(), text));
  const Document& doc = *parsed;
  const Node& root = doc.root();

  const Node* nbformat = doc.member(root, "nbformat");
  if (!nbformat || nbformat->kind != Kind::Number || doc.raw(*nbformat) != "4")
    return Failure("Expected a notebook with nbformat 4");
  const Node* metadata = doc.member(root, "metadata");
  if (metadata && metadata->kind != Kind::Object) return Failure("Notebook metadata must be an object");
  if (!python_language(doc, metadata)) return Failure("Only Python notebooks are supported");
  const Node* cells = doc.member(root, "cells");
  if (!cells || cells->kind != Kind::Array) return Failure("Notebook cells must be an array");

  // Every cell is checked before any is formatted.
  std::vector<Source> code;
  std::vector<std::size_t> numbers;
  std::size_t number = 0;
  for (const Node* cell = doc.child(cells->first); cell; cell = doc.child(cell->next)) {
    ++number;
    const auto invalid = "Invalid notebook cell " + std::to_string(number);
    if (cell->kind != Kind::Object) return Failure(invalid);
    const Node* type = doc.member(*cell, "cell_type");
    if (!type || type->kind != Kind::String) return Failure(invalid);
    const auto type_name = doc.string_text(*type);
    if (type_name != "code" && type_name != "markdown" && type_name != "raw") return Failure(invalid);
    auto source = cell_source(doc, *cell, number);
    if (!source) return Failure(std::move(source.error()));
    if (type_name != "code") continue;
    code.push_back(std::move(*source));
    numbers.push_back(number);
  }

  std::vector<Edit> edits;
  for (std::size_t k = 0; k < code.size(); ++k) {
    const Source& source = code[k];
    const auto where = cell_path(path, numbers[k]);
    // An unpaired surrogate has no UTF-8 form: the cell is no text Python can compile,
    // and writing it back would replace the character.
    if (source.lone_surrogate)
      return Failure("Cannot format " + where + ": cell source holds an unpaired surrogate escape");
    auto formatted = format_cell_source(source.text, format_cell);
    if (!formatted) return Failure("Cannot format " + where + ": " + failure_detail(formatted.error(), where));
    if (!*formatted) continue;
    edits.push_back({source.node->start, source.node->end, encode(**formatted, source.was_array, doc.style)});
  }
  if (edits.empty()) return std::string(text);

  // The spans come in document order and never overlap.
  std::string out;
  std::size_t size = text.size();
  for (const auto& e : edits) size += e.text.size() - (e.end - e.start);
  out.reserve(size);
  std::size_t at = 0;
  for (const auto& e : edits) {
    out.append(text.substr(at, e.start - at)).append(e.text);
    at = e.end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace tw::notebook
