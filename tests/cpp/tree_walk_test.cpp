// Building trees and walking them: checked downcasts and the visitor's default orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree/visitor.h"
#include "tree_builder.h"

namespace tw::text {}
namespace tw::tree {}
namespace tw::parser {}
namespace tw::compile {}
using namespace tw::text;
using namespace tw::tree;
using namespace tw::parser;
using namespace tw::compile;
using tw::tree::test::TreeBuilder;

namespace {

// Records names, integer constants and parameters in visiting order.
struct Recorder : Visitor {
  // Names, the digits of integer constants, and parameter names, in the order they are visited.
  std::vector<std::string> seen;
  // Records before calling walk_expr, so each node appears ahead of its children.
  void visit_expr(const Expr& e) override {
    if (auto* n = e.dyn<Name>()) seen.push_back(n->id.to_string());
    // Only Int constants are recorded; other constant kinds leave no entry.
    if (auto* c = e.dyn<ConstantExpr>(); c && c->value.is(ConstantKind::Int)) seen.push_back(c->value.int_digits());
    walk_expr(*this, e);
  }
  void visit_arg(const Arg& a) override {
    seen.push_back(a.arg.to_string());
    walk_arg(*this, a);
  }
};

}  // namespace

// The bound is 8 + 7 * 8 = 64 bytes plus sizeof(Loc).
TEST(Tree, NodesAreCompactAndDowncastsAreChecked) {
  // A one-byte tag plus at most seven words of fields plus the location.
  EXPECT_LE(sizeof(Interpolation), 8 + 7 * 8 + sizeof(Loc));
  EXPECT_LE(sizeof(ConstantExpr), 8 + 7 * 8 + sizeof(Loc));
  EXPECT_LE(sizeof(Call), 8 + 7 * 8 + sizeof(Loc));
  TreeBuilder b;
  Expr* x = b.name("x");
  EXPECT_TRUE(x->is<Name>());
  // dyn gives nullptr on a kind mismatch, whereas as throws tw::Fault.
  EXPECT_EQ(x->dyn<Call>(), nullptr);
  EXPECT_EQ(x->as<Name>().id, std::string_view("x"));
  EXPECT_THROW(x->as<Attribute>(), tw::Fault);
  // Structs shared by several kinds accept each of them.
  Stmt* loop = new_node_of<For>(b.arena, StmtKind::AsyncFor, b.at, x, x, Array<Stmt*>{}, Array<Stmt*>{}, OptText{});
  // new_node_of takes the kind explicitly, so one For struct serves AsyncFor; the While kind is
  // rejected with a Fault.
  EXPECT_EQ(loop->kind, StmtKind::AsyncFor);
  EXPECT_NO_THROW(loop->as<For>());
  EXPECT_THROW(new_node_of<For>(b.arena, StmtKind::While, b.at, x, x, Array<Stmt*>{}, Array<Stmt*>{}, OptText{}),
               tw::Fault);
  EXPECT_STREQ(kind_name(StmtKind::Expr), "Expr");
  EXPECT_STREQ(kind_name(ExprKind::Constant), "Constant");
  EXPECT_STREQ(kind_name(CmpOperator::NotIn), "NotIn");
  EXPECT_STREQ(kind_name(TypeParamKind::TypeVarTuple), "TypeVarTuple");
}

TEST(Visitor, ArgumentsInParameterOrderThenDefaults) {
  // def f(a, /, b=1, *c, d, e=2, **g): pass
  TreeBuilder b;
  // kw_defaults {nullptr, 2} means d has no default and e defaults to 2; defaults {1} belongs to
  // b.
  Arguments* args = b.arguments({b.arg("a")}, {b.arg("b")}, b.arg("c"), {b.arg("d"), b.arg("e")},
                                {nullptr, b.num(2)}, b.arg("g"), {b.num(1)});
  Stmt* def = new_node<FunctionDef>(b.arena, b.at, b.arena.str("f"), args, b.list<Stmt*>({new_node<Pass>(b.arena, b.at)}),
                                    Array<Expr*>{}, nullptr, OptText{}, Array<TypeParam*>{});
  Recorder r;
  r.visit_stmt(*def);
  // The parameters come first in order, then kw default 2 (the null default is skipped), then g,
  // and the positional default 1 comes last.
  EXPECT_EQ(r.seen, (std::vector<std::string>{"a", "b", "c", "d", "e", "2", "g", "1"}));
}

TEST(Visitor, DictKeysBeforeValuesSkippingDoubleStar) {
  // {**a, k: 1}
  TreeBuilder b;
  // The null key stands for **a. The walk visits non-null keys first, then all values, so the
  // order is k, a, 1.
  Expr* dict = new_node<Dict>(b.arena, b.at, b.list<Expr*>({nullptr, b.name("k")}), b.list<Expr*>({b.name("a"), b.num(1)}));
  Recorder r;
  r.visit_expr(*dict);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"k", "a", "1"}));
}

