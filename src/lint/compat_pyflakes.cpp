// The single-node pyflakes checks: %-format and str.format calls on literal strings
// (F501-F509, F521-F525), f-strings without placeholders (F541), repeated dictionary
// keys (F601, F602), always-true tests (F631, F634), identity with literals (F632),
// print >> (F633), raise NotImplemented (F901) and unparsable string annotations (F722).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lint/compat_internal.h"
#include "parser/parse.h"
#include "text/unicode.h"
#include "tree/visitor.h"

namespace tw::lint {
namespace {

using namespace tw::tree;

// Python's order of strings: code point by code point (UTF-8 byte order is the same).
bool python_less(std::string_view a, std::string_view b) { return a < b; }

std::string join(std::vector<std::string> items, bool sort) {
  if (sort) std::sort(items.begin(), items.end(), python_less);
  items.erase(std::unique(items.begin(), items.end()), items.end());
  std::string out;
  for (const std::string& s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

std::string fill(std::string_view pattern, std::string_view a) {
  std::string s(pattern);
  s.replace(s.find("{}"), 2, a);
  return s;
}

// ---- %-format -----------------------------------------------------------------------------

struct PercentSummary {
  std::vector<std::string> named;
  std::uint64_t positional = 0;
  bool has_star = false;
};

// Parses a %-format; on error the message (F501) or the unsupported character (F509).
struct PercentError {
  std::string message;
  std::optional<char32_t> bad_char;
};

std::optional<PercentError> parse_percent(std::u32string_view s, PercentSummary& sum) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto incomplete = [] { return PercentError{"incomplete format", std::nullopt}; };
  while (true) {
    std::size_t pct = s.find(U'%', i);
    if (pct == std::u32string_view::npos) return std::nullopt;
    i = pct + 1;
    if (i >= n) return incomplete();
    if (s[i] == U'%') {
      ++i;
      continue;
    }
    std::optional<std::string> key;
    if (s[i] == U'(') {
      int depth = 1;
      std::size_t j = i + 1;
      while (j < n && depth > 0) {
        if (s[j] == U'(') ++depth;
        if (s[j] == U')') --depth;
        ++j;
      }
      if (depth > 0) return PercentError{"incomplete mapping key", std::nullopt};
      key = constant_utf8(s.substr(i + 1, j - 1 - (i + 1)));
      i = j;
    }
    auto at_end = [&] { return i >= n; };
    while (!at_end() && std::u32string_view(U"#0- +").find(s[i]) != std::u32string_view::npos) ++i;
    if (at_end()) return incomplete();
    std::uint64_t stars = 0;
    auto star_or_digits = [&] {  // a width or a precision
      if (s[i] == U'*') {
        ++stars;
        ++i;
      } else {
        while (!at_end() && s[i] >= U'0' && s[i] <= U'9') ++i;
      }
    };
    star_or_digits();
    if (at_end()) return incomplete();
    if (s[i] == U'.') {
      ++i;
      if (at_end()) return incomplete();
      star_or_digits();
      if (at_end()) return incomplete();
    }
    while (!at_end() && std::u32string_view(U"hlL").find(s[i]) != std::u32string_view::npos) ++i;
    if (at_end()) return incomplete();
    if (std::u32string_view(U"diouxXeEfFgGcrsab%").find(s[i]) == std::u32string_view::npos)
      return PercentError{{}, s[i]};
    ++i;
    if (key)
      sum.named.push_back(*key);
    else
      sum.positional += 1;
    sum.positional += stars;
    if (stars) sum.has_star = true;
  }
}

// A character as a quoted Python literal, as F509 shows it.
std::string char_literal(char32_t c) {
  std::string out;
  if (c == '\'') return "\"'\"";
  out += '\'';
  if (c == '\t') out += "\\t";
  else if (c == '\n') out += "\\n";
  else if (c == '\r') out += "\\r";
  else if (c == '\\') out += "\\\\";
  else if (c < 32 || c == 127) {
    const char* hex = "0123456789abcdef";
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
  } else {
    text::append_utf8(out, (c >= 0xD800 && c <= 0xDFFF) ? char32_t{0xFFFD} : c);
  }
  out += '\'';
  return out;
}

// A text as a Python string literal, as F722 shows it.
std::string string_literal(std::string_view s) {
  bool has_single = s.find('\'') != std::string_view::npos;
  bool has_double = s.find('"') != std::string_view::npos;
  char quote = has_single && !has_double ? '"' : '\'';
  std::string out(1, quote);
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t c = text::next_char(s, i);
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else if (c == static_cast<char32_t>(quote)) {
      out += '\\';
      out += quote;
    } else if (c < 32 || c == 127) {
      const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      text::append_utf8(out, c);
    }
  }
  out += quote;
  return out;
}

// ---- str.format ---------------------------------------------------------------------------

struct Field {
  std::u32string_view name;
  std::u32string_view format_part;
};

// The replacement fields of a format string, or the error text.
std::optional<std::string> parse_format(std::u32string_view s, std::vector<Field>& fields) {
  std::size_t a = 0;
  const std::size_t n = s.size();
  while (true) {
    std::size_t p = s.find_first_of(U"{}", a);
    if (p == std::u32string_view::npos) return std::nullopt;
    if (s[p] == U'}') {
      if (p + 1 < n && s[p + 1] == U'}') {
        a = p + 2;
        continue;
      }
      return "Single '}' encountered in format string";
    }
    if (p + 1 >= n) return "Single '{' encountered in format string";
    if (s[p + 1] == U'{') {
      a = p + 2;
      continue;
    }
    std::size_t i = p + 1;
    std::size_t name_start = i;
    while (true) {
      if (i >= n) return "expected '}' before end of string";
      char32_t c = s[i];
      if (c == U'!' || c == U':' || c == U'}') break;
      if (c == U'[') {
        std::size_t close = s.find(U']', i + 1);
        if (close == std::u32string_view::npos) return "expected '}' before end of string";
        i = close + 1;
        continue;
      }
      if (c == U'{') return "unexpected '{' in field name";
      ++i;
    }
    Field f{s.substr(name_start, i - name_start), {}};
    if (s[i] == U'}') {
      fields.push_back(f);
      a = i + 1;
      continue;
    }
    if (s[i] == U'!') {
      if (i + 1 >= n) return "end of string while looking for conversion specifier";
      i += 2;  // the conversion character
      if (i < n && s[i] == U'}') {
        fields.push_back(f);
        a = i + 1;
        continue;
      }
      if (i < n && s[i] != U':') return "expected ':' after conversion specifier";
    }
    // the format part, after ':' (or at the end of the text)
    std::size_t format_start = i + 1;
    int depth = 1;
    std::size_t j = format_start;
    bool closed = false;
    for (; j < n; ++j) {
      if (s[j] == U'{') {
        ++depth;
      } else if (s[j] == U'}') {
        if (depth == 1) {
          closed = true;
          break;
        }
        --depth;
      }
    }
    if (!closed) return "unmatched '{' in format spec";
    f.format_part = s.substr(format_start, j - format_start);
    fields.push_back(f);
    a = j + 1;
  }
}

struct FormatSummary {
  std::vector<std::uint64_t> manual_indices;
  std::vector<std::string> named;
  std::uint64_t auto_count = 0;

