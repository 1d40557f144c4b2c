#include "stages.h"

#include <array>
#include <cstdint>
#include <tuple>
#include <variant>

#include "compile/compile.h"
#include "compile/front_end.h"
#include "engine/analysis.h"
#include "engine/lint.h"
#include "format/format.h"
#include "lexer/lexer.h"
#include "lint/lexical.h"
#include "notebook_stage.h"
#include "parser/literals.h"
#include "parser/parse.h"
#include "support/findings.h"
#include "support/grammar.h"
#include "support/settings.h"
#include "text/source.h"
#include "tree/arena.h"
#include "tree/dump.h"
#include "tree/visitor.h"

namespace tw::stress {
namespace {

constexpr std::array<Grammar, 3> GRAMMARS = {Grammar::Py312, Grammar::Py313, Grammar::Py314};

using Problems = std::vector<std::string>;

std::string where(Grammar grammar, std::string_view what) {
  return "grammar 3." + std::to_string(grammar_minor(grammar)) + ": " + std::string(what);
}

// Lines as Python counts them: "\r\n", a lone "\r" and "\n" each end one.
std::size_t line_count(std::string_view text) {
  std::size_t lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i)
    lines += text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
  return lines;
}

// Positions of a finished token list: inside the text, in order, ending in EndMarker.
void check_tokens(const std::vector<lexer::Token>& tokens, std::string_view text, Grammar grammar,
                  Problems& problems) {
  if (tokens.empty() || tokens.back().kind != lexer::Kind::EndMarker) {
    problems.push_back(where(grammar, "the token list does not end with EndMarker"));
    return;
  }
  // Lines may exceed the text's own count by one: the end marker after a final newline.
  const std::size_t last_line = line_count(text) + 1;
  std::size_t previous_start = 0;
  std::uint32_t previous_line = 1;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto& t = tokens[i];
    std::string at = "token " + std::to_string(i) + " (" + std::string(lexer::kind_name(t.kind)) + ")";
    if (t.start > t.end || t.end > text.size()) problems.push_back(where(grammar, at + " lies outside the text"));
    if (t.start < previous_start) problems.push_back(where(grammar, at + " starts before its predecessor"));
    if (t.start_line < previous_line) problems.push_back(where(grammar, at + " is on an earlier line than its predecessor"));
    if (t.start_line < 1 || t.end_line > last_line) problems.push_back(where(grammar, at + " has a line outside the text"));
    if (std::tie(t.start_line, t.start_col) > std::tie(t.end_line, t.end_col))
      problems.push_back(where(grammar, at + " ends before it starts"));
    if (!problems.empty()) return;  // one broken token is enough to report
    previous_start = t.start;
    previous_line = t.start_line;
  }
}

void check_error(const lexer::LexError& error, Grammar grammar, std::string_view what, Problems& problems) {
  if (error.message.empty() || error.line < 1 || error.column < 1)
    problems.push_back(where(grammar, std::string(what) + " error without message or position: '" +
                                          error.message + "'"));
}

struct Scan {
  std::vector<lexer::Token> tokens;
  std::optional<lexer::LexError> error;
};

Scan scan(std::string_view text, Grammar grammar, bool strict, bool byte_columns) {
  lexer::Lexer<lexer::TokenList> lexer(lexer::TokenList{}, text, grammar, strict, byte_columns);
  auto error = lexer.run();
  return {std::move(lexer.sink().tokens), std::move(error)};
}

bool same_spans(const std::vector<lexer::Token>& a, const std::vector<lexer::Token>& b, std::string_view text,
                bool with_columns) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& x = a[i];
    const auto& y = b[i];
    if (x.kind != y.kind || x.start != y.start || x.end != y.end || x.start_line != y.start_line ||
        x.end_line != y.end_line || x.text(text) != y.text(text))
      return false;
    if (with_columns && (x.start_col != y.start_col || x.end_col != y.end_col)) return false;
  }
  return true;
}

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

