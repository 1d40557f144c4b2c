#pragma once
// The recursive-descent parser over the prepared token arrays (internal to the parser
// library; the entry points are in parse.h).
//
// Passes. `parse_module` runs the grammar up to twice: a fast pass in which every
// failure is plain "invalid syntax", and, only when that pass fails with exactly that
// message, a diagnostic pass (`diagnose_` set) that re-parses from the start and may
// produce CPython's specific messages. Code that words a specific message either runs
// only when `diagnose_` is set, or goes through `demote`, which keeps the message in
// the diagnostic pass and turns it into "invalid syntax" at the current token in the
// fast pass.
//
// Failure. Every grammar operation returns its node (or true) on success and a null
// pointer (or false) on failure, with the error recorded in `error_`; the first error
// ends the parse. Operations that look ahead speculatively save `pos_`, and on a miss
// restore it and clear the error.
//
// Nesting. Recursion is counted (`Nest`); past MAX_NESTING levels, or when the
// thread's stack runs low, the text is declined with a `too_deep` error. Chains that
// the parser builds in loops (operators, attribute and call trailers) make the tree
// deeper without recursion; they are counted per statement and a statement whose tree
// could be taller than the grammar's height limit is measured and declined when it is.
//
// CPython's limits. CPython refuses some valid programs by limits of its own: its
// parser gives up once 6000 rule calls are open ("too complex to parse"), and its
// passes over the tree raise RecursionError a few thousand levels down. A program
// CPython cannot compile must not be analysed as if it could, so the parser declines
// well before either limit: each `Nest` adds an upper bound of the rule calls its
// construct costs CPython's parser (a bracket or replacement field costs it 24-37,
// a nested block 6-7, a lambda, an `else` branch, a sign or `not` 1-2), and the
// height limit sits below that grammar's recursion limit with room for the nodes
// that CPython counts and this tree walk does not.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/lexer.h"
#include "parser/parse.h"
#include "parser/prepare.h"
#include "parser/token_code.h"
#include "tree/ast.h"

namespace tw::parser {

// A list under construction on one of the parser's scratch stacks. Lists nest (an
// element's own lists are built and finished while the outer one is open), so one
// stack per element type serves every list; the destructor pops what was pushed.
template <class T>
class Collect {
 public:
  explicit Collect(std::vector<T>& stack) : stack_(stack), start_(stack.size()) {}
  Collect(const Collect&) = delete;
  Collect& operator=(const Collect&) = delete;
  ~Collect() { stack_.resize(start_); }

  void push(T item) { stack_.push_back(item); }
  std::size_t size() const { return (frozen_ ? end_ : stack_.size()) - start_; }
  bool empty() const { return size() == 0; }
  T& operator[](std::size_t i) const { return stack_[start_ + i]; }
  // Ends this list while another list continues on the same stack after it.
  void freeze() {
    end_ = stack_.size();
    frozen_ = true;
  }
  void clear() { stack_.resize(start_); }
  // The items [from, from + count) as an arena list.
  Array<T> slice(Arena& arena, std::size_t from, std::size_t count) const {
    return arena.list(std::span<const T>(stack_.data() + start_ + from, count));
  }
  Array<T> finish(Arena& arena) const { return slice(arena, 0, size()); }

 private:
  std::vector<T>& stack_;
  std::size_t start_;
  std::size_t end_ = 0;
  bool frozen_ = false;
};

// Returned by the error helpers: converts to a null pointer or to false, so a grammar
// operation can `return error(...)` whatever it returns.
struct Failure {
  template <class T>
  operator T*() const {
    return nullptr;
  }
  operator bool() const { return false; }
};

// The description of an expression in messages ("function call", "literal", ...).
const char* expr_name(const Expr& e);

class Parser {
 public:
  // Most nested grammar recursions accepted; deeper text is declined (`too_deep`).
  // CPython itself stops at a few thousand levels.
  static constexpr std::uint32_t MAX_NESTING = 20000;
  // Tallest tree accepted per grammar (the passes over the tree recurse once per
  // level): below CPython's recursion limit, about 2990 levels for 3.12 and 9990 for
  // 3.13; 3.14 measures its stack, which gave out near 4900 levels in the builds
  // tried.
  static constexpr std::uint32_t CPYTHON_HEIGHT[] = {2600, 9500, 4500};
  // The estimate of CPython's open rule calls that is declined (its limit is 6000,
  // some of which the statement around the expression takes).
  static constexpr std::uint32_t CPYTHON_RULE_CALLS = 5900;
  // Rule calls charged per `Nest`: anything that may be a bracket, a replacement
  // field or a pattern; a nested statement; a lambda body, `else` branch, `elif`,
  // sign, `not` or power.
  static constexpr std::uint32_t COST_BRACKET = 40, COST_BLOCK = 8, COST_LIGHT = 2;
  // Stack kept in reserve below the deepest parser frame.
  static constexpr std::size_t STACK_RESERVE = std::size_t{256} << 10;