  void add_field(std::u32string_view name) {
    std::u32string_view base = name.substr(0, name.find(U'.'));
    base = base.substr(0, base.find(U'['));
    if (base.empty()) {
      ++auto_count;
      return;
    }
    bool digits = true;
    std::uint64_t value = 0;
    for (char32_t c : base) {
      if (c < U'0' || c > U'9') {
        digits = false;
        break;
      }
      std::uint64_t d = c - U'0';
      if (value > (UINT64_MAX - d) / 10) {
        digits = false;
        break;
      }
      value = value * 10 + d;
    }
    if (digits)
      manual_indices.push_back(value);
    else
      named.push_back(constant_utf8(base));
  }
  bool has_name(std::string_view n) const { return std::find(named.begin(), named.end(), n) != named.end(); }
};

// ---- keys and literals ---------------------------------------------------------------------

bool same_expr(const Expr* a, const Expr* b);

bool same_list(const Array<Expr*>& a, const Array<Expr*>& b) {
  if (a.size() != b.size()) return false;
  for (std::uint32_t i = 0; i < a.size(); ++i)
    if (!same_expr(a[i], b[i])) return false;
  return true;
}

// A hash that agrees with same_expr: expressions it calls equal hash alike. Kinds it
// does not look into hash by kind alone (they are compared pairwise, as before).
std::size_t expr_hash(const Expr* e) {
  if (!e) return 0;
  std::size_t h = static_cast<std::size_t>(e->kind) * 0x9E3779B97F4A7C15ull;
  auto mix = [&](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
  switch (e->kind) {
    case ExprKind::Constant: {
      const Constant& c = e->as<ConstantExpr>().value;
      mix(static_cast<std::size_t>(c.kind()));
      switch (c.kind()) {
        case ConstantKind::Str: {
          std::u32string_view t = c.as_str();
          mix(std::hash<std::u32string_view>{}(t));
          break;
        }
        case ConstantKind::Bytes:
          mix(std::hash<std::string_view>{}(c.as_bytes()));
          break;
        case ConstantKind::Int:
          mix(c.int_is_small() ? std::hash<std::uint64_t>{}(c.int_small()) : std::hash<std::string>{}(c.int_digits()));
          break;
        case ConstantKind::Float:
          mix(std::hash<double>{}(c.as_float()));
          break;
        case ConstantKind::Complex:
          mix(std::hash<double>{}(c.as_imaginary()));
          break;
        default:
          break;
      }
      break;
    }
    case ExprKind::Name:
      mix(std::hash<std::string_view>{}(e->as<Name>().id.as_str()));
      break;
    case ExprKind::Attribute:
      mix(std::hash<std::string_view>{}(e->as<Attribute>().attr.as_str()));
      mix(expr_hash(e->as<Attribute>().value));
      break;
    case ExprKind::Tuple:
      for (const Expr* x : e->as<Tuple>().elts) mix(expr_hash(x));
      break;
    default:
      break;
  }
  return h;
}

// Structural equality of the expressions that can be dictionary keys, locations ignored;
// kinds it does not compare count as different.
bool same_expr(const Expr* a, const Expr* b) {
  if (!a || !b) return a == b;
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case ExprKind::Constant:
      return a->as<ConstantExpr>().value == b->as<ConstantExpr>().value;
    case ExprKind::Name:
      return a->as<Name>().id == b->as<Name>().id && a->as<Name>().ctx == b->as<Name>().ctx;
    case ExprKind::Attribute:
      return a->as<Attribute>().attr == b->as<Attribute>().attr && same_expr(a->as<Attribute>().value, b->as<Attribute>().value);
    case ExprKind::Subscript:
      return same_expr(a->as<Subscript>().value, b->as<Subscript>().value) &&
             same_expr(a->as<Subscript>().slice, b->as<Subscript>().slice);
    case ExprKind::Tuple:
      return same_list(a->as<Tuple>().elts, b->as<Tuple>().elts);
    case ExprKind::List:
      return same_list(a->as<List>().elts, b->as<List>().elts);
    case ExprKind::BinOp:
      return a->as<BinOp>().op == b->as<BinOp>().op && same_expr(a->as<BinOp>().left, b->as<BinOp>().left) &&
             same_expr(a->as<BinOp>().right, b->as<BinOp>().right);
    case ExprKind::UnaryOp:
      return a->as<UnaryOp>().op == b->as<UnaryOp>().op && same_expr(a->as<UnaryOp>().operand, b->as<UnaryOp>().operand);
    case ExprKind::JoinedStr:
      return same_list(a->as<JoinedStr>().values, b->as<JoinedStr>().values);
    case ExprKind::FormattedValue: {
      const auto& x = a->as<FormattedValue>();
      const auto& y = b->as<FormattedValue>();
      return x.conversion == y.conversion && same_expr(x.value, y.value) && same_expr(x.format_spec, y.format_spec);
    }
    case ExprKind::Starred:
      return same_expr(a->as<Starred>().value, b->as<Starred>().value);
    case ExprKind::Call: {
      const auto& x = a->as<Call>();
      const auto& y = b->as<Call>();
      if (!same_expr(x.func, y.func) || !same_list(x.args, y.args) || x.keywords.size() != y.keywords.size()) return false;
      for (std::uint32_t i = 0; i < x.keywords.size(); ++i)
        if (x.keywords[i]->arg != y.keywords[i]->arg || !same_expr(x.keywords[i]->value, y.keywords[i]->value))
          return false;
      return true;
    }
    default:
      return false;
  }
}

bool is_constant_value(const Expr* e) {
  if (e->is<ConstantExpr>()) return true;
  if (auto* t = e->dyn<Tuple>()) {
    for (const Expr* x : t->elts)
      if (!is_constant_value(x)) return false;
    return true;
  }
  return false;
}

bool is_literal_operand(const Expr* e) {
  switch (e->kind) {
    case ExprKind::Dict:
    case ExprKind::Set:
    case ExprKind::ListComp:
    case ExprKind::SetComp:
    case ExprKind::DictComp:
    case ExprKind::List:
      return true;
    case ExprKind::Constant: {
      ConstantKind k = e->as<ConstantExpr>().value.kind();
      return k == ConstantKind::Str || k == ConstantKind::Bytes || k == ConstantKind::Int ||
             k == ConstantKind::Float || k == ConstantKind::Complex;
    }
    case ExprKind::Tuple:
      return is_constant_value(e);
    default:
      return false;
  }
}

bool is_nonempty_tuple(const Expr* e) {
  auto* t = e ? e->dyn<Tuple>() : nullptr;
  return t && !t->elts.empty();
}

class SyntaxChecks final : public NodeFamily {
 public:
  SyntaxChecks(const CompatInput& in, Findings& out) : in_(in), out_(out) {
    // Exactly the kinds that the switches of stmt() and expr() below handle.
    stmt_kinds = kinds(StmtKind::FunctionDef, StmtKind::AsyncFunctionDef, StmtKind::AnnAssign, StmtKind::If,
                       StmtKind::Raise, StmtKind::Assert);
    expr_kinds = kinds(ExprKind::BinOp, ExprKind::Dict, ExprKind::Compare, ExprKind::Call, ExprKind::FormattedValue,
                       ExprKind::JoinedStr, ExprKind::IfExp);
    wants_handlers = false;
    wants_args = false;
  }

