// The compatibility driver: runs the families that some enabled code wants, in a fixed
// order, and itself checks statements joined by semicolons (E702, E703), the trigger of
// E701, and imports below module-level code (E402).
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "lint/compat_internal.h"
#include "lint/lexical.h"
#include "text/unicode.h"
#include "support/registry.h"
#include "support/settings.h"

namespace tw::lint {
namespace {

using namespace tw::tree;
using lexer::Kind;
using lexer::TokenSpan;

// A family runs when the settings enable at least one of its codes (the registry's).
bool family_enabled(const Settings& settings, std::string_view family) {
  for (const RuleInfo* rule : family_rules(family))
    if (is_enabled(settings, *rule)) return true;
  return false;
}

// Asked at every statement start: the length picks the few keywords to compare.
bool is_compound_keyword(std::string_view word) {
  switch (word.size()) {
    case 2:
      return word == "if";
    case 3:
      return word == "for" || word == "try" || word == "def";
    case 4:
      return word == "elif" || word == "else" || word == "with";
    case 5:
      return word == "while" || word == "class";
    case 6:
      return word == "except";
    case 7:
      return word == "finally";
    default:
      return false;
  }
}

// The index of the first token after `i` that is not a line break inside a logical
// line or a comment; tokens.size() when there is none.
std::size_t next_significant(std::span<const TokenSpan> tokens, std::size_t i) {
  for (++i; i < tokens.size(); ++i)
    if (tokens[i].kind != Kind::Nl && tokens[i].kind != Kind::Comment) return i;
  return tokens.size();
}

bool starts_compound(const SoftSet& soft, const text::SourceFile& source, const TokenSpan& token) {
  text::Position p = locate_of(source, token.start);
  return soft.contains({p.line, p.column - 1});
}

void compound_statements(const CompatInput& in, Findings& out) {
  std::span<const TokenSpan> tokens = in.tokens;
  auto text_of = [&](const TokenSpan& t) { return in.text.substr(t.start, t.end - t.start); };
  std::optional<SoftSet> soft;  // built on the first "match" or "case" at a line start
  auto soft_set = [&]() -> const SoftSet& {
    if (!soft) soft = soft_compound_set(in.module, in.source);
    return *soft;
  };
  int depth = 0;
  int fstrings = 0;
  bool line_start = true;
  std::string_view keyword;
  int lambdas = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TokenSpan& t = tokens[i];
    switch (t.kind) {
      case Kind::FStringStart:
      case Kind::TStringStart:
        if (fstrings == 0) line_start = false;
        ++fstrings;
        continue;
      case Kind::FStringEnd:
      case Kind::TStringEnd:
        if (fstrings > 0) --fstrings;
        continue;
      case Kind::Nl:
      case Kind::Comment:
        continue;
      case Kind::Newline:
      case Kind::Indent:
      case Kind::Dedent:
        if (fstrings > 0 || depth != 0) break;
        line_start = true;
        keyword = {};
        lambdas = 0;
        continue;
      case Kind::Name:
      case Kind::Op:
        break;
      default:
        // Any other token only ends the line start (numbers, strings, ...).
        if (fstrings == 0) line_start = false;
        continue;
    }
    if (fstrings > 0) continue;
    if (line_start) {
      line_start = false;
      std::string_view word = text_of(t);
      if (t.kind == Kind::Name) {
        if (is_compound_keyword(word)) {
          keyword = word;
        } else if (word == "async") {
          std::size_t n = next_significant(tokens, i);
          if (n < tokens.size()) keyword = text_of(tokens[n]);
        } else if (word == "match") {
          if (starts_compound(soft_set(), in.source, t)) keyword = word;
        } else if (word == "case") {
          std::size_t n = next_significant(tokens, i);
          if (n < tokens.size() && starts_compound(soft_set(), in.source, tokens[n])) keyword = word;
        }
      }
    }
    // Past the line start only "lambda" among the names and one-character operators
    // matter: both are told by their length first.
    if (t.kind == Kind::Name) {
      if (depth == 0 && t.end - t.start == 6 && text_of(t) == "lambda") ++lambdas;
      continue;
    }
    if (t.kind != Kind::Op || t.end - t.start != 1) continue;
    switch (in.text[t.start]) {
      case '(':
      case '[':
      case '{':
        ++depth;
        break;
      case ')':
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case ':':
        if (depth != 0) break;
        if (lambdas > 0) {
          --lambdas;
        } else if (!keyword.empty()) {
          check_compound_colon(tokens, i, in.text, in.source, keyword, out);
          keyword = {};
          line_start = true;
        }
        break;
      case ';': {
        if (depth != 0) break;
        std::size_t n = next_significant(tokens, i);
        bool last = n == tokens.size() || tokens[n].kind == Kind::Newline || tokens[n].kind == Kind::EndMarker;
        if (last)
          add_finding(out, "E703", locate_of(in.source, t.start), "Statement ends with an unnecessary semicolon.");
        else
          add_finding(out, "E702", locate_of(in.source, t.start), "Multiple statements on one line (semicolon).");
        line_start = true;
        break;
      }
      default:
        break;
    }
  }
}

constexpr std::string_view ALLOWED_CALLS[] = {
    "sys.path.append", "sys.path.insert", "sys.path.extend", "sys.path.remove", "sys.path.pop",
    "sys.path.clear", "sys.path.sort", "sys.path.reverse", "os.putenv", "os.unsetenv",
    "os.environ.update", "os.environ.pop", "os.environ.setdefault", "os.environ.popitem",
    "os.environ.clear", "matplotlib.use", "pytest.importorskip",
};

bool is_allowed_call(const Expr* value, const AliasMap& aliases) {
  auto* call = value ? value->dyn<Call>() : nullptr;
  if (!call) return false;
  std::string name = resolve_dotted(*call->func, aliases);
  for (std::string_view a : ALLOWED_CALLS)
    if (name == a) return true;
  return false;
}

bool is_environ_item(const Expr* target, const AliasMap& aliases) {
  auto* s = target ? target->dyn<Subscript>() : nullptr;
  return s && resolve_dotted(*s->value, aliases) == "os.environ";
}

bool is_dunder_name(const Expr* target) {
  auto* n = target->dyn<Name>();
  if (!n) return false;
  std::string_view id = n->id.as_str();
  return id.size() >= 4 && id.starts_with("__") && id.ends_with("__");
}

// Statements that may stand above the imports without making them E402.
bool keeps_top(const Stmt& s, bool first, const AliasMap& aliases) {
  switch (s.kind) {
    case StmtKind::Expr: {
      const Expr* v = s.as<ExprStmt>().value;
      if (auto* c = v->dyn<ConstantExpr>(); first && c && c->value.is(ConstantKind::Str)) return true;
      return is_allowed_call(v, aliases);
    }
    case StmtKind::If:
    case StmtKind::With:
    case StmtKind::AsyncWith:
    case StmtKind::Match:
    case StmtKind::Try:
    case StmtKind::TryStar:
      return true;
    case StmtKind::Assign: {
      const auto& a = s.as<Assign>();
      if (is_allowed_call(a.value, aliases)) return true;
      bool all_dunder = true;
      for (const Expr* t : a.targets) {
        if (is_environ_item(t, aliases)) return true;
        all_dunder = all_dunder && is_dunder_name(t);
      }
      return all_dunder;
    }
    case StmtKind::AnnAssign: {
      const auto& a = s.as<AnnAssign>();
      return is_allowed_call(a.value, aliases) || is_environ_item(a.target, aliases) || is_dunder_name(a.target);
    }
    case StmtKind::AugAssign:
      return is_environ_item(s.as<AugAssign>().target, aliases);
    case StmtKind::Delete:
      for (const Expr* t : s.as<Delete>().targets)
        if (is_environ_item(t, aliases)) return true;
      return false;
    default:
      return false;
  }
}

void imports_not_at_top(const CompatInput& in, Findings& out) {
  AliasMap aliases;
  bool code_seen = false;
  bool first = true;
  for (const Stmt* s : in.module.body) {
    if (s->is<Import>() || s->is<ImportFrom>()) {
      if (code_seen)
        add_finding(out, "E402", start_of(in.source, s->loc), "Module-level import not at the top of the file.");
      if (auto* imp = s->dyn<Import>()) {
        for (const Alias* a : imp->names) {
          std::string_view name = a->name.as_str();
          if (a->asname) {
            aliases[std::string(a->asname->as_str())] = std::string(name);
          } else {
            std::string_view head = name.substr(0, name.find('.'));
            aliases[std::string(head)] = std::string(head);
          }
        }
      } else {
        const auto& from = s->as<ImportFrom>();
        if (from.level == 0 && from.module) {
          for (const Alias* a : from.names) {
            if (a->name == "*") continue;
            std::string full(from.module->as_str());
            full += '.';
            full += a->name.as_str();
            aliases[std::string(a->asname ? a->asname->as_str() : a->name.as_str())] = std::move(full);
          }
        }
      }
    } else if (!keeps_top(*s, first, aliases)) {
      code_seen = true;
    }
    first = false;
  }
}

}  // namespace