  // Tokenizes `text` (which must outlive the parser); never fails: a tokenizer error
  // is kept in `lexer_error_` and the token array then ends at the error.
  static Parser tokenized(std::string_view text, Grammar grammar, bool keep_tokens = false);
  Parser(Parser&&) = default;

  // Runs the passes and chooses the reported error.
  std::expected<ModulePtr, ParseError> parse_module();

  const TokenArrays& tokens() const { return toks_; }
  std::vector<Span> take_comments() { return std::move(toks_.comments); }
  std::vector<lexer::TokenSpan> take_all_tokens() { return std::move(toks_.all); }

 private:
  Parser(std::string_view text, Grammar grammar);

  // ------------------------------------------------------------------ token access
  void touch(std::size_t i) {
    if (i > furthest_) furthest_ = i;
  }
  std::size_t index_ahead(std::size_t n) const { return pos_ + n < last_ ? pos_ + n : last_; }
  lexer::Kind kind() {
    touch(pos_);
    return toks_.kind(pos_);
  }
  Code code() {
    touch(pos_);
    return toks_.code(pos_);
  }
  // The token `n` places after the current one (capped at EndMarker).
  lexer::Kind kind_ahead(std::size_t n) {
    std::size_t i = index_ahead(n);
    touch(i);
    return toks_.kind(i);
  }
  Code code_ahead(std::size_t n) {
    std::size_t i = index_ahead(n);
    touch(i);
    return toks_.code(i);
  }
  bool at(Code c) { return code() == c; }
  bool at_kind(lexer::Kind k) { return kind() == k; }
  // Steps over the current token; never past EndMarker.
  void bump() {
    if (pos_ < last_) ++pos_;
  }
  bool eat(Code c) {
    if (code() != c) return false;
    bump();
    return true;
  }
  // A Name token that is not a hard keyword (soft keywords are identifiers).
  bool is_name_at(std::size_t i) {
    touch(i);
    return toks_.kind(i) == lexer::Kind::Name && !is_hard_keyword(toks_.code(i));
  }
  bool at_name() { return is_name_at(pos_); }
  bool name_ahead(std::size_t n) { return is_name_at(index_ahead(n)); }
  bool at_string_start() {
    lexer::Kind k = kind();
    return k == lexer::Kind::String || k == lexer::Kind::FStringStart ||
           k == lexer::Kind::TStringStart;
  }
  // The owned text of token i if it has one, else its source slice.
  std::string_view text_at(std::size_t i) const;
  // Consumes `c` or fails with "invalid syntax" at the current token.
  bool expect_op(Code c);
  // Consumes an identifier (NFKC-normalised) or fails with "invalid syntax".
  std::optional<SmallStr> expect_name();
  // The identifier of the Name token i, NFKC-normalised.
  SmallStr name_text(std::size_t i);
  // Whether token i can begin an expression (after a comma, after `yield`).
  bool can_start_expression(std::size_t i);