  void stmt(const Stmt& s) override {
    switch (s.kind) {
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef: {
        const auto& f = s.as<FunctionDef>();
        const Arguments& a = *f.args;
        for (const Arg* x : a.posonlyargs) annotation(x->annotation);
        for (const Arg* x : a.args) annotation(x->annotation);
        if (a.vararg) annotation(a.vararg->annotation);
        for (const Arg* x : a.kwonlyargs) annotation(x->annotation);
        if (a.kwarg) annotation(a.kwarg->annotation);
        annotation(f.returns);
        break;
      }
      case StmtKind::AnnAssign:
        annotation(s.as<AnnAssign>().annotation);
        break;
      case StmtKind::If:
        if (is_nonempty_tuple(s.as<If>().test))
          report("F634", *s.as<If>().test, "If test is a tuple, which is always `True`.");
        break;
      case StmtKind::Raise: {
        const Expr* exc = s.as<Raise>().exc;
        const Expr* callee = exc && exc->is<Call>() ? exc->as<Call>().func : exc;
        if (auto* n = callee ? callee->dyn<Name>() : nullptr; n && n->id == "NotImplemented")
          report("F901", *exc, "`raise NotImplemented` should be `raise NotImplementedError`.");
        break;
      }
      case StmtKind::Assert:
        if (is_nonempty_tuple(s.as<Assert>().test))
          report_at("F631", s.loc, "Assertion test is a non-empty tuple, which is always `True`.");
        break;
      default:
        break;
    }
  }

