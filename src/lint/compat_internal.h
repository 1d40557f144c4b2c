#pragma once
// What the families of the compatibility lint share: the entry of each family, the
// small helpers they all read (positions, constant text, word characters) and the
// tree helpers the driver borrows from the style checks.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lint/compat.h"
#include "lint/node_family.h"
#include "tree/fast_hash.h"

namespace tw::lint {

using Findings = std::vector<CompatFinding>;

// ---- shared helpers ---------------------------------------------------------------------

// A string constant's code points as UTF-8, each lone surrogate replaced by U+FFFD.
std::string constant_utf8(std::u32string_view code_points);

// Appends one finding at a reported position.
inline void add_finding(Findings& out, std::string_view code, text::Position at, std::string message,
                        std::size_t alt_line = 0) {
  out.push_back(CompatFinding{std::move(message), code, at.line, at.column, alt_line});
}

// SourceFile::position and SourceFile::locate for the findings of one file, in time
// independent of the column: a line known to be ASCII needs no counting, and on other
// lines the count continues from the previous position of the same line (thousands of
// statements on one line stay linear). The cache is the calling thread's and belongs
// to the file given to reset_positions, which compat_findings calls first.
void reset_positions(const text::SourceFile& source);
text::Position position_of(const text::SourceFile& source, std::uint32_t line, std::uint32_t column);
text::Position locate_of(const text::SourceFile& source, std::size_t offset);

// The position of a tree location's start.
inline text::Position start_of(const text::SourceFile& source, const tree::Loc& loc) {
  return position_of(source, loc.line, loc.col);
}

// The first occurrence of `name` as a whole word within the node's lines (from its start
// column on its first line), or the node's start when there is none.
text::Position identifier_position(const text::SourceFile& source, const tree::Loc& loc,
                                   std::string_view name);

// The name a capture pattern binds (MatchAs, MatchStar, a mapping's rest); empty when none.
std::string_view pattern_capture(const tree::Pattern& p);

// ---- the families -----------------------------------------------------------------------

// F5xx, F541, F6xx, F722, F901: a family of the shared walk.
std::unique_ptr<NodeFamily> syntax_family(const CompatInput& input, Findings& out);

// F401-F406, F811, F82x, F841, F842. `path` decides "__init__.py" and the directory in
// which exported submodules are looked for.
void scope_checks(const CompatInput& input, Findings& out);

// E401, E711-E714, E721, E722, E731, E741-E743: a family of the shared walk.
std::unique_ptr<NodeFamily> style_family(const CompatInput& input, Findings& out);

// ---- helpers of the style checks that the driver uses ------------------------------------

// (line, 0-based character column) of every match statement and case pattern start.
using SoftSet = tree::FastSet<std::pair<std::size_t, std::size_t>>;
SoftSet soft_compound_set(const tree::Module& module, const text::SourceFile& source);

// E701 for the colon at `index`, closing a compound header of `keyword`.
void check_compound_colon(std::span<const lexer::TokenSpan> tokens, std::size_t index,
                          std::string_view text, const text::SourceFile& source,
                          std::string_view keyword, Findings& out);

// Dotted name of an attribute chain ending in a name, the name replaced through `aliases`;
// empty when the base is not a name the map knows.
using AliasMap = tree::FastMap<std::string, std::string>;
std::string resolve_dotted(const tree::Expr& expr, const AliasMap& aliases);

}  // namespace tw::lint
