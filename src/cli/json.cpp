#include "cli/json.h"

#include "support/json.h"

namespace tw::cli::json {

std::expected<std::vector<Field>, std::string> parse_object(std::string_view text) {
  auto doc = tw::json::parse(text);
  if (!doc) return std::unexpected(tw::json::describe(doc.error(), text));
  const auto& root = doc->root();
  if (root.kind != tw::json::Kind::Object) return std::unexpected("an object expected");
  std::vector<Field> fields;
  fields.reserve(root.count);
  for (auto i = root.first; i != tw::json::NONE; i = doc->nodes[i].next) {
    const auto& member = doc->nodes[i];
    auto key = decode_string(doc->raw_key(member));
    if (!key) return std::unexpected(key.error());
    fields.push_back({std::move(*key), doc->raw(member)});
  }
  return fields;
}

std::expected<std::string, std::string> decode_string(std::string_view raw) {
  // Checked as a whole document: the literal and nothing else.
  auto doc = tw::json::parse(raw);
  if (!doc || doc->root().kind != tw::json::Kind::String) return std::unexpected("a string expected");
  return tw::json::decode_literal(raw, tw::json::LoneSurrogate::Encode);
}

void write_string(std::string& out, std::string_view text) {
  tw::json::Style ascii;
  ascii.ascii = true;
  tw::json::write_string(out, text, ascii);
}

}  // namespace tw::cli::json