Problems tokenize_stage(std::string_view text) {
  Problems problems;
  for (Grammar grammar : GRAMMARS) {
    auto lax = scan(text, grammar, /*strict=*/false, /*byte_columns=*/false);
    auto strict = scan(text, grammar, /*strict=*/true, /*byte_columns=*/false);
    auto bytes = scan(text, grammar, /*strict=*/true, /*byte_columns=*/true);
    if (lax.error) check_error(*lax.error, grammar, "lax", problems);
    else check_tokens(lax.tokens, text, grammar, problems);
    if (strict.error) check_error(*strict.error, grammar, "strict", problems);
    else check_tokens(strict.tokens, text, grammar, problems);
    // The strict mode only adds refusals: what it accepts, the lax mode tokenizes alike.
    if (!strict.error && (lax.error || !same_spans(lax.tokens, strict.tokens, text, true)))
      problems.push_back(where(grammar, "the lax scan differs from the accepting strict scan"));
    // The column unit changes columns only, and not even those in ASCII text.
    if (strict.error.has_value() != bytes.error.has_value() ||
        (strict.error && std::tie(strict.error->message, strict.error->line, strict.error->column) !=
                             std::tie(bytes.error->message, bytes.error->line, bytes.error->column)) ||
        !same_spans(strict.tokens, bytes.tokens, text, is_ascii(text)))
      problems.push_back(where(grammar, "byte columns change more than the columns"));
  }
  return problems;
}

// Every node position of a parsed tree: on the text's lines, starting before it ends.
class LocationCheck : public tree::Visitor {
 public:
  LocationCheck(std::size_t last_line, Grammar grammar, Problems& problems)
      : last_line_(last_line), grammar_(grammar), problems_(problems) {}
  void visit_stmt(const tree::Stmt& s) override {
    check(s.loc, tree::kind_name(s.kind));
    tree::walk_stmt(*this, s);
  }
  void visit_expr(const tree::Expr& e) override {
    check(e.loc, tree::kind_name(e.kind));
    tree::walk_expr(*this, e);
  }
  void visit_pattern(const tree::Pattern& p) override {
    check(p.loc, tree::kind_name(p.kind));
    tree::walk_pattern(*this, p);
  }
  void visit_arg(const tree::Arg& a) override {
    check(a.loc, "arg");
    tree::walk_arg(*this, a);
  }

 private:
  void check(const tree::Loc& loc, const char* kind) {
    if (reported_) return;
    if (loc.line < 1 || loc.end_line > last_line_ ||
        std::tie(loc.line, loc.col) > std::tie(loc.end_line, loc.end_col)) {
      problems_.push_back(where(grammar_, std::string("a ") + kind + " node lies outside the text"));
      reported_ = true;
    }
  }
  std::size_t last_line_;
  Grammar grammar_;
  Problems& problems_;
  bool reported_ = false;
};

Problems parse_stage(std::string_view text) {
  Problems problems;
  const std::size_t last_line = line_count(text) + 1;
  for (Grammar grammar : GRAMMARS) {
    auto first = parser::parse_with_comments(text, grammar);
    auto again = parser::parse(text, grammar);
    if (!first) {
      const auto& e = first.error();
      if (e.message.empty() || e.line < 1 || e.line > last_line)
        problems.push_back(where(grammar, "parse error without message or position: '" + e.message + "'"));
      if (again || again.error() != e) problems.push_back(where(grammar, "two parses of the same text differ"));
      continue;
    }
    if (!again || tree::dump_module(*first->module, grammar) != tree::dump_module(**again, grammar)) {
      problems.push_back(where(grammar, "two parses of the same text differ"));
      continue;
    }
    LocationCheck check(last_line, grammar, problems);
    check.visit_module(*first->module);
    // The parser reads the strict scan: what it accepts, that scan accepts too.
    if (scan(text, grammar, /*strict=*/true, /*byte_columns=*/true).error)
      problems.push_back(where(grammar, "the parser accepts what the strict scan refuses"));
    // A missing final line break is supplied, as CPython does: adding one changes nothing.
    if (!text.empty() && text.back() != '\n' && text.back() != '\r' && text.back() != '\\') {
      auto longer = parser::parse(std::string(text) + "\n", grammar);
      if (!longer || tree::dump_module(**longer, grammar) != tree::dump_module(*first->module, grammar))
        problems.push_back(where(grammar, "a final line break changes the tree"));
    }
    std::uint32_t previous_end = 0;
    for (const auto& [start, end] : first->comments) {
      if (start < previous_end || start >= end || end > text.size() || text[start] != '#') {
        problems.push_back(where(grammar, "a comment range is out of order or outside the text"));
        break;
      }
      previous_end = end;
    }
  }
  return problems;
}

