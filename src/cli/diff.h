#pragma once
// Line diffs for `twc format --diff`: a shortest edit script found in space linear in
// the two texts (Myers' middle-snake bisection), and the unified diff built on it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::cli {

enum class Edit : std::uint8_t { Keep, Delete, Insert };

// The lines of `text`, each with its "\n" (the last one may lack it).
std::vector<std::string_view> split_lines(std::string_view text);

// The edits that turn `a` into `b`, in order: every line of `a` is kept or deleted,
// every line of `b` kept or inserted. When more than `limit` edits would be needed,
// everything between the common first and last lines is replaced instead, so the time
// stays within (lines × limit) and the memory linear in the lines.
std::vector<Edit> edit_script(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                              std::size_t limit = 4000);

// A unified diff of two texts with three lines of context, both named `path`.
std::string unified_diff(const std::string& path, std::string_view before, std::string_view after);

}  // namespace tw::cli