TEST(Visitor, FunctionBodyBeforeDecoratorsAndCallKeywordsLast) {
  // @d
  // def f(x: t) -> r: y(z, k=w)
  TreeBuilder b;
  Expr* call = new_node<Call>(b.arena, b.at, b.name("y"), b.list<Expr*>({b.name("z")}),
                              b.list<Keyword*>({b.keyword("k", b.name("w"))}));
  Stmt* def = new_node<FunctionDef>(b.arena, b.at, b.arena.str("f"), b.arguments({}, {b.arg("x", b.name("t"))}),
                                    b.list<Stmt*>({b.expr_stmt(call)}), b.list<Expr*>({b.name("d")}), b.name("r"),
                                    OptText{}, Array<TypeParam*>{});
  Module m = b.module({def});
  Recorder r;
  r.visit_module(m);
  // Arguments x and t come first, then the body y, z, w, then the decorator d, then the return
  // annotation r. The name f is an identifier, not a Name node, so it is never recorded.
  EXPECT_EQ(r.seen, (std::vector<std::string>{"x", "t", "y", "z", "w", "d", "r"}));
}

TEST(Visitor, StopEndsTheWalkAtOnce) {
  // def f(x: t) -> r: y(z, k=w); the walk stops at the first name `z` in the body.
  TreeBuilder b;
  Expr* call = new_node<Call>(b.arena, b.at, b.name("y"), b.list<Expr*>({b.name("z")}),
                              b.list<Keyword*>({b.keyword("k", b.name("w"))}));
  Stmt* def = new_node<FunctionDef>(b.arena, b.at, b.arena.str("f"), b.arguments({}, {b.arg("x", b.name("t"))}),
                                    b.list<Stmt*>({b.expr_stmt(call)}), b.list<Expr*>({b.name("d")}), b.name("r"),
                                    OptText{}, Array<TypeParam*>{});
  // The trailing statement must never be recorded if stopping works.
  Module m = b.module({def, b.expr_stmt(b.name("after"))});
  struct UntilZ : Recorder {
    void visit_expr(const Expr& e) override {
      Recorder::visit_expr(e);
      // Setting stop right after z is recorded means w, d, r and "after" are never visited.
      if (!seen.empty() && seen.back() == "z") stop = true;
    }
  } r;
  r.visit_module(m);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"x", "t", "y", "z"}));
}

TEST(Visitor, MatchCasesAndPatterns) {
  // match s:
  //     case C(p, k=q) if g: body
  //     case {1: m, **rest}: pass
  TreeBuilder b;
  // The keyword name k is a plain identifier, so only the patterns p and q are recorded.
  auto* cls = new_node<MatchClass>(b.arena, b.at, b.name("C"),
                                   b.list<Pattern*>({new_node<MatchValue>(b.arena, b.at, b.name("p"))}),
                                   b.arena.names(std::vector<std::string_view>{"k"}),
                                   b.list<Pattern*>({new_node<MatchValue>(b.arena, b.at, b.name("q"))}));
  // MatchAs has a null pattern, and m and rest are identifiers, so this case contributes only the
  // key 1.
  auto* mapping = new_node<MatchMapping>(b.arena, b.at, b.list<Expr*>({b.num(1)}),
                                         b.list<Pattern*>({new_node<MatchAs>(b.arena, b.at, nullptr, OptName{b.arena.str("m")})}),
                                         OptName{b.arena.str("rest")});
  auto* c1 = b.arena.make<MatchCase>(cls, b.name("g"), b.list<Stmt*>({b.expr_stmt(b.name("body"))}));
  auto* c2 = b.arena.make<MatchCase>(mapping, nullptr, b.list<Stmt*>({new_node<Pass>(b.arena, b.at)}));
  Stmt* match = new_node<Match>(b.arena, b.at, b.name("s"), b.list<MatchCase*>({c1, c2}));
  Recorder r;
  r.visit_stmt(*match);
  // The subject comes first, then the class, its positional and keyword patterns, the guard, the
  // body, and finally the second case's key.
  EXPECT_EQ(r.seen, (std::vector<std::string>{"s", "C", "p", "q", "g", "body", "1"}));
}

TEST(Visitor, OverridingPassThroughOperationsKeepsOrder) {
  // [v for t in it if c] with a visitor that skips comprehensions entirely, and one that
  // only counts keywords: the remaining order is unchanged.
  TreeBuilder b;
  auto* gen = b.arena.make<Comprehension>(b.name("t", ExprContext::Store), b.name("it"), b.list<Expr*>({b.name("c")}), 0);
  Expr* comp = new_node<SeqComp>(b.arena, b.at, b.name("v"), b.list<Comprehension*>({gen}));
  Recorder all;
  all.visit_expr(*comp);
  EXPECT_EQ(all.seen, (std::vector<std::string>{"v", "t", "it", "c"}));
  struct NoComprehensions : Recorder {
    // An empty override keeps the walk out of the comprehension entirely, so only the element v is
    // recorded.
    void visit_comprehension(const Comprehension&) override {}
  } skip;
  skip.visit_expr(*comp);
  EXPECT_EQ(skip.seen, (std::vector<std::string>{"v"}));
}