// The compile checks over what parses: both entries agree, and an error lies on a line
// of the text.
Problems compile_stage(std::string_view text) {
  Problems problems;
  const std::size_t last_line = line_count(text) + 1;
  for (Grammar grammar : GRAMMARS) {
    auto parsed = parser::parse(text, grammar);
    if (!parsed) continue;
    const auto& body = (*parsed)->body;
    auto error = compile::check(body, grammar);
    auto kept = compile::check_keeping_tables(body, grammar);
    if (error.has_value() == kept.has_value() || (error && *error != kept.error()))
      problems.push_back(where(grammar, "check and check_keeping_tables disagree"));
    if (error && (error->message.empty() || error->line < 1 || error->line > last_line))
      problems.push_back(where(grammar, "compile error without message or position: '" + error->message + "'"));
  }
  return problems;
}

bool row_less(const tw::Row& a, const tw::Row& b) {
  return std::tie(a.line, a.column, a.code, a.message) < std::tie(b.line, b.column, b.code, b.message);
}

// Rows of one file: on lines of the text, 1-based, ordered, with the code's severity.
void check_rows(const tw::Rows& rows, std::string_view path, std::size_t last_line, Grammar grammar,
                Problems& problems) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    std::string at = "row " + std::to_string(i) + " (" + r.code + ")";
    if (r.path != path) problems.push_back(where(grammar, at + " carries another path"));
    if (r.line < 1 || r.line > last_line || r.column < 1) problems.push_back(where(grammar, at + " lies outside the text"));
    if (r.code.empty() || r.message.empty()) problems.push_back(where(grammar, at + " has no code or message"));
    if (r.severity != tw::severity(r.code)) problems.push_back(where(grammar, at + " has the wrong severity"));
    if (i > 0 && row_less(r, rows[i - 1])) problems.push_back(where(grammar, at + " is out of order"));
  }
}

Problems analyze_stage(std::string_view raw) {
  Problems problems;
  static const tw::Settings SETTINGS = every_rule();
  static constexpr std::array<std::string_view, 3> PATHS = {"a.py", "pkg/__init__.py", "stub.pyi"};
  const auto text = text::decode_source(raw);
  const std::size_t last_line = text ? line_count(*text) + 1 : 1;
  for (std::size_t i = 0; i < GRAMMARS.size(); ++i) {
    auto first = engine::analyze(PATHS[i], raw, SETTINGS, GRAMMARS[i]);
    auto again = engine::analyze(PATHS[i], raw, SETTINGS, GRAMMARS[i]);
    if (first != again) problems.push_back(where(GRAMMARS[i], "two analyses of the same bytes differ"));
    if (auto* rows = std::get_if<tw::Rows>(&first)) {
      check_rows(*rows, PATHS[i], last_line, GRAMMARS[i], problems);
      // TW000 is the contained fault of a fact or a rule: a fault all the same.
      if (!rows->empty() && rows->front().code == "TW000")
        problems.push_back(where(GRAMMARS[i], "the facts or a rule faulted (TW000)"));
    }
  }
  return problems;
}

