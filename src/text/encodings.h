#pragma once
// Source files in the encoding their PEP 263 declaration names, decoded into UTF-8 as
// CPython's compile() decodes them: UTF-8 (with or without its byte-order mark), ASCII,
// Latin-1 and the single-byte code pages whose tables tools/gen_codec_tables.py
// writes into data/codecs/. Only `twc check-syntax` reads such files; the module's own
// decoding (decode_source) stays strict.
#include <optional>
#include <string>
#include <string_view>

namespace tw::text {

struct Declared {
  std::string_view text;  // UTF-8: a view into the raw bytes or into the caller's storage
  std::string problem;    // why the file was not decoded (empty on success)
};

// Decodes `raw` by its declaration (the first line's, or the second's when the first
// holds only a comment or blanks). Transcoded text goes into `storage`.
Declared decode_declared(std::string_view raw, std::string& storage);

// The codec a declared encoding name selects ("latin_1", "cp1252", "utf_8", ...), or
// nothing when the name is unknown.
std::optional<std::string> codec_of(std::string_view declared);

}  // namespace tw::text
