#pragma once
// The syntax tree: CPython's node set for the 3.14 grammar (the 3.12 and 3.13 parsers
// simply never build the newer nodes), with CPython's variant order and field order.
//
// Shape (final; the parser, the compile checks and every pass code against it):
//   - `Stmt`, `Expr` and `Pattern` are small headers (a one-byte kind and a `Loc`); each
//     variant is an aggregate struct deriving from its header, allocated in the file's
//     `Arena` (see arena.h). Dispatch is a `switch` on `kind`, then `as<T>()` (checked
//     downcast) or `dyn<T>()` (null when the kind differs).
//   - A child is a pointer (null for an absent optional child); a list is an `Array` of
//     pointers (`Array<Expr*>`, `Array<Arg*>`, ...), or of `SmallStr`/operators where
//     CPython lists identifiers or operators. A missing element inside a list (a `**`
//     entry's key in `Dict.keys`, a missing keyword default) is a null pointer.
//   - Variants that CPython gives identical fields share one struct: `FunctionDef`
//     (FunctionDef, AsyncFunctionDef), `For` (For, AsyncFor), `With` (With, AsyncWith),
//     `Try` (Try, TryStar), `SeqComp` (ListComp, SetComp, GeneratorExp).
//   - Two structs are renamed because their CPython names are taken by the headers and
//     the value type: `ExprStmt` is the `Expr` statement, `ConstantExpr` the `Constant`
//     expression. Kind enumerators and dumps keep CPython's names.
//   - Identifiers are `SmallStr`; optional identifiers `std::optional<SmallStr>`; optional
//     texts (`type_comment`, a constant's `kind`) `OptText`. The `kind` field of the
//     `Constant` expression is `kind_text` here (`kind` is the header's variant tag).
// Build nodes with `new_node<T>(arena, loc, fields...)` (fields in declaration order) or,
// for a struct shared by several kinds, `new_node_of<T>(arena, kind, loc, fields...)`.
// The tree is immutable once parsed; passes keep extra data in side tables.
#include <cstdint>
#include <optional>
#include <utility>

#include "support/fault.h"
#include "tree/arena.h"
#include "tree/loc.h"
#include "tree/node.h"
#include "tree/small_str.h"

namespace tw::tree {

// ---------------------------------------------------------------------------- kinds

enum class StmtKind : std::uint8_t {
  FunctionDef, AsyncFunctionDef, ClassDef, Return, Delete, Assign, TypeAlias, AugAssign,
  AnnAssign, For, AsyncFor, While, If, With, AsyncWith, Match, Raise, Try, TryStar, Assert,
  Import, ImportFrom, Global, Nonlocal, Expr, Pass, Break, Continue,
};

enum class ExprKind : std::uint8_t {
  BoolOp, NamedExpr, BinOp, UnaryOp, Lambda, IfExp, Dict, Set, ListComp, SetComp, DictComp,
  GeneratorExp, Await, Yield, YieldFrom, Compare, Call, FormattedValue, Interpolation,
  JoinedStr, TemplateStr, Constant, Attribute, Subscript, Starred, Name, List, Tuple, Slice,
};

enum class PatternKind : std::uint8_t {
  MatchValue, MatchSingleton, MatchSequence, MatchMapping, MatchClass, MatchStar, MatchAs, MatchOr,
};

enum class Operator : std::uint8_t {
  Add, Sub, Mult, MatMult, Div, Mod, Pow, LShift, RShift, BitOr, BitXor, BitAnd, FloorDiv,
};
enum class CmpOperator : std::uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };
enum class BoolOperator : std::uint8_t { And, Or };
enum class UnaryOperator : std::uint8_t { Invert, Not, UAdd, USub };
enum class ExprContext : std::uint8_t { Load, Store, Del };
enum class TypeParamKind : std::uint8_t { TypeVar, ParamSpec, TypeVarTuple };

// CPython's names of the variants ("FunctionDef", "Add", "NotEq", "Load", ...).
const char* kind_name(StmtKind k);
const char* kind_name(ExprKind k);
const char* kind_name(PatternKind k);
const char* kind_name(Operator k);
const char* kind_name(CmpOperator k);
const char* kind_name(BoolOperator k);
const char* kind_name(UnaryOperator k);
const char* kind_name(ExprContext k);
const char* kind_name(TypeParamKind k);

// ---------------------------------------------------------------------------- headers

namespace detail {
// Downcasts shared by the three headers. T::accepts(kind) says whether T is the struct
// of that kind.
template <class T, class H>
const T& as(const H& h) {
  check(T::accepts(h.kind), "tree node of another kind");
  return static_cast<const T&>(h);
}
template <class T, class H>
T& as(H& h) {
  check(T::accepts(h.kind), "tree node of another kind");
  return static_cast<T&>(h);
}
}  // namespace detail

