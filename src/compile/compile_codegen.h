#pragma once
// The code-generator walk of the compile check: the refusals CPython raises while it
// turns the tree into code (return/yield/await outside their functions, break and
// continue outside loops, misused starred expressions, __debug__ as a target, repeated
// keywords, match-pattern errors, misplaced future imports, too deeply nested blocks).
// Internal to the compile check; statements in compile_codegen.cpp, expressions in
// compile_expr.cpp, match patterns in compile_patterns.cpp.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/compile_error.h"
#include "compile/names.h"
#include "support/grammar.h"
#include "tree/ast.h"

namespace tw::compile {

class Codegen {
 public:
  Codegen(std::uint32_t future_line, bool future_annotations, Grammar grammar);

  bool statements(const Array<Stmt*>& body);

  std::optional<CompileError> error;

  // Where an expression stands; it matters only for starred expressions. `Annotation`
  // is where a lone starred expression is unpacked: the annotation of `*args` and the
  // default of a TypeVarTuple.
  enum class Position : std::uint8_t { Plain, Target, Argument, Element, Annotation };

 private:
  // One frame per code object CPython would create.
  enum class FrameKind : std::uint8_t { Function, AsyncFunction, Module, Class, Lambda, GeneratorExpression };

  // The blocks CPython's compiler keeps open while it compiles a statement: loops,
  // try bodies and handlers, finally blocks, with items. They decide where break and
  // continue go, forbid leaving an except* handler, and are limited in number.
  enum class Block : std::uint8_t {
    Generator,  // the implicit block of a generator's or coroutine's body
    Loop,
    TryExcept,
    ExceptionHandler,
    ExceptStarHandler,
    HandlerCleanup,
    FinallyTry,
    FinallyEnd,
    With,
    AsyncComprehension,
  };
  struct OpenBlock {
    Block kind;
    const Try* statement;  // FinallyTry: the try whose finally body runs on the way out
  };

  struct Frame {
    FrameKind kind;
    bool has_yield;  // async functions: the body yields (an async generator)
    std::vector<OpenBlock> blocks;
    // A plain function's body, not yet scanned for whether it suspends (yields or
    // awaits) and so runs inside the implicit generator block. Only the block limit
    // depends on that block, and only a body nested that deep pays for the scan.
    const Array<Stmt*>* unscanned = nullptr;
  };

  // More blocks than this in one frame: "too many statically nested blocks".
  static constexpr std::size_t MAX_BLOCKS = 21;

  Frame& top() { return frames_.back(); }
  bool fail(std::string message, const Loc& loc);
  bool fail_at(std::string message, std::uint32_t line, std::uint32_t column);
  bool push(Block kind, const Loc& loc, const Try* statement = nullptr);
  void pop() { top().blocks.pop_back(); }
  bool in_frame(FrameKind kind, bool generator, bool has_yield, const Array<Stmt*>& body);
  // A plain function's frame: whether it suspends is found only when needed.
  bool in_plain_function_frame(const Array<Stmt*>& body);
  // Settles whether a plain function's frame has the implicit generator block.
  void scan_frame(Frame& f);
  bool forbidden(std::string_view name, ExprContext ctx, const Loc& loc);

  // Statements.
  bool statement(const Stmt& s);
  bool function_def(const FunctionDef& n);
  bool class_def(const ClassDef& n);
  bool type_alias(const TypeAlias& n);
  bool type_params(const Array<TypeParam*>& params);
  bool ann_assign(const AnnAssign& n);
  bool return_stmt(const Return& n);
  bool leave(const Loc& at, bool to_loop, bool& found_loop);
  bool for_stmt(const For& n);
  bool while_stmt(const While& n);
  bool with_stmt(const With& n);
  bool try_stmt(const Try& n);
  bool import_from(const ImportFrom& n);
  bool aliases(const Stmt& s, const Array<Alias*>& names);
  bool arguments(const Arguments& a);

  // Expressions.
  bool expr(const Expr& e, Position position = Position::Plain);
  bool exprs(const Array<Expr*>& list, Position position = Position::Plain);
  bool opt(const Expr* e, Position position = Position::Plain) { return !e || expr(*e, position); }
  bool keywords(const Array<Keyword*>& list);
  bool validate_keywords(const Array<Keyword*>& list);
  bool call(const Call& n);
  bool sequence(const Expr& e, const Array<Expr*>& elts, ExprContext ctx);
  bool lambda(const Lambda& n);
  bool comprehension(const Expr& e, const Array<Comprehension*>& generators, const Expr* elt, const Expr* value);

  // Match statements.
  bool match(const Match& n);
  bool pattern(const Pattern& p, bool allow_irrefutable, std::vector<SmallStr>& captured);
  bool store_name(const SmallStr& name, const Loc& loc, std::vector<SmallStr>& captured);
  bool match_mapping(const MatchMapping& n, std::vector<SmallStr>& captured);
  bool match_class(const MatchClass& n, std::vector<SmallStr>& captured);
  bool match_or(const MatchOr& n, bool allow_irrefutable, std::vector<SmallStr>& captured);

  std::vector<Frame> frames_;
  std::uint32_t future_line_;
  bool future_annotations_;  // annotations are never evaluated, so never compiled
  Grammar g_;
  // Statements of finally bodies checked again: CPython compiles a finally body once
  // per way out of its try. Bounded so that a pathological file stays cheap.
  std::size_t recheck_budget_ = 100000;
};

// True when a comprehension runs asynchronously: an `async for`, or an await in any part
// but the first iterable.
bool comprehension_is_async(const Expr& e);
// True when an await occurs in the expression, outside lambdas and generator expressions
// (a nested list, set or dict comprehension counts when it is itself asynchronous).
bool contains_await(const Expr& e);
// Whether the statements yield, and whether they await or run an asynchronous
// comprehension, outside nested functions, classes, lambdas and generator expressions
// (`awaits` may be left false once a yield is found).
struct BodyScan {
  bool yields;
  bool awaits;
};
BodyScan scan_body(const Array<Stmt*>& body);

}  // namespace tw::compile
