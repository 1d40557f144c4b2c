#include "engine/fix_plan.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include "tree/visitor.h"

namespace tw::engine {

namespace {

using lexer::Kind;
using lexer::TokenSpan;
using namespace tree;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// The text, its tokens and its line table, seen as byte offsets.
struct Text {
  const PlanInput& in;

  std::size_t offset(std::uint32_t line, std::uint32_t col) const { return in.source.line_starts[line - 1] + col; }
  std::size_t start(const Loc& loc) const { return offset(loc.line, loc.col); }
  std::size_t end(const Loc& loc) const { return offset(loc.end_line, loc.end_col); }
  std::string_view token_text(const TokenSpan& t) const { return in.text.substr(t.start, t.end - t.start); }

  // The byte offset of a reported (line, character column).
  std::optional<std::size_t> offset_of(std::size_t line, std::size_t column) const {
    if (line == 0 || line > in.source.line_starts.size()) return std::nullopt;
    std::size_t at = in.source.line_starts[line - 1];
    for (std::size_t chars = 1; chars < column; ++chars) {
      if (at >= in.text.size()) return std::nullopt;
      ++at;
      while (at < in.text.size() && (static_cast<unsigned char>(in.text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
  }

  // Index of the first token starting at or after `offset`.
  std::size_t token_at(std::size_t offset) const {
    auto it = std::lower_bound(in.tokens.begin(), in.tokens.end(), offset,
                               [](const TokenSpan& t, std::size_t o) { return t.start < o; });
    return static_cast<std::size_t>(it - in.tokens.begin());
  }
  // The token starting exactly at `offset`, if any.
  const TokenSpan* token_starting(std::size_t offset) const {
    std::size_t i = token_at(offset);
    return i < in.tokens.size() && in.tokens[i].start == offset ? &in.tokens[i] : nullptr;
  }
  // The first token at or after `offset`.
  const TokenSpan* next_token(std::size_t offset) const {
    std::size_t i = token_at(offset);
    return i < in.tokens.size() ? &in.tokens[i] : nullptr;
  }
  // The last token ending at or before `offset`.
  const TokenSpan* previous_token(std::size_t offset) const {
    std::size_t i = token_at(offset);
    while (i > 0) {
      const TokenSpan& t = in.tokens[--i];
      if (t.end <= offset && t.end > t.start) return &t;
    }
    return nullptr;
  }
  // The last token before `offset` that is neither a comment nor a line break inside
  // brackets.
  const TokenSpan* previous_code_token(std::size_t offset) const {
    const TokenSpan* t = previous_token(offset);
    while (t && (t->kind == Kind::Nl || t->kind == Kind::Comment)) t = previous_token(t->start);
    return t;
  }
  bool is_op(const TokenSpan* t, std::string_view op) const {
    return t && t->kind == Kind::Op && token_text(*t) == op;
  }

  std::size_t line_start(std::size_t offset) const {
    std::size_t at = in.text.rfind('\n', offset == 0 ? 0 : offset - 1);
    std::size_t cr = in.text.rfind('\r', offset == 0 ? 0 : offset - 1);
    if (offset == 0) return 0;
    std::size_t best = 0;
    if (at != std::string_view::npos && at < offset) best = at + 1;
    if (cr != std::string_view::npos && cr < offset && cr + 1 > best) best = cr + 1;
    return best;
  }
  // Offset just past the line ending of the line holding `offset` (or the text's end).
  std::size_t next_line_start(std::size_t offset) const {
    while (offset < in.text.size() && in.text[offset] != '\n' && in.text[offset] != '\r') ++offset;
    if (offset < in.text.size() && in.text[offset] == '\r') ++offset;
    if (offset < in.text.size() && in.text[offset] == '\n' && (offset == 0 || in.text[offset - 1] != '\r' ||
                                                                in.text[offset] == '\n'))
      ++offset;
    return offset;
  }
  bool only_blanks(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i)
      if (!blank(in.text[i])) return false;
    return true;
  }
  // Past the blanks at `offset`.
  std::size_t skip_blanks(std::size_t offset) const {
    while (offset < in.text.size() && blank(in.text[offset])) ++offset;
    return offset;
  }
  bool at_line_end(std::size_t offset) const {
    return offset >= in.text.size() || in.text[offset] == '\n' || in.text[offset] == '\r';
  }
};

// Where a statement stands: the block holding it and whether that is the module body.
struct Place {
  const Array<Stmt*>* body;
  bool module;
  // The body of a `try` that catches ImportError: its imports test what is installed,
  // and removing one would change which branch runs.
  bool probes_imports = false;
};

// A handler that an ImportError reaches: bare, or naming ImportError,
// ModuleNotFoundError, Exception or BaseException (alone or in a tuple).
bool catches_import_error(const ExceptHandler& h) {
  if (!h.type) return true;
  auto names = [](const Expr* e) {
    const auto* n = e->dyn<Name>();
    if (!n) return false;
    std::string_view id = n->id.as_str();
    return id == "ImportError" || id == "ModuleNotFoundError" || id == "Exception" || id == "BaseException";
  };
  if (const auto* t = h.type->dyn<Tuple>()) return std::any_of(t->elts.begin(), t->elts.end(), names);
  return names(h.type);
}

void collect_places(const Array<Stmt*>& body, bool module, std::unordered_map<const Stmt*, Place>& out,
                    bool probes = false) {
  for (const Stmt* s : body) {
    out[s] = Place{&body, module, probes};
    auto nested = [&](const Array<Stmt*>& b) { collect_places(b, false, out); };
    switch (s->kind) {
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef: nested(s->as<FunctionDef>().body); break;
      case StmtKind::ClassDef: nested(s->as<ClassDef>().body); break;
      case StmtKind::For:
      case StmtKind::AsyncFor: nested(s->as<For>().body); nested(s->as<For>().orelse); break;
      case StmtKind::While: nested(s->as<While>().body); nested(s->as<While>().orelse); break;
      case StmtKind::If: nested(s->as<If>().body); nested(s->as<If>().orelse); break;
      case StmtKind::With:
      case StmtKind::AsyncWith: nested(s->as<With>().body); break;
      case StmtKind::Match:
        for (const MatchCase* c : s->as<Match>().cases) nested(c->body);
        break;
      case StmtKind::Try:
      case StmtKind::TryStar: {
        const auto& t = s->as<Try>();
        collect_places(t.body, false, out,
                       std::any_of(t.handlers.begin(), t.handlers.end(),
                                   [](const ExceptHandler* h) { return catches_import_error(*h); }));
        for (const ExceptHandler* h : t.handlers) nested(h->body);
        nested(t.orelse);
        nested(t.finalbody);
        break;
      }
      default: break;
    }
  }
}

// Expressions a fix may replace, by their start offset.
struct ExprIndex : Visitor {
  const Text& t;
  std::unordered_map<std::size_t, std::vector<const Expr*>> at;
  std::vector<const Compare*> compares;
  explicit ExprIndex(const Text& text) : t(text) {}
  void visit_expr(const Expr& e) override {
    if (e.kind == ExprKind::Compare || e.kind == ExprKind::JoinedStr || e.kind == ExprKind::UnaryOp)
      at[t.start(e.loc)].push_back(&e);
    if (const auto* c = e.dyn<Compare>()) compares.push_back(c);
    walk_expr(*this, e);
  }
};

FixPlan plan_for(const Row& r) { return FixPlan{{r}, true, {}, {}, {}, {}}; }

// ---------------------------------------------------------------- unused imports

const Array<Alias*>& names_of(const Stmt& s) {
  return s.kind == StmtKind::Import ? s.as<Import>().names : s.as<ImportFrom>().names;
}

// Edits removing statement `s` from its line(s). `pass_instead`: the block would be
// left empty, so "pass" takes the statement's place.
std::optional<std::vector<Edit>> remove_statement(const Text& t, const Stmt& s, bool pass_instead) {
  std::size_t start = t.start(s.loc), end = t.end(s.loc);
  if (pass_instead) return std::vector<Edit>{{start, end, "pass"}};
  const TokenSpan* after = t.next_token(end);
  const TokenSpan* before = t.previous_token(start);
  if (t.is_op(after, ";")) {
    const TokenSpan* next = t.next_token(after->end);
    if (next && next->kind != Kind::Newline && next->kind != Kind::Comment && next->kind != Kind::Nl &&
        next->kind != Kind::EndMarker)
      return std::vector<Edit>{{start, next->start, ""}};
    end = after->end;  // "import os;" at the end of its line
  }
  if (t.is_op(before, ";")) {
    const TokenSpan* kept = t.previous_token(before->start);
    if (!kept) return std::nullopt;
    return std::vector<Edit>{{kept->end, end, ""}};
  }
  std::size_t line = t.line_start(start);
  if (!t.only_blanks(line, start)) return std::nullopt;
  std::size_t rest = t.skip_blanks(end);
  const TokenSpan* trailing = t.token_starting(rest);
  if (!t.at_line_end(rest) && !(trailing && trailing->kind == Kind::Comment)) return std::nullopt;
  std::size_t stop = t.next_line_start(rest);
  // Comments inside or after the statement stay, each on its own line.
  std::string kept;
  std::string_view indent = t.in.text.substr(line, start - line);
  for (std::size_t i = t.token_at(start); i < t.in.tokens.size() && t.in.tokens[i].start < stop; ++i)
    if (t.in.tokens[i].kind == Kind::Comment) {
      kept.append(indent).append(t.token_text(t.in.tokens[i]));
      kept += '\n';
    }
  if (!kept.empty() && stop == t.in.text.size() && !t.at_line_end(stop == 0 ? 0 : stop - 1)) kept.pop_back();
  return std::vector<Edit>{{line, stop, std::move(kept)}};
}

// Edits removing the aliases of `s` marked in `gone` (some stay).
std::optional<std::vector<Edit>> remove_aliases(const Text& t, const Stmt& s, const std::vector<bool>& gone) {
  const Array<Alias*>& names = names_of(s);
  std::vector<Edit> edits;
  std::vector<std::size_t> commas_taken;
  bool kept_before = false;
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    if (!gone[i]) {
      kept_before = true;
      continue;
    }
    std::size_t a = t.start(names[i]->loc), b = t.end(names[i]->loc);
    std::size_t line = t.line_start(a);
    bool starts_line = t.only_blanks(line, a);
    const TokenSpan* following = t.next_token(b);
    const TokenSpan* preceding = t.previous_code_token(a);
    bool has_following = t.is_op(following, ",") &&
                         std::find(commas_taken.begin(), commas_taken.end(), following->start) == commas_taken.end();
    bool has_preceding = t.is_op(preceding, ",") &&
                         std::find(commas_taken.begin(), commas_taken.end(), preceding->start) == commas_taken.end();
    if (has_following && (!kept_before || starts_line)) {
      commas_taken.push_back(following->start);
      std::size_t stop = t.skip_blanks(following->end);
      if (starts_line && t.at_line_end(stop)) {
        edits.push_back({line, t.next_line_start(stop), ""});  // the alias's whole line
      } else {
        const TokenSpan* next = t.token_starting(stop);
        // Before a closing bracket the blanks stay as they were written.
        if (next && next->kind == Kind::Op && (t.token_text(*next) == ")")) stop = following->end;
        edits.push_back({a, stop, ""});
      }
    } else if (has_preceding) {
      commas_taken.push_back(preceding->start);
      bool comment_between = false;
      for (std::size_t k = t.token_at(preceding->end); k < t.in.tokens.size() && t.in.tokens[k].start < a; ++k)
        if (t.in.tokens[k].kind == Kind::Comment) comment_between = true;
      if (comment_between) {
        // ",  # note" then the alias on the next line: the comma goes, the note stays.
        std::size_t eol = line;
        while (eol > 0 && (t.in.text[eol - 1] == '\n' || t.in.text[eol - 1] == '\r')) --eol;
        edits.push_back({preceding->start, preceding->end, ""});
        edits.push_back({eol, b, ""});
      } else {
        edits.push_back({preceding->start, b, ""});
      }
    } else {
      return std::nullopt;
    }
  }
  return edits;
}

struct ImportWork {
  const Stmt* stmt;
  std::vector<bool> gone;
  std::vector<const Row*> rows;
};

void plan_imports(const Text& t, std::vector<ImportWork>& work, const std::unordered_map<const Stmt*, Place>& places,
                  Arena& scratch, std::vector<FixPlan>& out) {
  // Statements removed whole, by block: a block emptied entirely keeps a "pass".
  std::unordered_map<const Array<Stmt*>*, std::size_t> removed_in;
  for (const ImportWork& w : work)
    if (std::all_of(w.gone.begin(), w.gone.end(), [](bool g) { return g; })) ++removed_in[places.at(w.stmt).body];
  std::unordered_map<const Array<Stmt*>*, FixPlan*> emptied;  // the one plan of an emptied block
  std::vector<FixPlan> plans;
  plans.reserve(work.size());
  for (const ImportWork& w : work) {
    const Place& place = places.at(w.stmt);
    bool whole = std::all_of(w.gone.begin(), w.gone.end(), [](bool g) { return g; });
    bool empties = whole && !place.module && removed_in[place.body] == place.body->size();
    std::optional<std::vector<Edit>> edits;
    const Stmt* replacement = nullptr;
    if (whole) {
      bool last = empties && w.stmt == place.body->back();
      edits = remove_statement(t, *w.stmt, last);
    } else {
      edits = remove_aliases(t, *w.stmt, w.gone);
      std::vector<Alias*> kept;
      const Array<Alias*>& names = names_of(*w.stmt);
      for (std::uint32_t i = 0; i < names.size(); ++i)
        if (!w.gone[i]) kept.push_back(names[i]);
      if (w.stmt->kind == StmtKind::Import) {
        replacement = new_node<Import>(scratch, w.stmt->loc, scratch.list(kept));
      } else {
        const auto& f = w.stmt->as<ImportFrom>();
        replacement = new_node<ImportFrom>(scratch, w.stmt->loc, f.module, scratch.list(kept), f.level);
      }
    }
    FixPlan* plan = nullptr;
    if (empties) {
      auto [it, fresh] = emptied.try_emplace(place.body, nullptr);
      if (fresh) {
        plans.push_back(FixPlan{});
        it->second = &plans.back();
      }
      plan = it->second;
      if (!edits) plan->usable = false;  // one statement cannot be removed: the block stays
    } else {
      if (!edits) continue;
      plans.push_back(FixPlan{});
      plan = &plans.back();
    }
    for (const Row* r : w.rows) plan->found.push_back(*r);
    if (edits) plan->edits.insert(plan->edits.end(), edits->begin(), edits->end());
    plan->stmts.emplace_back(w.stmt, replacement);
  }
  for (FixPlan& p : plans)
    if (p.usable) out.push_back(std::move(p));
}

// ---------------------------------------------------------------- expressions

// `not x in y` -> `x not in y`; `not x is y` -> `x is not y`.
std::optional<FixPlan> plan_negated_test(const Text& t, const Row& r, const Compare& c, const UnaryOp& u,
                                         Arena& scratch) {
  if (c.ops.size() != 1) return std::nullopt;
  CmpOperator op = c.ops[0];
  if (op != CmpOperator::In && op != CmpOperator::Is) return std::nullopt;
  const TokenSpan* word = t.token_starting(t.start(u.loc));
  if (!word || t.token_text(*word) != "not") return std::nullopt;
  const TokenSpan* operand = t.next_token(word->end);
  const TokenSpan* keyword = nullptr;
  for (std::size_t i = t.token_at(t.end(c.left->loc)); i < t.in.tokens.size(); ++i) {
    const TokenSpan& k = t.in.tokens[i];
    if (k.start >= t.start(c.comparators[0]->loc)) break;
    if (t.token_text(k) == (op == CmpOperator::In ? "in" : "is")) keyword = &k;
  }
  if (!operand || !keyword) return std::nullopt;
  FixPlan plan = plan_for(r);
  plan.edits.push_back({word->start, operand->start, ""});
  plan.edits.push_back({keyword->start, keyword->end, op == CmpOperator::In ? "not in" : "is not"});
  CmpOperator negated = op == CmpOperator::In ? CmpOperator::NotIn : CmpOperator::IsNot;
  const Expr* replacement =
      new_node<Compare>(scratch, u.loc, c.left, scratch.list({negated}), c.comparators);
  plan.exprs.emplace_back(&u, replacement);
  return plan;
}

// An f-string without placeholders becomes a plain string: its prefix loses the "f"
// and its doubled braces become single ones.
std::optional<FixPlan> plan_plain_string(const Text& t, const Row& r, const JoinedStr& j) {
  if (j.values.size() != 1 || j.values[0]->kind != ExprKind::Constant) return std::nullopt;
  FixPlan plan = plan_for(r);
  std::size_t start = t.start(j.loc), end = t.end(j.loc);
  std::size_t body = 0;  // where the current f-string's text begins
  for (std::size_t i = t.token_at(start); i < t.in.tokens.size() && t.in.tokens[i].start < end; ++i) {
    const TokenSpan& k = t.in.tokens[i];
    if (k.kind == Kind::FStringStart) {
      std::string kept;
      for (char ch : t.token_text(k))
        if (ch != 'f' && ch != 'F') kept += ch;
      plan.edits.push_back({k.start, k.end, kept});
      body = k.end;
    } else if (k.kind == Kind::FStringEnd) {
      // Without placeholders every brace of the text is doubled.
      std::string_view inside = t.in.text.substr(body, k.start - body);
      for (std::size_t at = 0; at + 1 < inside.size(); ++at)
        if ((inside[at] == '{' || inside[at] == '}') && inside[at + 1] == inside[at]) {
          plan.edits.push_back({body + at, body + at + 2, std::string(1, inside[at])});
          ++at;
        }
    }
  }
  if (plan.edits.empty()) return std::nullopt;
  plan.exprs.emplace_back(&j, j.values[0]);
  return plan;
}

// "x = 1;" -> "x = 1": the semicolon and the blanks before it go.
std::optional<FixPlan> plan_trailing_semicolon(const Text& t, const Row& r, std::size_t at) {
  const TokenSpan* semi = t.token_starting(at);
  if (!t.is_op(semi, ";")) return std::nullopt;
  const TokenSpan* before = t.previous_token(semi->start);
  if (!before) return std::nullopt;
  FixPlan plan = plan_for(r);
  plan.edits.push_back({before->end, semi->end, ""});
  return plan;
}


// The line ending the text uses ("\n" when it has none).
std::string_view line_ending(std::string_view text) {
  std::size_t at = text.find_first_of("\r\n");
  if (at == std::string_view::npos) return "\n";
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? "\r\n" : "\r";
  return "\n";
}

// Statements by start offset.
std::unordered_map<std::size_t, const Stmt*> statements_by_start(const Text& t,
                                                                 const std::unordered_map<const Stmt*, Place>& places) {
  std::unordered_map<std::size_t, const Stmt*> out;
  for (const auto& [s, place] : places) out.emplace(t.start(s->loc), s);
  return out;
}

// "x = 1; y = 2" -> two lines at the first statement's indentation, when the line
// holds only statements of one block.
std::optional<FixPlan> plan_split_statements(const Text& t, const Row& r, std::size_t at,
                                             const std::unordered_map<std::size_t, const Stmt*>& starts,
                                             const std::unordered_map<const Stmt*, Place>& places) {
  const TokenSpan* semi = t.token_starting(at);
  if (!t.is_op(semi, ";")) return std::nullopt;
  const TokenSpan* next = t.next_token(semi->end);
  const TokenSpan* before = t.previous_token(semi->start);
  if (!next || !before) return std::nullopt;
  auto after = starts.find(next->start);
  std::size_t line = t.line_start(at);
  std::size_t first = t.skip_blanks(line);
  auto leading = starts.find(first);
  if (after == starts.end() || leading == starts.end()) return std::nullopt;
  if (places.at(after->second).body != places.at(leading->second).body) return std::nullopt;
  FixPlan plan = plan_for(r);
  std::string text(line_ending(t.in.text));
  text.append(t.in.text.substr(line, first - line));
  plan.edits.push_back({before->end, next->start, std::move(text)});
  return plan;
}

// "import os, sys" -> one import per line, at the statement's indentation.
std::optional<FixPlan> plan_one_import_per_line(const Text& t, const Row& r, const Stmt& s, Arena& scratch) {
  const auto* imp = s.dyn<Import>();
  if (!imp || imp->names.size() < 2) return std::nullopt;
  std::size_t start = t.start(s.loc), line = t.line_start(start);
  if (!t.only_blanks(line, start)) return std::nullopt;
  const TokenSpan* after = t.next_token(t.end(s.loc));
  if (!after || (after->kind != Kind::Newline && after->kind != Kind::Comment && after->kind != Kind::EndMarker))
    return std::nullopt;
  FixPlan plan = plan_for(r);
  std::string joint(line_ending(t.in.text));
  joint.append(t.in.text.substr(line, start - line)).append("import ");
  std::vector<const Stmt*> parts;
  for (std::uint32_t i = 0; i < imp->names.size(); ++i) {
    parts.push_back(new_node<Import>(scratch, s.loc, scratch.list({imp->names[i]})));
    if (i == 0) continue;
    std::size_t from = t.end(imp->names[i - 1]->loc), to = t.start(imp->names[i]->loc);
    for (std::size_t k = t.token_at(from); k < t.in.tokens.size() && t.in.tokens[k].start < to; ++k)
      if (t.in.tokens[k].kind == Kind::Comment) return std::nullopt;
    plan.edits.push_back({from, to, joint});
  }
  plan.splits.emplace_back(&s, std::move(parts));
  return plan;
}

bool is_constant(const Expr* e, std::initializer_list<ConstantKind> kinds) {
  const auto* c = e->dyn<ConstantExpr>();
  return c && std::find(kinds.begin(), kinds.end(), c->value.kind()) != kinds.end();
}

// The token of operator `i` of a comparison: the first of its words ("is" of "is not").
const TokenSpan* operator_token(const Text& t, const Compare& c, std::uint32_t i) {
  const Expr* left = i == 0 ? c.left : c.comparators[i - 1];
  std::size_t from = t.end(left->loc), to = t.start(c.comparators[i]->loc);
  for (std::size_t k = t.token_at(from); k < t.in.tokens.size() && t.in.tokens[k].start < to; ++k) {
    const TokenSpan& tok = t.in.tokens[k];
    if (tok.kind == Kind::Op && t.token_text(tok) != "(" && t.token_text(tok) != ")") return &tok;
    if (tok.kind == Kind::Name) return &tok;
  }
  return nullptr;
}

// Operators of a comparison rewritten in place: `==` <-> `is`, `!=` <-> `is not` for the
// operators `pick` chooses.
template <class Pick>
std::optional<FixPlan> plan_rewritten_operators(const Text& t, const Row& r, const Compare& c, Pick pick,
                                                Arena& scratch) {
  FixPlan plan = plan_for(r);
  std::vector<CmpOperator> ops(c.ops.begin(), c.ops.end());
  for (std::uint32_t i = 0; i < c.ops.size(); ++i) {
    const Expr* left = i == 0 ? c.left : c.comparators[i - 1];
    if (!pick(c.ops[i], left, c.comparators[i])) continue;
    const TokenSpan* tok = operator_token(t, c, i);
    if (!tok) return std::nullopt;
    std::size_t end = tok->end;
    CmpOperator to;
    std::string text;
    switch (c.ops[i]) {
      case CmpOperator::Eq: to = CmpOperator::Is; text = "is"; break;
      case CmpOperator::NotEq: to = CmpOperator::IsNot; text = "is not"; break;
      case CmpOperator::Is: to = CmpOperator::Eq; text = "=="; break;
      case CmpOperator::IsNot: {
        const TokenSpan* word = t.next_token(tok->end);
        if (!word || t.token_text(*word) != "not") return std::nullopt;
        end = word->end;
        to = CmpOperator::NotEq;
        text = "!=";
        break;
      }
      default: return std::nullopt;
    }
    // A word needs blanks around it where the operator was glued ("x==None").
    if (std::isalpha(static_cast<unsigned char>(text[0]))) {
      if (tok->start > 0 && !blank(t.in.text[tok->start - 1])) text.insert(text.begin(), ' ');
      if (end < t.in.text.size() && !blank(t.in.text[end])) text += ' ';
    }
    plan.edits.push_back({tok->start, end, std::move(text)});
    ops[i] = to;
  }
  if (plan.edits.empty()) return std::nullopt;
  plan.exprs.emplace_back(&c, new_node<Compare>(scratch, c.loc, c.left, scratch.list(ops), c.comparators));
  return plan;
}

// "f = lambda x: x + 1" -> "def f(x):" and "return x + 1" on the next line.
std::optional<FixPlan> plan_lambda_def(const Text& t, const Row& r, const Stmt& s, Arena& scratch) {
  const auto* assign = s.dyn<Assign>();
  if (!assign || assign->targets.size() != 1 || assign->type_comment) return std::nullopt;
  const auto* name = assign->targets[0]->dyn<Name>();
  const auto* lambda = assign->value->dyn<Lambda>();
  if (!name || !lambda) return std::nullopt;
  std::size_t start = t.start(s.loc), line = t.line_start(start);
  if (!t.only_blanks(line, start)) return std::nullopt;
  const TokenSpan* after = t.next_token(t.end(s.loc));
  if (!after || (after->kind != Kind::Newline && after->kind != Kind::Comment && after->kind != Kind::EndMarker))
    return std::nullopt;
  const TokenSpan* keyword = t.token_starting(t.start(lambda->loc));
  const TokenSpan* colon = t.previous_code_token(t.start(lambda->body->loc));
  while (t.is_op(colon, "(")) colon = t.previous_code_token(colon->start);
  if (!keyword || !t.is_op(colon, ":")) return std::nullopt;
  std::string_view params = t.in.text.substr(keyword->end, colon->start - keyword->end);
  std::string_view body = t.in.text.substr(colon->end, t.end(lambda->loc) - colon->end);
  auto trim = [](std::string_view v) {
    while (!v.empty() && blank(v.front())) v.remove_prefix(1);
    while (!v.empty() && blank(v.back())) v.remove_suffix(1);
    return v;
  };
  std::string_view indent = t.in.text.substr(line, start - line);
  std::string text = "def ";
  text.append(name->id.as_str()).append("(").append(trim(params)).append("):");
  text.append(line_ending(t.in.text)).append(indent).append("    return ").append(trim(body));
  FixPlan plan = plan_for(r);
  plan.edits.push_back({start, t.end(s.loc), std::move(text)});
  auto* ret = new_node<Return>(scratch, lambda->body->loc, lambda->body);
  const Stmt* def = new_node<FunctionDef>(scratch, s.loc, name->id, lambda->args, scratch.list<Stmt*>({ret}),
                                          Array<Expr*>{}, nullptr, OptText{}, Array<TypeParam*>{});
  plan.stmts.emplace_back(&s, def);
  return plan;
}
}  // namespace

std::vector<FixPlan> plan_fixes(const PlanInput& input, std::span<const Row> findings) {
  Text t{input};
  std::vector<FixPlan> plans;
  std::unordered_map<const Stmt*, Place> places;
  collect_places(input.module.body, true, places);
  ExprIndex exprs(t);
  exprs.visit_module(input.module);
  const auto starts = statements_by_start(t, places);

  // Imports: the finding stands inside the alias it names.
  std::vector<ImportWork> imports;
  std::unordered_map<const Stmt*, std::size_t> import_index;
  std::vector<std::pair<std::size_t, const Row*>> import_rows;
  for (const Row& r : findings) {
    auto at = t.offset_of(r.line, r.column);
    if (!at) continue;
    if (r.code == "F401" || r.code == "TC202") {
      if (!input.imports_exempt) import_rows.emplace_back(*at, &r);
    } else if (r.code == "E713" || r.code == "E714") {
      auto it = exprs.at.find(*at);
      if (it == exprs.at.end()) continue;
      for (const Expr* e : it->second)
        if (const auto* c = e->dyn<Compare>()) {
          // the negation standing right before the comparison (possibly parenthesised)
          const TokenSpan* before = t.previous_token(*at);
          while (t.is_op(before, "(")) before = t.previous_token(before->start);
          if (!before || t.token_text(*before) != "not") continue;
          auto owner = exprs.at.find(before->start);
          if (owner == exprs.at.end()) continue;
          for (const Expr* o : owner->second)
            if (const auto* u = o->dyn<UnaryOp>(); u && u->op == UnaryOperator::Not && u->operand == c)
              if (auto p = plan_negated_test(t, r, *c, *u, input.scratch)) plans.push_back(std::move(*p));
        }
    } else if (r.code == "F541") {
      auto it = exprs.at.find(*at);
      if (it == exprs.at.end()) continue;
      for (const Expr* e : it->second)
        if (const auto* j = e->dyn<JoinedStr>())
          if (auto p = plan_plain_string(t, r, *j)) plans.push_back(std::move(*p));
    } else if (r.code == "E703") {
      if (auto p = plan_trailing_semicolon(t, r, *at)) plans.push_back(std::move(*p));
    } else if (r.code == "E702") {
      if (auto p = plan_split_statements(t, r, *at, starts, places)) plans.push_back(std::move(*p));
    } else if (r.code == "E401" || r.code == "E731") {
      auto s = starts.find(*at);
      if (s == starts.end()) continue;
      auto p = r.code == "E401" ? plan_one_import_per_line(t, r, *s->second, input.scratch)
                                : plan_lambda_def(t, r, *s->second, input.scratch);
      if (p) plans.push_back(std::move(*p));
    } else if (r.code == "E711" || r.code == "E712" || r.code == "F632") {
      for (const Compare* c : exprs.compares) {
        std::size_t cs = t.start(c->loc);
        std::optional<FixPlan> p;
        if (r.code == "E711") {
          // at the None of one operator
          p = plan_rewritten_operators(t, r, *c, [&](CmpOperator op, const Expr* a, const Expr* b) {
            if (op != CmpOperator::Eq && op != CmpOperator::NotEq) return false;
            return (is_constant(a, {ConstantKind::None}) && t.start(a->loc) == *at) ||
                   (is_constant(b, {ConstantKind::None}) && t.start(b->loc) == *at);
          }, input.scratch);
        } else if (cs == *at) {
          const bool identity = r.code == "F632";
          p = plan_rewritten_operators(t, r, *c, [&](CmpOperator op, const Expr* a, const Expr* b) {
            if (identity) {
              auto literal = [](const Expr* e) {
                return is_constant(e, {ConstantKind::Str, ConstantKind::Bytes, ConstantKind::Int,
                                       ConstantKind::Float, ConstantKind::Complex});
              };
              return (op == CmpOperator::Is || op == CmpOperator::IsNot) && (literal(a) || literal(b));
            }
            return (op == CmpOperator::Eq || op == CmpOperator::NotEq) &&
                   (is_constant(a, {ConstantKind::True, ConstantKind::False}) ||
                    is_constant(b, {ConstantKind::True, ConstantKind::False}));
          }, input.scratch);
        }
        if (p) {
          plans.push_back(std::move(*p));
          break;
        }
      }
    }
  }
  if (!import_rows.empty()) {
    for (const auto& [stmt, place] : places) {
      if (stmt->kind != StmtKind::Import && stmt->kind != StmtKind::ImportFrom) continue;
      const Array<Alias*>& names = names_of(*stmt);
      for (std::uint32_t i = 0; i < names.size(); ++i) {
        std::size_t a = t.start(names[i]->loc), b = t.end(names[i]->loc);
        for (const auto& [at, row] : import_rows) {
          if (at < a || at >= b || place.probes_imports) continue;
          auto [it, fresh] = import_index.try_emplace(stmt, imports.size());
          if (fresh) imports.push_back(ImportWork{stmt, std::vector<bool>(names.size(), false), {}});
          ImportWork& w = imports[it->second];
          if (!w.gone[i]) w.rows.push_back(row);
          w.gone[i] = true;
        }
      }
    }
    // In source order, so that a block's plan is the same whatever the map's order.
    std::sort(imports.begin(), imports.end(),
              [&](const ImportWork& x, const ImportWork& y) { return t.start(x.stmt->loc) < t.start(y.stmt->loc); });
    plan_imports(t, imports, places, input.scratch, plans);
  }
  return plans;
}

}  // namespace tw::engine