// The lint road on every grammar, with every family selected (so the token stream is
// kept): the same rows twice, rows inside the text and in order; the kept tokens cover
// the text in order and hold exactly the comments; the lexical report with keep-going
// on (the E721 use) runs too.
Problems lint_stage(std::string_view raw) {
  Problems problems;
  static const tw::Settings SETTINGS = engine::lint_settings({"E", "F", "W", "TC"}, {});
  static constexpr std::array<std::string_view, 3> PATHS = {"a.py", "pkg/__init__.py", "stub.pyi"};
  const auto text = text::decode_source(raw);
  const std::size_t last_line = text ? line_count(*text) + 1 : 1;
  for (std::size_t i = 0; i < GRAMMARS.size(); ++i) {
    auto first = engine::lint_file(PATHS[i], raw, SETTINGS, GRAMMARS[i]);
    auto again = engine::lint_file(PATHS[i], raw, SETTINGS, GRAMMARS[i]);
    if (first != again) problems.push_back(where(GRAMMARS[i], "two lints of the same bytes differ"));
    if (first) check_rows(*first, PATHS[i], last_line, GRAMMARS[i], problems);
    if (!text || !first) continue;
    auto fe = compile::front_end(*text, GRAMMARS[i], compile::Stage::Compile,
                                 {.comments = true, .symbol_tables = true, .tokens = true});
    if (!fe) {
      problems.push_back(where(GRAMMARS[i], "the lint road linted a text the front end refuses"));
      continue;
    }
    std::vector<text::CommentRange> comments;
    std::size_t end = 0, comment = 0;
    for (const auto& t : fe->tokens) {
      if (t.start < end && t.kind != lexer::Kind::Dedent && t.kind != lexer::Kind::EndMarker)
        problems.push_back(where(GRAMMARS[i], "kept tokens overlap or go back"));
      if (t.end > text->size() || t.start > t.end) problems.push_back(where(GRAMMARS[i], "a kept token lies outside"));
      end = std::max<std::size_t>(end, t.end);
      if (t.kind == lexer::Kind::Comment) {
        if (comment >= fe->comments.size() || fe->comments[comment] != parser::Span{t.start, t.end})
          problems.push_back(where(GRAMMARS[i], "kept comment tokens differ from the comments"));
        ++comment;
      }
    }
    if (comment != fe->comments.size()) problems.push_back(where(GRAMMARS[i], "comments missing among the kept tokens"));
    for (auto [s, e] : fe->comments) comments.push_back({s, e});
    auto source = text::SourceFile::make(*text, comments);
    auto report = lint::analyze_with(fe->module->body, source, comments, *fe->tables, /*keep_going=*/true);
    for (const auto& read : report.reads)
      if (read.line < 1 || read.line > last_line || read.column < 1 || read.scope >= report.scopes.size())
        problems.push_back(where(GRAMMARS[i], "a lexical read lies outside the text or its scopes"));
  }
  return problems;
}

// The code points of valid UTF-8 text.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) out += text::next_char(text, i);
  return out;
}

// The text as a string body, a bytes body and a number. A raw body is its own value;
// a body without backslashes too; bytes bodies decode only when ASCII.
Problems literals_stage(std::string_view text) {
  Problems problems;
  std::string storage;
  const std::string_view body = parser::normalize_newlines(text, storage);
  if (body.find('\r') != std::string_view::npos) problems.push_back("a carriage return survives normalisation");
  const auto plain = code_points(body);
  const bool escapes = body.find('\\') != std::string_view::npos;
  for (Grammar grammar : GRAMMARS) {
    auto raw = parser::decode_str_version(body, /*raw=*/true, grammar);
    if (!raw || *raw != plain) problems.push_back(where(grammar, "a raw body is not its own value"));
    auto cooked = parser::decode_str_version(body, /*raw=*/false, grammar);
    if (!escapes && (!cooked || *cooked != plain))
      problems.push_back(where(grammar, "a body without escapes is not its own value"));
    if (!cooked && cooked.error().empty()) problems.push_back(where(grammar, "a str body error without message"));
  }
  if (is_ascii(body)) {
    auto raw = parser::decode_bytes(body, /*raw=*/true);
    if (!raw || *raw != body) problems.push_back("a raw bytes body is not its own value");
    auto cooked = parser::decode_bytes(body, /*raw=*/false);
    if (!escapes && (!cooked || *cooked != body)) problems.push_back("a bytes body without escapes is not its own value");
  }
  tree::Arena arena;
  auto value = parser::number(text, arena);
  if (!value && value.error().empty()) problems.push_back("a number error without message");
  return problems;
}