  void expr(const Expr& e) override {
    switch (e.kind) {
      case ExprKind::BinOp: {
        const auto& b = e.as<BinOp>();
        if (b.op == Operator::Mod) {
          if (auto* c = b.left->dyn<ConstantExpr>()) percent(b, *c);
        } else if (b.op == Operator::RShift) {
          if (auto* n = b.left->dyn<Name>(); n && n->id == "print")
            report("F633", *b.left, "Use of `>>` is invalid with `print` function.");
        }
        break;
      }
      case ExprKind::Dict:
        repeated_keys(e.as<Dict>());
        break;
      case ExprKind::Compare:
        literal_identity(e.as<Compare>());
        break;
      case ExprKind::Call:
        format_call(e.as<Call>());
        break;
      case ExprKind::FormattedValue:
        if (const Expr* part = e.as<FormattedValue>().format_spec) format_nodes_.insert(reinterpret_cast<std::uintptr_t>(part));
        break;
      case ExprKind::JoinedStr:
        placeholders(e.as<JoinedStr>());
        break;
      case ExprKind::IfExp:
        // A conditional expression's test is as always true as an if statement's.
        if (is_nonempty_tuple(e.as<IfExp>().test))
          report("F634", *e.as<IfExp>().test, "If test is a tuple, which is always `True`.");
        break;
      default:
        break;
    }
  }

