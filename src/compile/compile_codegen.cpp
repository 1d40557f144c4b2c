// The code-generator walk over statements: frames per code object, the blocks open
// inside each frame, and the statement-level refusals.
#include "compile/compile_codegen.h"

#include <utility>

namespace tw::compile {

namespace {
constexpr std::string_view EXCEPT_STAR_EXIT = "'break', 'continue' and 'return' cannot appear in an except* block";
}

Codegen::Codegen(std::uint32_t future_line, bool future_annotations, Grammar grammar)
    : future_line_(future_line), future_annotations_(future_annotations), g_(grammar) {
  frames_.push_back(Frame{FrameKind::Module, false, {}});
}

bool Codegen::fail(std::string message, const Loc& loc) { return fail_at(std::move(message), loc.line, loc.col + 1); }

bool Codegen::fail_at(std::string message, std::uint32_t line, std::uint32_t column) {
  if (!error) error = CompileError{std::move(message), line, column};
  return false;
}

bool Codegen::push(Block kind, const Loc& loc, const Try* statement) {
  Frame& f = top();
  // The limit is in reach: whether the implicit generator block is there matters.
  if (f.blocks.size() + 1 >= MAX_BLOCKS) scan_frame(f);
  if (f.blocks.size() >= MAX_BLOCKS) return fail("too many statically nested blocks", loc);
  f.blocks.push_back(OpenBlock{kind, statement});
  return true;
}

// Checks `body` as the code of a new frame. Generators and coroutines run their body
// inside one implicit block.
bool Codegen::in_frame(FrameKind kind, bool generator, bool has_yield, const Array<Stmt*>& body) {
  frames_.push_back(Frame{kind, has_yield, {}});
  if (generator) top().blocks.push_back(OpenBlock{Block::Generator, nullptr});
  bool ok = statements(body);
  frames_.pop_back();
  return ok;
}

void Codegen::scan_frame(Frame& f) {
  if (!f.unscanned) return;
  BodyScan scan = scan_body(*f.unscanned);
  f.unscanned = nullptr;
  // The implicit block is the frame's first.
  if (scan.yields || scan.awaits) f.blocks.insert(f.blocks.begin(), OpenBlock{Block::Generator, nullptr});
}

bool Codegen::in_plain_function_frame(const Array<Stmt*>& body) {
  frames_.push_back(Frame{FrameKind::Function, false, {}, &body});
  bool ok = statements(body);
  frames_.pop_back();
  return ok;
}

bool Codegen::forbidden(std::string_view name, ExprContext ctx, const Loc& loc) {
  if (name != "__debug__") return true;
  return fail(ctx == ExprContext::Del ? "cannot delete __debug__" : "cannot assign to __debug__", loc);
}

bool Codegen::statements(const Array<Stmt*>& body) {
  for (const Stmt* s : body)
    if (!statement(*s)) return false;
  return true;
}

bool Codegen::statement(const Stmt& s) {
  switch (s.kind) {
    case StmtKind::FunctionDef:
    case StmtKind::AsyncFunctionDef:
      return function_def(s.as<FunctionDef>());
    case StmtKind::ClassDef:
      return class_def(s.as<ClassDef>());
    case StmtKind::Return:
      return return_stmt(s.as<Return>());
    case StmtKind::Delete:
      return exprs(s.as<Delete>().targets, Position::Target);
    case StmtKind::Assign: {
      const auto& n = s.as<Assign>();
      return expr(*n.value) && exprs(n.targets, Position::Target);
    }
    case StmtKind::TypeAlias:
      return type_alias(s.as<TypeAlias>());
    case StmtKind::AugAssign: {
      const auto& n = s.as<AugAssign>();
      // Before 3.14 an augmented attribute target is compiled without its store check.
      if (g_ < Grammar::Py314 && n.target->is<Attribute>()) {
        if (!expr(*n.target->as<Attribute>().value)) return false;
      } else if (!expr(*n.target, Position::Target)) {
        return false;
      }
      return expr(*n.value);
    }
    case StmtKind::AnnAssign:
      return ann_assign(s.as<AnnAssign>());
    case StmtKind::For:
    case StmtKind::AsyncFor:
      return for_stmt(s.as<For>());
    case StmtKind::While:
      return while_stmt(s.as<While>());
    case StmtKind::If: {
      const auto& n = s.as<If>();
      return expr(*n.test) && statements(n.body) && statements(n.orelse);
    }
    case StmtKind::With:
    case StmtKind::AsyncWith:
      return with_stmt(s.as<With>());
    case StmtKind::Match:
      return match(s.as<Match>());
    case StmtKind::Raise: {
      const auto& n = s.as<Raise>();
      return opt(n.exc) && opt(n.cause);
    }
    case StmtKind::Try:
    case StmtKind::TryStar:
      return try_stmt(s.as<Try>());
    case StmtKind::Assert: {
      const auto& n = s.as<Assert>();
      return expr(*n.test) && opt(n.msg);
    }
    case StmtKind::Import:
      return aliases(s, s.as<Import>().names);
    case StmtKind::ImportFrom:
      return import_from(s.as<ImportFrom>());
    case StmtKind::Expr:
      return expr(*s.as<ExprStmt>().value);
    case StmtKind::Break:
    case StmtKind::Continue: {
      bool found = false;
      if (!leave(s.loc, true, found)) return false;
      if (found) return true;
      return fail(s.kind == StmtKind::Break ? "'break' outside loop" : "'continue' not properly in loop", s.loc);
    }
    case StmtKind::Global:
    case StmtKind::Nonlocal:
    case StmtKind::Pass:
      return true;
  }
  return true;
}

bool Codegen::function_def(const FunctionDef& n) {
  const Arguments& a = *n.args;
  if (!arguments(a) || !exprs(n.decorator_list)) return false;
  if (!exprs(a.defaults) || !exprs(a.kw_defaults)) return false;
  if (!type_params(n.type_params)) return false;
  if (!future_annotations_) {
    for (const Arg* p : a.posonlyargs)
      if (!opt(p->annotation, Position::Annotation)) return false;
    for (const Arg* p : a.args)
      if (!opt(p->annotation, Position::Annotation)) return false;
    if (a.vararg && !opt(a.vararg->annotation, Position::Annotation)) return false;
    for (const Arg* p : a.kwonlyargs)
      if (!opt(p->annotation, Position::Annotation)) return false;
    if (a.kwarg && !opt(a.kwarg->annotation, Position::Annotation)) return false;
    if (!opt(n.returns)) return false;
  }
  // Generators and coroutines (also a plain function that awaits, which is refused
  // later) run their body inside one more block.
  if (n.kind == StmtKind::AsyncFunctionDef) {
    if (!in_frame(FrameKind::AsyncFunction, true, scan_body(n.body).yields, n.body)) return false;
  } else if (!in_plain_function_frame(n.body)) {
    return false;
  }
  return forbidden(n.name, ExprContext::Store, n.loc);
}

bool Codegen::class_def(const ClassDef& n) {
  if (!exprs(n.decorator_list) || !type_params(n.type_params)) return false;
  if (!in_frame(FrameKind::Class, false, false, n.body)) return false;
  if (!validate_keywords(n.keywords) || !exprs(n.bases, Position::Argument) || !keywords(n.keywords)) return false;
  return forbidden(n.name, ExprContext::Store, n.loc);
}

bool Codegen::type_alias(const TypeAlias& n) {
  if (!type_params(n.type_params)) return false;
  frames_.push_back(Frame{FrameKind::Lambda, false, {}});
  bool ok = expr(*n.value);
  frames_.pop_back();
  if (!ok) return false;
  if (const Name* name = n.name->dyn<Name>())
    return forbidden(name->id, ExprContext::Store, g_ >= Grammar::Py314 ? name->loc : n.loc);
  return true;
}

// Bounds, constraints and defaults are lazily evaluated code of their own. Once one
// parameter has a default, every later one needs one too (the code generator refuses
// the first that has none, after its bound). A TypeVarTuple's default may be a starred
// expression, unpacked like the annotation of `*args` (`*Ts = *tuple[int]`).
bool Codegen::type_params(const Array<TypeParam*>& params) {
  bool seen_default = false;
  for (const TypeParam* tp : params) {
    frames_.push_back(Frame{FrameKind::Lambda, false, {}});
    Position at = tp->kind == TypeParamKind::TypeVarTuple ? Position::Annotation : Position::Plain;
    bool ok = (tp->kind != TypeParamKind::TypeVar || opt(tp->bound)) && opt(tp->default_value, at);
    frames_.pop_back();
    if (!ok) return false;
    if (tp->default_value) {
      seen_default = true;
    } else if (seen_default) {
      return fail("non-default type parameter '" + std::string(tp->name.as_str()) + "' follows default type parameter",
                  tp->loc);
    }
    if (!forbidden(tp->name, ExprContext::Store, tp->loc)) return false;
  }
  return true;
}

bool Codegen::ann_assign(const AnnAssign& n) {
  if (n.value && (!expr(*n.value) || !expr(*n.target, Position::Target))) return false;
  FrameKind frame = top().kind;
  bool evaluated_scope = frame == FrameKind::Module || frame == FrameKind::Class;
  switch (n.target->kind) {
    case ExprKind::Name:
      if (!forbidden(n.target->as<Name>().id, ExprContext::Store, n.loc)) return false;
      // A simple name's annotation is evaluated at module and class level.
      if (n.simple && evaluated_scope && !future_annotations_) return expr(*n.annotation, Position::Annotation);
      break;
    case ExprKind::Attribute: {
      const auto& t = n.target->as<Attribute>();
      if (!forbidden(t.attr, ExprContext::Store, n.loc)) return false;
      if (!n.value && !expr(*t.value)) return false;
      break;
    }
    case ExprKind::Subscript: {
      const auto& t = n.target->as<Subscript>();
      if (!n.value && (!expr(*t.value) || !expr(*t.slice))) return false;
      break;
    }
    default:
      break;
  }
  // Annotations of other targets are evaluated at module and class level before 3.14.
  if (!n.simple && evaluated_scope && !future_annotations_ && g_ < Grammar::Py314)
    return expr(*n.annotation, Position::Annotation);
  return true;
}

bool Codegen::return_stmt(const Return& n) {
  FrameKind frame = top().kind;
  if (frame == FrameKind::Module || frame == FrameKind::Class) return fail("'return' outside function", n.loc);
  if (n.value && frame == FrameKind::AsyncFunction && top().has_yield)
    return fail("'return' with value in async generator", n.loc);
  if (!opt(n.value)) return false;
  // A constant return value on the statement's line lends the statement its position.
  Loc at = n.loc;
  if (n.value && n.value->is<ConstantExpr>() && n.value->loc.line == n.loc.line) at = n.value->loc;
  bool found = false;
  return leave(at, false, found);
}

// Leaving the open blocks for break, continue (up to the innermost loop) or return (all
// of them). An except* handler on the way is an error; a finally body on the way runs
// (so its own errors come first); after a finally or a with block CPython has no
// location left for the error (line 0 here, -1 in CPython).
bool Codegen::leave(const Loc& at, bool to_loop, bool& found_loop) {
  std::size_t frame = frames_.size() - 1;
  bool located = true;
  // Finally bodies are checked again below with the blocks above them closed; the
  // frame's blocks must not move under this loop then (the implicit generator block,
  // which nothing here looks at, is placed first if a finally body is on the way).
  for (const OpenBlock& b : frames_[frame].blocks) {
    if (b.kind == Block::FinallyTry) {
      scan_frame(frames_[frame]);
      break;
    }
  }
  for (std::size_t i = frames_[frame].blocks.size(); i-- > 0;) {
    OpenBlock b = frames_[frame].blocks[i];
    if (b.kind == Block::ExceptStarHandler) {
      if (located) return fail(std::string(EXCEPT_STAR_EXIT), at);
      return fail_at(std::string(EXCEPT_STAR_EXIT), 0, 0);
    }
    if (to_loop && b.kind == Block::Loop) {
      found_loop = true;
      return true;
    }
    if (b.kind == Block::FinallyTry) {
      const Array<Stmt*>& finalbody = b.statement->finalbody;
      if (recheck_budget_ >= finalbody.size()) {
        recheck_budget_ -= finalbody.size();
        std::vector<OpenBlock> saved(frames_[frame].blocks.begin() + static_cast<std::ptrdiff_t>(i),
                                     frames_[frame].blocks.end());
        frames_[frame].blocks.resize(i);
        bool ok = statements(finalbody);
        frames_[frame].blocks.insert(frames_[frame].blocks.end(), saved.begin(), saved.end());
        if (!ok) return false;
      }
      located = false;
    } else if (b.kind == Block::With) {
      located = false;
    }
  }
  return true;
}

bool Codegen::for_stmt(const For& n) {
  if (n.kind == StmtKind::AsyncFor && top().kind != FrameKind::AsyncFunction)
    return fail("'async for' outside async function", n.loc);
  if (!expr(*n.iter) || !push(Block::Loop, n.loc)) return false;
  if (!expr(*n.target, Position::Target) || !statements(n.body)) return false;
  pop();
  return statements(n.orelse);
}

bool Codegen::while_stmt(const While& n) {
  if (!push(Block::Loop, n.loc) || !expr(*n.test) || !statements(n.body)) return false;
  pop();
  return statements(n.orelse);
}

bool Codegen::with_stmt(const With& n) {
  if (n.kind == StmtKind::AsyncWith && top().kind != FrameKind::AsyncFunction)
    return fail("'async with' outside async function", n.loc);
  for (const WithItem* w : n.items) {
    if (!expr(*w->context_expr) || !push(Block::With, w->context_expr->loc)) return false;
    if (!opt(w->optional_vars, Position::Target)) return false;
  }
  if (!statements(n.body)) return false;
  for (std::size_t i = 0; i < n.items.size(); ++i) pop();
  return true;
}

bool Codegen::try_stmt(const Try& n) {
  bool has_finally = !n.finalbody.empty();
  if (has_finally && !push(Block::FinallyTry, n.loc, &n)) return false;
  if (!n.handlers.empty()) {
    if (!push(Block::TryExcept, n.loc) || !statements(n.body)) return false;
    pop();
    // CPython compiles the else block before the handlers.
    if (!statements(n.orelse)) return false;
    if (!push(n.kind == StmtKind::TryStar ? Block::ExceptStarHandler : Block::ExceptionHandler, n.loc)) return false;
    for (std::uint32_t i = 0; i < n.handlers.size(); ++i) {
      const ExceptHandler& h = *n.handlers[i];
      if (!h.type && i + 1 < n.handlers.size()) return fail("default 'except:' must be last", h.loc);
      if (!opt(h.type)) return false;
      if (h.name && !forbidden(*h.name, ExprContext::Store, h.loc)) return false;
      if (!push(Block::HandlerCleanup, h.loc) || !statements(h.body)) return false;
      pop();
    }
    pop();
  } else if (!statements(n.body)) {
    return false;
  }
  if (has_finally) {
    pop();
    // CPython compiles the finally body twice: for the normal exit, then (one block
    // deeper) for the exceptional one. Only the nesting limit can tell them apart.
    if (!statements(n.finalbody)) return false;
    if (recheck_budget_ >= n.finalbody.size()) {
      recheck_budget_ -= n.finalbody.size();
      if (!push(Block::FinallyEnd, n.loc) || !statements(n.finalbody)) return false;
      pop();
    }
  }
  return true;
}

bool Codegen::import_from(const ImportFrom& n) {
  // 3.12 takes a relative `from .__future__ import` for a future import too.
  bool future = n.module && *n.module == "__future__" && (n.level == 0 || g_ == Grammar::Py312);
  if (future && n.loc.line > future_line_)
    return fail("from __future__ imports must occur at the beginning of the file", n.loc);
  return aliases(n, n.names);
}

bool Codegen::aliases(const Stmt& s, const Array<Alias*>& names) {
  for (const Alias* a : names) {
    std::string_view bound = a->asname ? a->asname->as_str() : a->name.as_str();
    if (!a->asname) bound = bound.substr(0, bound.find('.'));
    if (!forbidden(bound, ExprContext::Store, g_ >= Grammar::Py314 ? a->loc : s.loc)) return false;
  }
  return true;
}

bool Codegen::arguments(const Arguments& a) {
  auto check = [&](const Arg* p) { return !p || forbidden(p->arg, ExprContext::Store, p->loc); };
  for (const Arg* p : a.posonlyargs)
    if (!check(p)) return false;
  for (const Arg* p : a.args)
    if (!check(p)) return false;
  if (!check(a.vararg)) return false;
  for (const Arg* p : a.kwonlyargs)
    if (!check(p)) return false;
  return check(a.kwarg);
}

}  // namespace tw::compile