  // ------------------------------------------------------------------ errors
  Failure error(std::string message);                        // at the current token
  Failure error_at_token(std::size_t i, std::string message);
  Failure specific(std::string message, std::uint32_t line, std::uint32_t column);
  Failure syntax_error() { return error("invalid syntax"); }
  // The specific message in the diagnostic pass, "invalid syntax" at the current
  // token in the fast pass.
  Failure demote(std::string message, std::uint32_t line, std::uint32_t column);
  Failure demote_at_token(std::size_t i, std::string message);
  // Whether token i is an indentation decrease before the end of the text.
  bool inner_dedent(std::size_t i) const;
  // Whether CPython gives token i no column: an inner indentation decrease, or the
  // end marker (errors placed at it by location then have offset 0).
  bool columnless(std::size_t i) const;
  // Whether the tokenizer stopped inside an f-/t-string.
  bool lexer_error_in_fstring() const;
  // The innermost bracket still open where the tokens end, if any.
  std::optional<std::size_t> innermost_open_bracket() const;
  Failure decline();  // nesting too deep
  bool failed() const { return error_.has_value(); }
  bool declined() const { return error_ && error_->too_deep; }
  // Returns to token `saved` after a speculative parse that missed.
  void backtrack(std::size_t saved) {
    pos_ = saved;
    error_.reset();
  }

  // ------------------------------------------------------------------ locations
  // From the start of token `start` to the end of the last consumed token (or of
  // `start` itself when nothing was consumed since).
  Loc span(std::size_t start) const {
    const Loc& a = toks_.loc(start);
    const Loc& b = toks_.loc(pos_ > start ? pos_ - 1 : start);
    return {a.line, a.col, b.end_line, b.end_col};
  }
  // From the start of expression `first` to the end of the last consumed token.
  Loc span_from(const Loc& first) const;
  // The end of the last consumed token that is not Newline, Indent or Dedent.
  std::pair<std::uint32_t, std::uint32_t> last_content_end() const;
  Loc stmt_span(std::size_t start) const;

  // ------------------------------------------------------------------ building
  template <class T, class... A>
  T* node(Loc loc, A&&... fields) {
    return new_node<T>(module_->arena, loc, std::forward<A>(fields)...);
  }
  template <class T, class K, class... A>
  T* node_of(K kind, Loc loc, A&&... fields) {
    return new_node_of<T>(module_->arena, kind, loc, std::forward<A>(fields)...);
  }
  template <class T, class... A>
  T* make(A&&... fields) {
    return module_->arena.make<T>(std::forward<A>(fields)...);
  }
  Arena& arena() { return module_->arena; }
  template <class T>
  Array<T> finish(const Collect<T>& c) {
    return c.finish(arena());
  }
  Array<SmallStr> finish_names(const Collect<SmallStr>& c);

  // ------------------------------------------------------------------ nesting
  class Nest {
   public:
    Nest(Parser& p, std::uint32_t cost) : p_(p), cost_(cost) {
      if (++p_.nesting_ > p_.max_nesting_seen_) p_.max_nesting_seen_ = p_.nesting_;
      p_.rule_calls_ += cost;
    }
    ~Nest() {
      --p_.nesting_;
      p_.rule_calls_ -= cost_;
    }
    // True (after recording the decline) when this level is one too many.
    bool too_deep() {
      if (p_.nesting_ > MAX_NESTING || stack_low()) return p_.decline(), true;
      if (p_.rule_calls_ <= CPYTHON_RULE_CALLS) return false;
      p_.too_complex_ = true;
      return p_.decline(), true;
    }

   private:
    bool stack_low() const { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < p_.stack_mark_; }
    Parser& p_;
    std::uint32_t cost_;
  };
  void add_links(std::size_t n) { links_ += n; }
  // Declines when the statement just parsed (`body[from..]`) builds a tree taller
  // than the grammar's height limit.
  bool check_height(const Collect<Stmt*>& body, std::size_t from);