 private:
  void report_at(std::string_view code, const Loc& loc, std::string message) {
    add_finding(out_, code, start_of(in_.source, loc), std::move(message));
  }
  void report(std::string_view code, const Expr& e, std::string message) { report_at(code, e.loc, std::move(message)); }

  // ---- %-format ------------------------------------------------------------------

  void percent(const BinOp& b, const ConstantExpr& c) {
    std::u32string widened;
    std::u32string_view s;
    if (c.value.is(ConstantKind::Str)) {
      s = c.value.as_str();
    } else if (c.value.is(ConstantKind::Bytes)) {
      for (unsigned char ch : c.value.as_bytes()) widened.push_back(ch);
      s = widened;
    } else {
      return;
    }
    PercentSummary sum;
    if (auto err = parse_percent(s, sum)) {
      if (err->bad_char)
        report("F509", b, fill("'...' % ... has an unsupported format character {}.", char_literal(*err->bad_char)));
      else
        report("F501", b, fill("'...' % ... has an invalid format string: {}.", err->message));
      return;
    }
    const Expr& r = *b.right;
    const std::uint64_t p = sum.positional;
    const bool named = !sum.named.empty();
    if (p > 0 && named) report("F506", b, "'...' % ... mixes positional and named placeholders.");
    switch (r.kind) {
      case ExprKind::Set: case ExprKind::ListComp: case ExprKind::SetComp: case ExprKind::GeneratorExp:
      case ExprKind::List: case ExprKind::Tuple:
        if (named) report("F502", b, "'...' % ... expected a mapping but got a sequence.");
        break;
      default:
        break;
    }
    if (!named) {
      std::optional<std::uint64_t> subs;
      switch (r.kind) {
        case ExprKind::Dict: case ExprKind::Set: case ExprKind::ListComp: case ExprKind::SetComp:
        case ExprKind::DictComp: case ExprKind::GeneratorExp: case ExprKind::JoinedStr:
        case ExprKind::Constant: case ExprKind::List:
          subs = 1;
          break;
        case ExprKind::Tuple:
          if (!has_starred(r.as<Tuple>().elts)) subs = r.as<Tuple>().elts.size();
          break;
        default:
          if (p == 0) subs = 1;
      }
      if (subs && *subs != p)
        report("F507", b,
               "'...' % ... has " + std::to_string(p) + " placeholder(s) but " + std::to_string(*subs) +
                   " substitution(s).");
    }
    if (r.is<Dict>() || r.is<DictComp>()) {
      if (p > 1) report("F503", b, "'...' % ... expected a sequence but got a mapping.");
      if (sum.has_star) report("F508", b, "'...' % ... with * specifier requires a sequence.");
    }
    if (p == 0 && r.is<Dict>()) {
      const auto& d = r.as<Dict>();
      std::vector<std::string> keys;
      bool all_strings = true;
      for (const Expr* k : d.keys) {
        auto* kc = k ? k->dyn<ConstantExpr>() : nullptr;
        if (kc && kc->value.is(ConstantKind::Str))
          keys.push_back(constant_utf8(kc->value.as_str()));
        else
          all_strings = false;
      }
      std::vector<std::string> unused;
      for (const std::string& k : keys)
        if (std::find(sum.named.begin(), sum.named.end(), k) == sum.named.end()) unused.push_back(k);
      if (!unused.empty()) report("F504", b, fill("'...' % ... has unused named argument(s): {}.", join(unused, true)));
      if (all_strings) {
        std::vector<std::string> missing;
        for (const std::string& k : sum.named)
          if (std::find(keys.begin(), keys.end(), k) == keys.end()) missing.push_back(k);
        if (!missing.empty())
          report("F505", b, fill("'...' % ... is missing argument(s) for placeholder(s): {}.", join(missing, true)));
      }
    }
  }

