#pragma once
// The symbol-table builder, shared by its statement part (symtable.cpp) and its
// expression part (symtable_expr.cpp). Internal to the symbol table.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compile/symtable.h"

namespace tw::compile {

class Builder {
 public:
  Builder(bool future_annotations, std::uint32_t future_line, Grammar grammar);

  bool visit_module(const Array<Stmt*>& body);

  SymbolTables out;
  std::optional<CompileError> error;

 private:
  enum class Generic { Function, Class, Alias };

  std::uint32_t current() const { return stack_.back(); }
  Table& cur() { return out.tables[stack_.back()]; }

  bool fail(std::string message, const Loc& loc);
  bool too_deep(const Loc& loc);
  // 3.14 refuses `__debug__` as a target here rather than in the code generator.
  bool debug_check(std::string_view name, const Loc& loc, bool del = false);
  // 3.14 refuses async constructs outside async functions here too.
  bool in_async_function() { return cur().kind == BlockKind::Function && cur().is_async && cur().comprehension == ComprehensionKind::None; }
  bool add_def_in(std::uint32_t block, const SmallStr& name, SymbolFlags flag, const Loc& loc);
  bool add_def(std::string_view name, SymbolFlags flag, const Loc& loc);
  std::uint32_t enter_block(BlockKind kind, SmallStr name, std::uint32_t line, const void* node, const Loc& loc);
  void enter_existing(std::uint32_t index);
  void exit_block();
  template <class F>
  bool conditional(F&& fn);

  // Statements.
  bool stmts(const Array<Stmt*>& body);
  bool stmt(const Stmt& s);
  bool try_stmt(const Try& n);
  bool function_def(const FunctionDef& n);
  bool parameters(const Arguments& a);
  bool def_annotations(const FunctionDef& n);
  bool annotation(const Expr& e);
  bool class_def(const ClassDef& n);
  bool type_alias(const TypeAlias& n);
  bool enter_type_params(const SmallStr& name, const void* node, const Loc& loc, Generic generic, bool kw_defaults);
  bool type_param(const TypeParam& tp);
  bool ann_assign(const AnnAssign& n);
  bool declare(const Stmt& s, const Array<SmallStr>& names, SymbolFlags kind);
  bool import(const Stmt& s, const Array<Alias*>& names);
  bool keywords(const Array<Keyword*>& list);
  bool pattern(const Pattern& p);

  // Expressions.
  bool expr(const Expr& e);
  bool exprs(const Array<Expr*>& list);
  bool opt(const Expr* e) { return !e || expr(*e); }
  bool name(const Name& n);
  bool named_expr(const NamedExpr& n);
  bool walrus_target(const Name& target);
  bool annotation_scope_check(std::string_view what, const Loc& loc);
  bool lambda(const Lambda& n);
  bool comprehension(const Expr& e, const Array<Comprehension*>& generators, const Expr* elt, const Expr* value,
                     ComprehensionKind kind);

  std::vector<std::uint32_t> stack_;
  std::uint32_t depth_ = 0;  // nesting of the visit in progress
  std::optional<SmallStr> private_;  // the class name used for mangling
  bool future_annotations_;
  std::uint32_t future_line_;  // the last line of the future-import prologue (0: none)
  Grammar g_;
};

}  // namespace tw::compile