  // ------------------------------------------------------------------ statements
  bool module(Collect<Stmt*>& body);
  bool statement(Collect<Stmt*>& out);
  bool simple_statements(Collect<Stmt*>& out);
  Stmt* simple_statement();
  // `description` names the statement in "expected an indented block after ..."
  // (null: the message without it).
  bool block(Array<Stmt*>& body, const char* description, std::size_t keyword);
  bool else_block(Array<Stmt*>& body);
  bool expect_colon(bool hard);
  Stmt* decorated();
  Stmt* if_statement(bool elif);
  Stmt* while_statement();
  Stmt* for_statement(std::size_t start, bool is_async);
  Stmt* with_statement(std::size_t start, bool is_async);
  bool with_item(Collect<WithItem*>& items, bool parenthesized);
  Stmt* try_statement();
  ExceptHandler* except_handler(bool& star);
  Expr* except_types(bool star);
  Stmt* function_def(std::size_t start, bool is_async, Array<Expr*> decorators);
  Stmt* class_def(Array<Expr*> decorators);
  Arguments* parameters(Code closer, bool lambda);
  Arg* parameter(bool lambda, bool star_annotation);
  bool optional_type_params(Array<TypeParam*>& out);
  TypeParam* type_param();
  Stmt* expression_statement();
  Stmt* assignment(std::size_t start, Expr* first);
  Stmt* annotated_assignment(std::size_t start, Expr* target);
  Stmt* aug_assignment(std::size_t start, Expr* target);
  Expr* assignment_value();
  Stmt* return_statement();
  Stmt* raise_statement();
  Stmt* assert_statement();
  Stmt* del_statement();
  Stmt* global_statement(bool nonlocal);
  Stmt* import_statement();
  Stmt* from_statement();
  Alias* import_alias(bool dotted);
  std::optional<SmallStr> dotted_name();
  Stmt* type_alias();
  bool at_type_alias();

  // ------------------------------------------------------------------ expressions
  Expr* star_expressions();
  Expr* star_expression();
  Expr* star_named_expression();
  Expr* named_expression_arg();
  Expr* expression();
  Expr* disjunction();
  Expr* conjunction();
  Expr* not_expression();
  Expr* comparison();
  // Consumes a comparison operator (two tokens for `not in`, `is not`).
  bool comparison_operator(CmpOperator& op);
  Expr* binary(int min_precedence);
  Expr* factor();
  Expr* unary_expression();
  Expr* await_expression();
  Expr* primary(std::size_t start, Expr* atom);
  Expr* atom();
  Expr* number_atom();
  Expr* paren_atom();
  Expr* list_atom();
  Expr* brace_atom();
  Expr* set_display(std::size_t start, Expr* first);
  Expr* dict_display(std::size_t start, Expr* first_key);
  Expr* lambda_expression();
  Expr* yield_expression();
  Expr* call(std::size_t start, Expr* func);
  // The arguments of a call or class after `(` (not the `)`); `open` is the `(`. A
  // lone generator argument is accepted only when `allow_generator`.
  bool call_arguments(Collect<Expr*>& args, Collect<Keyword*>& keywords, std::size_t open,
                      bool allow_generator);
  Expr* slices();
  Expr* slice();
  // An optional slice bound: absent before `:`, `,` or `]`.
  bool slice_bound(Expr*& out);
  bool at_comprehension();
  // The comprehension clauses after `elt` and the closer: a ListComp, SetComp or
  // GeneratorExp from token `start`.
  Expr* comprehension_of(ExprKind kind, std::size_t start, Expr* elt, Code closer);
  bool comprehensions(Array<Comprehension*>& out);
  // True when the expression starting at token `start` is an unparenthesised `x := y`.
  bool is_bare_walrus(std::size_t start) const;

  // ------------------------------------------------------------------ targets
  bool set_context(Expr* e, ExprContext ctx);
  Expr* star_targets();
  Expr* star_target();
  Expr* target_atom();

  // ------------------------------------------------------------------ match
  // Returns the statement, or nullptr with `not_match` set (position restored), or
  // nullptr with an error.
  Stmt* try_match_statement(bool& not_match);
  // The patterns of one case: a pattern, or an open sequence `a, *b`.
  Pattern* case_patterns();
  Pattern* pattern();
  Pattern* maybe_star_pattern();
  Pattern* closed_pattern();
  Pattern* class_pattern(std::size_t start, Expr* cls);
  Pattern* mapping_pattern();
  // `(...)` (a group or a sequence) or `[...]`.
  Pattern* sequence_pattern(Code closer);
  Pattern* value_pattern_from_expression(std::size_t start, Expr* value);
  // A capture name: absent for `_` when `wildcard_allowed`; nullopt on failure.
  std::optional<OptName> capture_target(bool wildcard_allowed);
  Expr* signed_number();
  Expr* signed_sum();
  Expr* name_or_attribute();