  static bool has_starred(const Array<Expr*>& elts) {
    for (const Expr* e : elts)
      if (e->is<Starred>()) return true;
    return false;
  }

  // ---- str.format ----------------------------------------------------------------

  void format_call(const Call& call) {
    auto* attr = call.func->dyn<Attribute>();
    if (!attr || attr->attr != "format") return;
    auto* c = attr->value->dyn<ConstantExpr>();
    if (!c || !c->value.is(ConstantKind::Str)) return;
    std::u32string_view s = c->value.as_str();
    auto invalid = [&](const std::string& why) {
      report("F521", call, fill("'...'.format(...) has an invalid format string: {}.", why));
    };
    std::vector<Field> fields;
    if (auto err = parse_format(s, fields)) return invalid(*err);
    FormatSummary sum;
    for (const Field& f : fields) {
      sum.add_field(f.name);
      if (f.format_part.empty()) continue;
      std::vector<Field> inner;
      if (auto err = parse_format(f.format_part, inner)) return invalid(*err);
      for (const Field& g : inner) {
        if (g.format_part.find(U'{') != std::u32string_view::npos) return invalid("Max string recursion exceeded");
        sum.add_field(g.name);
      }
    }
    if (sum.auto_count > 0 && !sum.manual_indices.empty())
      report("F525", call, "'...'.format(...) mixes automatic and manual numbering.");
    std::vector<std::uint64_t> used = sum.manual_indices;
    for (std::uint64_t i = 0; i < sum.auto_count; ++i) used.push_back(i);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    bool double_star = false;
    std::vector<std::string> unused_names;
    for (const Keyword* k : call.keywords) {
      if (!k->arg) {
        double_star = true;
        continue;
      }
      if (!sum.has_name(k->arg->as_str())) unused_names.push_back(std::string(k->arg->as_str()));
    }
    if (!unused_names.empty())
      report("F522", call, fill("'...'.format(...) has unused named argument(s): {}.", join(unused_names, true)));
    bool starred = false;
    std::vector<std::string> unused_positions;
    for (std::uint32_t i = 0; i < call.args.size(); ++i) {
      if (call.args[i]->is<Starred>()) {
        starred = true;
        continue;
      }
      if (!std::binary_search(used.begin(), used.end(), std::uint64_t{i})) unused_positions.push_back(std::to_string(i));
    }
    if (!unused_positions.empty())
      report("F523", call,
             fill("'...'.format(...) has unused positional argument(s): {}.", join(unused_positions, false)));
    if (starred || double_star) return;
    std::vector<std::string> missing_positions;
    for (std::uint64_t u : used)
      if (u >= call.args.size()) missing_positions.push_back(std::to_string(u));
    std::vector<std::string> missing_names;
    for (const std::string& n : sum.named) {
      bool given = false;
      for (const Keyword* k : call.keywords) given = given || (k->arg && k->arg->as_str() == n);
      if (!given) missing_names.push_back(n);
    }
    std::string list = join(missing_positions, true);
    std::string names = join(missing_names, true);
    if (!names.empty()) list += (list.empty() ? "" : ", ") + names;
    if (!list.empty()) report("F524", call, fill("'...'.format(...) is missing argument(s) for placeholder(s): {}.", list));
  }

  // ---- f-strings, keys, identity ---------------------------------------------------