// The formatter under each grammar and a few option sets: a result is the same program
// (checked again here, independently of the driver's own proof), keeps line feeds as
// the only line ending when the input has no carriage return, is its own result when
// formatted again with the same options, and spacing alone never refuses a text that
// compiles.
Problems format_stage(std::string_view text) {
  Problems problems;
  struct Options {
    std::optional<std::size_t> width;
    bool hug;
  };
  static constexpr Options OPTIONS[] = {{std::nullopt, false}, {40, false}, {79, true}, {100, false}};
  std::string normalized_storage;
  const std::string_view normalized = parser::normalize_newlines(text, normalized_storage);
  for (Grammar grammar : GRAMMARS) {
    auto input = compile::front_end(normalized, grammar, compile::Stage::Compile);
    if (!input) continue;
    const std::string want = tree::dump_module(*input->module, grammar);
    for (const Options& o : OPTIONS) {
      const std::string what = o.width ? "width " + std::to_string(*o.width) + (o.hug ? " hug" : "") : "no width";
      auto result = format::format_source(text, o.width, o.hug, grammar);
      if (!result) {
        if (!o.width) problems.push_back(where(grammar, "spacing refused a text that compiles: " + result.error().message));
        continue;
      }
      std::string storage;
      auto output = compile::front_end(parser::normalize_newlines(*result, storage), grammar, compile::Stage::Compile);
      if (!output || tree::dump_module(*output->module, grammar) != want)
        problems.push_back(where(grammar, what + ": the result is another program"));
      if (text.find('\r') == std::string_view::npos && result->find('\r') != std::string::npos)
        problems.push_back(where(grammar, what + ": a carriage return appeared"));
      auto again = format::format_source(*result, o.width, o.hug, grammar);
      if (!again || *again != *result)
        problems.push_back(where(grammar, what + (again ? ": formatting the result changes it again"
                                                        : ": the result cannot be formatted again")));
    }
  }
  return problems;
}

}  // namespace

tw::Settings every_rule() {
  tw::Settings settings;
  settings.profile = "strict";
  settings.select = {"TW", "TC"};
  settings.line_length = 60;
  settings.function_preferred_lines = 5;
  settings.function_max_lines = 10;
  settings.main_max_lines = 5;
  return settings;
}

const std::vector<Stage>& all_stages() {
  static const std::vector<Stage> STAGES = {Stage::Tokenize, Stage::Literals, Stage::Parse, Stage::Compile,
                                               Stage::Analyze, Stage::Lint, Stage::Format, Stage::Notebook};
  return STAGES;
}

std::string_view stage_name(Stage stage) {
  switch (stage) {
    case Stage::Tokenize: return "tokenize";
    case Stage::Literals: return "literals";
    case Stage::Parse: return "parse";
    case Stage::Compile: return "compile";
    case Stage::Analyze: return "analyze";
    case Stage::Lint: return "lint";
    case Stage::Format: return "format";
    case Stage::Notebook: return "notebook";
  }
  return "?";
}

std::optional<Stage> stage_named(std::string_view name) {
  for (Stage stage : all_stages())
    if (stage_name(stage) == name) return stage;
  return std::nullopt;
}

std::vector<std::string> run_stage(Stage stage, std::string_view raw) {
  if (stage == Stage::Analyze) return analyze_stage(raw);
  if (stage == Stage::Lint) return lint_stage(raw);
  if (stage == Stage::Notebook) return notebook_stage(raw);
  // The front end sees decoded text without NUL characters (the analysis refuses
  // those before tokenizing): the same holds here.
  const auto text = text::decode_source(raw);
  if (!text || text->find('\0') != std::string_view::npos) return {};
  switch (stage) {
    case Stage::Tokenize: return tokenize_stage(*text);
    case Stage::Literals: return literals_stage(*text);
    case Stage::Parse: return parse_stage(*text);
    case Stage::Compile: return compile_stage(*text);
    case Stage::Format: return format_stage(*text);
    case Stage::Analyze:
    case Stage::Lint:
    case Stage::Notebook:
      break;
  }
  return {};
}

}  // namespace tw::stress