std::vector<CompatFinding> compat_findings(const CompatInput& in) {
  reset_positions(in.source);
  Findings out;
  const Settings& s = in.settings;
  if (!in.tokens.empty() && family_enabled(s, "compound")) {
    compound_statements(in, out);
    mark(in.clock, "compound statements");
  }
  if (family_enabled(s, "scope")) {
    scope_checks(in, out);
    mark(in.clock, "scope checks");
  }
  if (family_enabled(s, "imports")) {
    imports_not_at_top(in, out);
    mark(in.clock, "import position");
  }
  // The families that look at nodes one at a time share one walk.
  std::unique_ptr<NodeFamily> syntax, style, correctness;
  if (family_enabled(s, "syntax"))
    syntax = syntax_family(in, out);
  if (family_enabled(s, "style"))
    style = style_family(in, out);
  if (in.correctness) correctness = correctness_family(*in.correctness);
  NodeFamily* families[3];
  std::size_t count = 0;
  for (NodeFamily* f : {syntax.get(), style.get(), correctness.get()})
    if (f) families[count++] = f;
  walk_families(in.module, std::span<NodeFamily* const>(families, count));
  mark(in.clock, "node families");
  return out;
}

}  // namespace tw::lint

// ---- helpers shared by the families ---------------------------------------------------------