  void placeholders(const JoinedStr& j) {
    if (format_nodes_.contains(reinterpret_cast<std::uintptr_t>(&j))) return;
    for (const Expr* v : j.values)
      if (v->is<FormattedValue>()) return;
    const auto& starts = in_.source.line_starts;
    auto offset = [&](std::uint32_t line, std::uint32_t col) {
      std::size_t base = line >= 1 && line <= starts.size() ? starts[line - 1] : in_.text.size();
      return std::min<std::size_t>(base + col, in_.text.size());
    };
    std::size_t start = offset(j.loc.line, j.loc.col);
    std::size_t end = offset(j.loc.end_line, j.loc.end_col);
    auto first = std::lower_bound(in_.tokens.begin(), in_.tokens.end(), start,
                                  [](const lexer::TokenSpan& t, std::size_t at) { return t.start < at; });
    for (auto it = first; it != in_.tokens.end() && it->start < end; ++it)
      if (it->kind == lexer::Kind::FStringStart)
        add_finding(out_, "F541", locate_of(in_.source, it->start), "f-string without any placeholders.");
  }

  void repeated_keys(const Dict& d) {
    // Keys grouped by a hash that agrees with same_expr, so a dictionary of many keys
    // costs a lookup per key, not a comparison with every earlier one.
    std::unordered_map<std::size_t, std::vector<const Expr*>> seen;
    seen.reserve(d.keys.size());
    for (const Expr* k : d.keys) {
      if (!k) continue;
      std::vector<const Expr*>& bucket = seen[expr_hash(k)];
      bool repeated = false;
      for (const Expr* earlier : bucket) {
        if (same_expr(k, earlier)) {
          repeated = true;
          break;
        }
      }
      if (!repeated) bucket.push_back(k);
      if (!repeated) continue;
      if (k->is<ConstantExpr>() || k->is<JoinedStr>() || k->is<Tuple>())
        report("F601", *k, "Dictionary key literal repeated.");
      else if (auto* n = k->dyn<Name>())
        report("F602", *k, fill("Dictionary key '{}' repeated.", n->id.as_str()));
    }
  }

  void literal_identity(const Compare& c) {
    for (std::uint32_t i = 0; i < c.ops.size(); ++i) {
      if (c.ops[i] != CmpOperator::Is && c.ops[i] != CmpOperator::IsNot) continue;
      const Expr* a = i == 0 ? c.left : c.comparators[i - 1];
      const Expr* b = c.comparators[i];
      if (is_literal_operand(a) || is_literal_operand(b))
        report("F632", c, "Use == or != to compare literals, not 'is'.");
    }
  }

  // ---- annotations -----------------------------------------------------------------

  void annotation(const Expr* root) {
    if (!root) return;
    std::vector<const Expr*> stack{root};
    while (!stack.empty()) {
      const Expr* e = stack.back();
      stack.pop_back();
      if (auto* c = e->dyn<ConstantExpr>()) {
        if (!c->value.is(ConstantKind::Str)) continue;
        std::string raw = constant_utf8(c->value.as_str());
        std::string_view stripped = text::python_strip(raw);
        bool ok = false;
        if (!stripped.empty()) {
          auto parsed = parser::parse(stripped, in_.grammar);
          ok = parsed && (*parsed)->body.size() == 1 && (*parsed)->body[0]->is<ExprStmt>();
        }
        if (!ok) report("F722", *c, fill("Syntax error in forward annotation {}.", string_literal(raw)));
        continue;
      }
      if (auto* s = e->dyn<Subscript>()) {
        auto named = [&](std::string_view what) {
          if (auto* n = s->value->dyn<Name>()) return n->id == what;
          if (auto* a = s->value->dyn<Attribute>()) return a->attr == what;
          return false;
        };
        if (named("Literal")) continue;
        if (named("Annotated") && s->slice->is<Tuple>()) {
          const auto& elts = s->slice->as<Tuple>().elts;
          if (!elts.empty()) stack.push_back(elts[0]);
          continue;
        }
      }
      struct Children : Visitor {
        std::vector<const Expr*>& out;
        explicit Children(std::vector<const Expr*>& o) : out(o) {}
        void visit_expr(const Expr& x) override { out.push_back(&x); }
      } children(stack);
      walk_expr(children, *e);
    }
  }

  const CompatInput& in_;
  Findings& out_;
  FastSet<std::uintptr_t> format_nodes_;  // format parts met so far
};

}  // namespace

std::unique_ptr<NodeFamily> syntax_family(const CompatInput& input, Findings& out) {
  return std::make_unique<SyntaxChecks>(input, out);
}

}  // namespace tw::lint