  // ------------------------------------------------------------------ strings
  // An element of a string being assembled: a finished expression, or literal code
  // points [begin, end) of `text_buf_` with the location of the token they came from.
  struct Part {
    Expr* expr;
    std::uint32_t begin;
    std::uint32_t end;
    Loc loc;
    bool u;  // from a u-prefixed literal
  };
  // The run of adjacent string tokens at the current token, as one expression.
  Expr* strings();
  // Middles and replacement fields up to (not including) the end token, or the `}`
  // that closes the enclosing field when `in_format` (a format specifier's body).
  bool string_body(bool raw, bool in_format, bool is_t);
  // A `{...}` field of an f-/t-string body (`in_spec`: nested in a format spec).
  bool replacement_field(bool raw, bool is_t, bool in_spec);
  std::size_t add_literal(std::u32string_view text, const Loc& loc, bool u);
  // The values of a JoinedStr/TemplateStr or format spec from parts_[from..]: adjacent
  // literals joined and empty ones dropped, or, when `each`, every literal its own
  // constant (3.12 format specs).
  Array<Expr*> merge_parts(std::size_t from, bool each);
  static bool closes_named_escape(std::string_view text);
  // The end token of the f-/t-string that token i stands in (the end marker when the
  // text ends first).
  std::size_t string_end_from(std::size_t i) const;
  Loc format_spec_loc(std::size_t colon) const;

  // ------------------------------------------------------------------ diagnostics
  // CPython's specific messages for programs the grammar refuses (diagnose_*.cpp).
  // The checks run in the diagnostic pass only. Each reads ahead from the current
  // token and either raises its error (returns false, error recorded) or returns true
  // with the position and the error left as they were.

  // Whether the recorded error ends the parse wherever it was raised (a specific
  // message, or a decline), unlike a plain "invalid syntax" miss that a caller may
  // back out of.
  bool raised() const;
  // After a look-ahead: back to token `saved` and true, or false when the look-ahead
  // raised an error (which stays recorded).
  bool rewind(std::size_t saved);
  // Runs `read` leniently: an operator or trailer whose operand does not read ends
  // the expression before it (instead of failing the whole), so that what is read is
  // the longest expression that reads from here, as the grammar sees it.
  template <class F>
  auto leniently(F&& read) {
    bool was = lenient_;
    lenient_ = true;
    auto result = read();
    lenient_ = was;
    return result;
  }
  // Runs `read` with the diagnostic pass switched off (nested checks stay silent).
  template <class F>
  auto quietly(F&& read) {
    bool was = diagnose_;
    diagnose_ = false;
    auto result = read();
    diagnose_ = was;
    return result;
  }
  // At the start of every expression: a missing comma, Python 2's print and exec
  // statements, and (3.14) statements used as a conditional expression's branches.
  bool check_expression();
  bool check_missing_comma();
  bool check_legacy_call();
  // Whether CPython takes this name for a soft keyword where it looks for one.
  bool soft_keyword_like(std::string_view name) const;
  bool check_statement_in_conditional();
  // A string, an expression and a string (3.14): a quote that ended the string early.
  bool check_string_gap();
  // At an arithmetic operator or a sign followed by `not` (3.13 on).
  bool check_not_after_operator(bool binary_operator);
  // `lambda ...:` at the start of an f-/t-string field, its `:` read as the start of
  // a format spec.
  bool check_lambda_in_fstring();
  // The letter (f or t) of the f-/t-string that token i stands in.
  char string_letter_at(std::size_t i) const;
  // After the `{` of a replacement field: something that reads as an expression.
  bool check_field_expression(bool is_t);
  // After the `else` of a conditional expression whose last branch did not read
  // (3.14): nothing there reads as an expression. The error stays as it was
  // unless this one replaces it.
  void check_else_branch(std::size_t after_else);
  // Where a named expression may stand: `:=` or `=` after something that cannot be
  // assigned.
  bool check_named_expression(bool statement_level);
  // Whether the missing-comma check read a disjunction at token i without diagnostics.
  // CPython remembers each rule's result at each token, so any later read of a
  // disjunction there reuses that read and stays as silent.
  bool read_quietly_at(std::size_t i) const;
  void mark_quiet_read(std::size_t i);
  // QuietRead marks a token where the missing-comma check read an expression quietly.
  enum class Check : std::uint8_t {
    MissingComma = 1,
    NamedExpression = 2,
    CallArguments = 4,
    QuietRead = 8,
    StringGap = 16
  };
  // Whether `check` is yet to run at the current token (and marks it as run).
  bool first_check(Check check);
  // Backs out of a read that missed (unless it raised): back to `start`, false.
  bool miss(std::size_t start) {
    rewind(start);
    return false;
  }