namespace tw::lint {

namespace {

struct PositionCache {
  const text::SourceFile* source = nullptr;
  std::vector<std::int8_t> ascii;  // per line: -1 unknown, 0 no, 1 yes
  std::size_t line = SIZE_MAX;     // the line of the last count
  std::size_t offset = 0;          // the offset counted up to on that line
  std::size_t chars = 0;           // characters from the line start to `offset`
};

thread_local PositionCache POSITIONS;

PositionCache& cache_for(const text::SourceFile& source) {
  if (POSITIONS.source != &source) reset_positions(source);
  return POSITIONS;
}

// Offset on line `index` (0-based) as a position; the offset lies within the line.
text::Position on_line(const text::SourceFile& source, std::size_t index, std::size_t offset) {
  PositionCache& c = cache_for(source);
  std::size_t start = source.line_starts[index];
  std::size_t end = index + 1 < source.line_starts.size() ? source.line_starts[index + 1] : source.text.size();
  if (c.ascii[index] < 0) c.ascii[index] = text::is_ascii(source.text.data() + start, end - start) ? 1 : 0;
  if (c.ascii[index]) return {index + 1, offset - start + 1};
  if (c.line != index || offset < c.offset) {
    c.line = index;
    c.offset = start;
    c.chars = 0;
  }
  c.chars += text::char_count(source.text.substr(c.offset, offset - c.offset));
  c.offset = offset;
  return {index + 1, c.chars + 1};
}

}  // namespace

void reset_positions(const text::SourceFile& source) {
  POSITIONS = PositionCache{};
  POSITIONS.source = &source;
  // In an ASCII text every line is known to be ASCII at once.
  POSITIONS.ascii.assign(source.line_starts.size(), source.ascii ? 1 : -1);
}

text::Position locate_of(const text::SourceFile& source, std::size_t offset) {
  if (offset >= source.text.size() || source.line_starts.empty()) return source.locate(offset);
  auto after = std::upper_bound(source.line_starts.begin(), source.line_starts.end(), offset);
  return on_line(source, static_cast<std::size_t>(after - source.line_starts.begin()) - 1, offset);
}

text::Position position_of(const text::SourceFile& source, std::uint32_t line, std::uint32_t column) {
  if (line == 0 || line > source.line_starts.size()) return source.position(line, column);
  std::size_t start = source.line_starts[line - 1];
  std::size_t end = line < source.line_starts.size() ? source.line_starts[line] : source.text.size();
  if (start + column >= end) return source.position(line, column);
  return on_line(source, line - 1, start + column);
}

std::string constant_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points) text::append_utf8(out, (c >= 0xD800 && c <= 0xDFFF) ? char32_t{0xFFFD} : c);
  return out;
}

std::string_view pattern_capture(const tree::Pattern& p) {
  using namespace tw::tree;
  const OptName* name = nullptr;
  if (auto* m = p.dyn<MatchAs>()) name = &m->name;
  if (auto* m = p.dyn<MatchStar>()) name = &m->name;
  if (auto* m = p.dyn<MatchMapping>()) name = &m->rest;
  return name && *name ? (*name)->as_str() : std::string_view();
}

text::Position identifier_position(const text::SourceFile& source, const tree::Loc& loc, std::string_view name) {
  for (std::uint32_t line = loc.line; line <= loc.end_line && line <= source.lines.size(); ++line) {
    std::string_view text = source.lines[line - 1];
    std::size_t from = line == loc.line ? std::min<std::size_t>(loc.col, text.size()) : 0;
    for (std::size_t at = text.find(name, from); at != std::string_view::npos;
         at = text.find(name, at + 1)) {
      bool left_ok = true;
      if (at > 0) {
        std::size_t p = at - 1;
        while (p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
        std::size_t q = p;
        left_ok = !is_word_char(text::next_char(text, q));
      }
      bool right_ok = true;
      if (at + name.size() < text.size()) {
        std::size_t q = at + name.size();
        right_ok = !is_word_char(text::next_char(text, q));
      }
      if (left_ok && right_ok) return position_of(source, line, static_cast<std::uint32_t>(at));
    }
  }
  return start_of(source, loc);
}

}  // namespace tw::lint