#define TW_NODE_HEADER(Kind)                                                  \
  Kind kind;                                                                          \
  Loc loc;                                                                            \
  template <class T> bool is() const { return T::accepts(kind); }                     \
  template <class T> const T& as() const { return detail::as<T>(*this); }             \
  template <class T> T& as() { return detail::as<T>(*this); }                         \
  template <class T> const T* dyn() const { return is<T>() ? static_cast<const T*>(this) : nullptr; } \
  template <class T> T* dyn() { return is<T>() ? static_cast<T*>(this) : nullptr; }

struct Stmt {
  TW_NODE_HEADER(StmtKind)
};
struct Expr {
  TW_NODE_HEADER(ExprKind)
};
struct Pattern {
  TW_NODE_HEADER(PatternKind)
};
#undef TW_NODE_HEADER

// A variant struct of one kind.
#define TW_KIND(Header, Variant)                                                      \
  using Base = Header;                                                                \
  static constexpr Header##Kind KIND = Header##Kind::Variant;                         \
  static constexpr bool accepts(Header##Kind k) { return k == KIND; }
// A variant struct shared by several kinds (the first is the default for new_node).
#define TW_KINDS(Header, First, ...)                                                  \
  using Base = Header;                                                                \
  static constexpr Header##Kind KIND = Header##Kind::First;                           \
  static constexpr bool accepts(Header##Kind k) {                                     \
    for (Header##Kind x : {Header##Kind::First, __VA_ARGS__})                         \
      if (k == x) return true;                                                        \
    return false;                                                                     \
  }

struct Arguments;
struct Arg;
struct Keyword;
struct Alias;
struct Comprehension;
struct ExceptHandler;
struct WithItem;
struct MatchCase;
struct TypeParam;

using OptName = std::optional<SmallStr>;  // an optional identifier

// ---------------------------------------------------------------------------- statements

struct FunctionDef : Stmt {  // FunctionDef, AsyncFunctionDef
  TW_KINDS(Stmt, FunctionDef, StmtKind::AsyncFunctionDef)
  SmallStr name;
  Arguments* args;
  Array<Stmt*> body;
  Array<Expr*> decorator_list;
  Expr* returns;  // optional
  OptText type_comment;
  Array<TypeParam*> type_params;
};
struct ClassDef : Stmt {
  TW_KIND(Stmt, ClassDef)
  SmallStr name;
  Array<Expr*> bases;
  Array<Keyword*> keywords;
  Array<Stmt*> body;
  Array<Expr*> decorator_list;
  Array<TypeParam*> type_params;
};
struct Return : Stmt {
  TW_KIND(Stmt, Return)
  Expr* value;  // optional
};
struct Delete : Stmt {
  TW_KIND(Stmt, Delete)
  Array<Expr*> targets;
};
struct Assign : Stmt {
  TW_KIND(Stmt, Assign)
  Array<Expr*> targets;
  Expr* value;
  OptText type_comment;
};
struct TypeAlias : Stmt {
  TW_KIND(Stmt, TypeAlias)
  Expr* name;
  Array<TypeParam*> type_params;
  Expr* value;
};
struct AugAssign : Stmt {
  TW_KIND(Stmt, AugAssign)
  Expr* target;
  Operator op;
  Expr* value;
};
struct AnnAssign : Stmt {
  TW_KIND(Stmt, AnnAssign)
  Expr* target;
  Expr* annotation;
  Expr* value;  // optional
  std::int64_t simple;
};
struct For : Stmt {  // For, AsyncFor
  TW_KINDS(Stmt, For, StmtKind::AsyncFor)
  Expr* target;
  Expr* iter;
  Array<Stmt*> body;
  Array<Stmt*> orelse;
  OptText type_comment;
};
struct While : Stmt {
  TW_KIND(Stmt, While)
  Expr* test;
  Array<Stmt*> body;
  Array<Stmt*> orelse;
};
struct If : Stmt {
  TW_KIND(Stmt, If)
  Expr* test;
  Array<Stmt*> body;
  Array<Stmt*> orelse;
};
struct With : Stmt {  // With, AsyncWith
  TW_KINDS(Stmt, With, StmtKind::AsyncWith)
  Array<WithItem*> items;
  Array<Stmt*> body;
  OptText type_comment;
};
struct Match : Stmt {
  TW_KIND(Stmt, Match)
  Expr* subject;
  Array<MatchCase*> cases;
};
struct Raise : Stmt {
  TW_KIND(Stmt, Raise)
  Expr* exc;    // optional
  Expr* cause;  // optional
};
struct Try : Stmt {  // Try, TryStar
  TW_KINDS(Stmt, Try, StmtKind::TryStar)
  Array<Stmt*> body;
  Array<ExceptHandler*> handlers;
  Array<Stmt*> orelse;
  Array<Stmt*> finalbody;
};
struct Assert : Stmt {
  TW_KIND(Stmt, Assert)
  Expr* test;
  Expr* msg;  // optional
};
struct Import : Stmt {
  TW_KIND(Stmt, Import)
  Array<Alias*> names;
};
struct ImportFrom : Stmt {
  TW_KIND(Stmt, ImportFrom)
  OptName module;
  Array<Alias*> names;
  std::int64_t level;
};
struct Global : Stmt {
  TW_KIND(Stmt, Global)
  Array<SmallStr> names;
};
struct Nonlocal : Stmt {
  TW_KIND(Stmt, Nonlocal)
  Array<SmallStr> names;
};
struct ExprStmt : Stmt {  // CPython's `Expr` statement
  TW_KIND(Stmt, Expr)
  Expr* value;
};
struct Pass : Stmt {
  TW_KIND(Stmt, Pass)
};
struct Break : Stmt {
  TW_KIND(Stmt, Break)
};
struct Continue : Stmt {
  TW_KIND(Stmt, Continue)
};

// ---------------------------------------------------------------------------- expressions

struct BoolOp : Expr {
  TW_KIND(Expr, BoolOp)
  BoolOperator op;
  Array<Expr*> values;
};
struct NamedExpr : Expr {
  TW_KIND(Expr, NamedExpr)
  Expr* target;
  Expr* value;
};
struct BinOp : Expr {
  TW_KIND(Expr, BinOp)
  Expr* left;
  Operator op;
  Expr* right;
};
struct UnaryOp : Expr {
  TW_KIND(Expr, UnaryOp)
  UnaryOperator op;
  Expr* operand;
};
struct Lambda : Expr {
  TW_KIND(Expr, Lambda)
  Arguments* args;
  Expr* body;
};
struct IfExp : Expr {
  TW_KIND(Expr, IfExp)
  Expr* test;
  Expr* body;
  Expr* orelse;
};
struct Dict : Expr {
  TW_KIND(Expr, Dict)
  Array<Expr*> keys;  // null for a `**` entry
  Array<Expr*> values;
};
struct Set : Expr {
  TW_KIND(Expr, Set)
  Array<Expr*> elts;
};
struct SeqComp : Expr {  // ListComp, SetComp, GeneratorExp
  TW_KINDS(Expr, ListComp, ExprKind::SetComp, ExprKind::GeneratorExp)
  Expr* elt;
  Array<Comprehension*> generators;
};
struct DictComp : Expr {
  TW_KIND(Expr, DictComp)
  Expr* key;
  Expr* value;
  Array<Comprehension*> generators;
};
struct Await : Expr {
  TW_KIND(Expr, Await)
  Expr* value;
};
struct Yield : Expr {
  TW_KIND(Expr, Yield)
  Expr* value;  // optional
};
struct YieldFrom : Expr {
  TW_KIND(Expr, YieldFrom)
  Expr* value;
};
struct Compare : Expr {
  TW_KIND(Expr, Compare)
  Expr* left;
  Array<CmpOperator> ops;
  Array<Expr*> comparators;
};
struct Call : Expr {
  TW_KIND(Expr, Call)
  Expr* func;
  Array<Expr*> args;
  Array<Keyword*> keywords;
};
struct FormattedValue : Expr {
  TW_KIND(Expr, FormattedValue)
  Expr* value;
  std::int64_t conversion;  // -1, or the character code of 's', 'r' or 'a'
  Expr* format_spec;        // optional JoinedStr
};
struct Interpolation : Expr {
  TW_KIND(Expr, Interpolation)
  Expr* value;
  Constant str;  // the expression's source text
  std::int64_t conversion;
  Expr* format_spec;  // optional
};
struct JoinedStr : Expr {
  TW_KIND(Expr, JoinedStr)
  Array<Expr*> values;
};
struct TemplateStr : Expr {
  TW_KIND(Expr, TemplateStr)
  Array<Expr*> values;
};
struct ConstantExpr : Expr {  // CPython's `Constant` expression
  TW_KIND(Expr, Constant)
  Constant value;
  OptText kind_text;  // CPython's `kind`: "u" for a u-prefixed string, else absent
};
struct Attribute : Expr {
  TW_KIND(Expr, Attribute)
  Expr* value;
  SmallStr attr;
  ExprContext ctx;
};
struct Subscript : Expr {
  TW_KIND(Expr, Subscript)
  Expr* value;
  Expr* slice;
  ExprContext ctx;
};
struct Starred : Expr {
  TW_KIND(Expr, Starred)
  Expr* value;
  ExprContext ctx;
};
struct Name : Expr {
  TW_KIND(Expr, Name)
  SmallStr id;
  ExprContext ctx;
};
struct List : Expr {
  TW_KIND(Expr, List)
  Array<Expr*> elts;
  ExprContext ctx;
};
struct Tuple : Expr {
  TW_KIND(Expr, Tuple)
  Array<Expr*> elts;
  ExprContext ctx;
};
struct Slice : Expr {
  TW_KIND(Expr, Slice)
  Expr* lower;  // optional
  Expr* upper;  // optional
  Expr* step;   // optional
};

// ---------------------------------------------------------------------------- patterns

struct MatchValue : Pattern {
  TW_KIND(Pattern, MatchValue)
  Expr* value;
};
struct MatchSingleton : Pattern {
  TW_KIND(Pattern, MatchSingleton)
  Constant value;  // None, True or False
};
struct MatchSequence : Pattern {
  TW_KIND(Pattern, MatchSequence)
  Array<Pattern*> patterns;
};
struct MatchMapping : Pattern {
  TW_KIND(Pattern, MatchMapping)
  Array<Expr*> keys;
  Array<Pattern*> patterns;
  OptName rest;
};
struct MatchClass : Pattern {
  TW_KIND(Pattern, MatchClass)
  Expr* cls;
  Array<Pattern*> patterns;
  Array<SmallStr> kwd_attrs;
  Array<Pattern*> kwd_patterns;
};
struct MatchStar : Pattern {
  TW_KIND(Pattern, MatchStar)
  OptName name;  // absent for `*_`
};
struct MatchAs : Pattern {
  TW_KIND(Pattern, MatchAs)
  Pattern* pattern;  // optional
  OptName name;        // both absent for the wildcard `_`
};
struct MatchOr : Pattern {
  TW_KIND(Pattern, MatchOr)
  Array<Pattern*> patterns;
};

#undef TW_KIND
#undef TW_KINDS

// ---------------------------------------------------------------------------- other nodes

struct Arguments {
  Array<Arg*> posonlyargs;
  Array<Arg*> args;
  Arg* vararg;  // optional
  Array<Arg*> kwonlyargs;
  Array<Expr*> kw_defaults;  // one per keyword-only parameter, null when it has no default
  Arg* kwarg;                // optional
  Array<Expr*> defaults;     // defaults of the last positional parameters
};
struct Arg {
  SmallStr arg;
  Expr* annotation;  // optional
  OptText type_comment;
  Loc loc;
};
struct Keyword {
  OptName arg;  // absent for `**value`
  Expr* value;
  Loc loc;
};
struct Alias {
  SmallStr name;  // a dotted module path is one name
  OptName asname;
  Loc loc;
};
struct Comprehension {
  Expr* target;
  Expr* iter;
  Array<Expr*> ifs;
  std::int64_t is_async;
};
struct ExceptHandler {
  Expr* type;  // optional
  OptName name;
  Array<Stmt*> body;
  Loc loc;
};
struct WithItem {
  Expr* context_expr;
  Expr* optional_vars;  // optional
};
struct MatchCase {
  Pattern* pattern;
  Expr* guard;  // optional
  Array<Stmt*> body;
};
struct TypeParam {
  TypeParamKind kind;
  SmallStr name;
  Expr* bound;          // optional; only a TypeVar has one
  Expr* default_value;  // optional
  Loc loc;
};

// ---------------------------------------------------------------------------- the root

// A parsed file: the statements and the arena that owns every node. Move-only; share a
// parsed module read-only between the stages of one file through std::shared_ptr.
struct Module {
  Arena arena;
  Array<Stmt*> body;
};

// ---------------------------------------------------------------------------- building

// A statement, expression or pattern of T's (first) kind.
template <class T, class... A>
T* new_node(Arena& arena, Loc loc, A&&... fields) {
  return arena.make<T>(typename T::Base{T::KIND, loc}, std::forward<A>(fields)...);
}
// A node of a struct shared by several kinds (FunctionDef/AsyncFunctionDef, ...).
template <class T, class K, class... A>
T* new_node_of(Arena& arena, K kind, Loc loc, A&&... fields) {
  check(T::accepts(kind), "node struct built with a kind it does not hold");
  return arena.make<T>(typename T::Base{kind, loc}, std::forward<A>(fields)...);
}

}  // namespace tw::tree