  // Parameter lists, read by shape (diagnose_parameters.cpp): `closer` ends the list
  // (`)`, or `:` for a lambda, whose parameters take no annotations).
  struct ParamScan {
    Code closer;
    bool lambda;
    bool star_annotation = false;  // `*args: *Ts`: the annotation may be starred
  };
  enum class DefaultForm { None, Required, Optional };
  bool param_shape(const ParamScan& s);
  bool default_shape();
  bool param_form(const ParamScan& s, DefaultForm form);
  std::size_t param_forms(const ParamScan& s, DefaultForm form);
  bool slash_form(const ParamScan& s);
  bool slash_group(const ParamScan& s, bool defaults);
  // At the start of a parameter list, at a `*` and at a `**` in it.
  bool check_parameters(Code closer, bool lambda);
  bool check_star_parameter(Code closer, bool lambda);
  bool check_double_star_parameter(Code closer, bool lambda);
  // At the `:` after a `*name` or `**name` type parameter.
  bool check_type_param_bound(TypeParamKind kind);

  // Call arguments and starred elements (diagnose_calls.cpp).
  // Whether an operand (or, for `expression_prefix`, an expression) starts here and
  // its first atom reads: what the grammar can match here, even if what follows the
  // atom does not read. The position is kept.
  bool operand_prefix();
  bool expression_prefix();
  // At a `*` where a starred element may stand.
  bool check_star_element();
  // At a `*`: `*x = y`, an unpacking assigned to.
  bool check_star_assignment();
  struct ArgShape {
    std::size_t positional = 0;     // positional arguments and `*` unpackings
    std::size_t keywords = 0;       // keyword arguments and `**` unpackings
    bool double_starred = false;    // a `**` among them
    Expr* last_positional = nullptr;
  };
  bool starred_argument(ArgShape& shape);
  bool positional_argument(ArgShape& shape);
  bool check_keyword_argument();
  bool keyword_argument(bool double_starred, ArgShape& shape);
  bool keyword_arguments(ArgShape& shape);
  // Positional arguments separated by commas, as many as read (counted in `n`); false
  // only when an error was raised.
  bool positional_arguments(ArgShape& shape, std::size_t& n);
  bool arguments_shape(ArgShape& shape);
  bool comprehension_clauses_read();
  // After the `(` of a call (`call`) or of a class's bases.
  bool check_call_arguments(bool call);

  // Targets (diagnose_targets.cpp).
  enum class TargetUse { Assign, For, Delete };
  // The first part of `e` that cannot be a target of that use, or null.
  static const Expr* invalid_target(const Expr* e, TargetUse use);
  // "cannot assign to ..." / "cannot delete ..." at that part, or "invalid syntax" at
  // the furthest token when there is none.
  Failure invalid_target_error(const Expr* e, TargetUse use);
  // Targets and `=` (a refused target reads as a miss); the position moves past them.
  bool targets_then_equal();
  // Whether the statement at the current token reads as an assignment, augmented
  // assignment or annotation (position kept only on a raised error).
  bool assignment_reads();
  // At the start of an expression statement.
  bool check_assignment();
  // After targets that did not read (or were not followed by `in` / by `,` `)` `:`,
  // or did not end the `del`), from their first token: CPython's wording.
  bool check_for_targets(std::size_t start, bool clause);
  bool check_with_target(std::size_t start);
  // After `with` items that did not read: items that do read, targets included, up to
  // the end of the line mean a missing `:`. Raises that, or leaves the error as it was.
  void check_with_colon(std::size_t keyword);
  bool check_del_targets(std::size_t start);

  // Displays and comprehensions (diagnose_displays.cpp), at the `for` after the
  // element(s), or after a dictionary value that did not read (the error then
  // stays as it was unless a specific one replaces it; CPython words these two
  // dictionary errors in both passes).
  bool check_unpacking_comprehension(const Expr* element);
  bool check_comprehension_target(const Expr* first);
  bool check_dict_unpacking_comprehension(std::size_t double_star);
  void check_dict_value(std::size_t colon);

  // Statements (diagnose_statements.cpp): at `import`, after the `import` of a `from`
  // statement, after the `as` of an import alias, after `except*`, at the `,` after
  // the first exception type, after the `as` of an except clause, at an `except` that
  // does not fit the handlers before it, and after an `else` block.
  bool check_import();
  bool check_import_names();
  bool check_import_target();
  bool check_except_star_types();
  bool check_except_types(const Expr* first);
  bool check_except_target(bool star);
  bool check_mixed_handlers(bool star_block);
  bool check_elif_after_else();

  // Patterns (diagnose_patterns.cpp): after `as`, and at a positional pattern that
  // follows keyword patterns.
  bool check_as_pattern_target();
  bool check_class_pattern_order();

  // ------------------------------------------------------------------ state
  TokenArrays toks_;
  std::optional<lexer::LexError> lexer_error_;
  std::string_view source_;
  std::size_t last_ = 0;  // index of the EndMarker
  std::size_t pos_ = 0;
  std::size_t furthest_ = 0;
  bool diagnose_ = false;
  bool lenient_ = false;  // see `leniently`
  bool marking_quiet_ = false;  // see `check_string_gap`
  bool barry_ = false;    // `<>` is the inequality (3.14, after the future import)
  std::size_t legacy_budget_ = 0;  // tokens the legacy-statement reads may still cover
  Grammar grammar_;
  std::optional<ParseError> error_;
  std::unique_ptr<Module> module_;
  std::uint32_t nesting_ = 0;
  std::uintptr_t stack_mark_ = 0;  // frames below this address leave too little stack
  std::uint32_t max_nesting_seen_ = 0;
  std::uint32_t rule_calls_ = 0;  // CPython's open rule calls, estimated from above
  // The next expression() is a lambda body or an `else` branch, which CPython's
  // parser enters cheaply.
  bool light_expression_ = false;
  bool too_complex_ = false;  // the decline came from the estimate of CPython's stack
  std::size_t links_ = 0;
  bool oversized_ = false;  // longer than 32-bit offsets reach: declined unread
  // The offset of the source's first non-ASCII byte (its size when there is none):
  // names that end before it need no normalisation.
  std::size_t first_non_ascii_ = 0;
  // Per token index, the checks of the diagnostic pass that have run there (a
  // `Check` bit each): a check that passed at a token passes there again, and the
  // look-aheads of nested checks would otherwise repeat it at every level.
  std::vector<std::uint8_t> checked_;

  // Scratch stacks for lists under construction.
  std::vector<Stmt*> stmts_;
  std::vector<Expr*> exprs_;
  std::vector<Expr*> values_;  // dict values, beside their keys on exprs_
  std::vector<Keyword*> keywords_;
  std::vector<Arg*> args_;
  std::vector<Alias*> aliases_;
  std::vector<Comprehension*> comprehensions_;
  std::vector<ExceptHandler*> handlers_;
  std::vector<WithItem*> with_items_;
  std::vector<MatchCase*> cases_;
  std::vector<TypeParam*> type_params_;
  std::vector<Pattern*> patterns_;
  std::vector<CmpOperator> cmp_ops_;
  std::vector<SmallStr> names_;
  std::vector<Part> parts_;
  std::u32string text_buf_;
  // The first bad escape in the literal text of the f-/t-string being read.
  std::optional<std::string> bad_escape_;
  // (string token, furthest token read after it) for each string the 3.14 check for a
  // string that ended early read past.
  std::vector<std::pair<std::size_t, std::size_t>> gap_reads_;
  // Where a bad escape of the string at token i is reported: the furthest token read
  // past it by that check, if any, else the string itself.
  std::size_t escape_error_token(std::size_t i) const;
};

}  // namespace tw::parser
