#include "format/operator_positions.h"

#include <algorithm>

#include "tree/visitor.h"

namespace tw::format {
namespace {

using tree::CmpOperator;
using tree::Operator;

std::string_view operator_text(Operator op) {
  switch (op) {
    case Operator::Add: return "+";
    case Operator::Sub: return "-";
    case Operator::Mult: return "*";
    case Operator::MatMult: return "@";
    case Operator::Div: return "/";
    case Operator::Mod: return "%";
    case Operator::Pow: return "**";
    case Operator::LShift: return "<<";
    case Operator::RShift: return ">>";
    case Operator::BitOr: return "|";
    case Operator::BitXor: return "^";
    case Operator::BitAnd: return "&";
    case Operator::FloorDiv: return "//";
  }
  return "";
}

std::string_view augmented_text(Operator op) {
  switch (op) {
    case Operator::Add: return "+=";
    case Operator::Sub: return "-=";
    case Operator::Mult: return "*=";
    case Operator::MatMult: return "@=";
    case Operator::Div: return "/=";
    case Operator::Mod: return "%=";
    case Operator::Pow: return "**=";
    case Operator::LShift: return "<<=";
    case Operator::RShift: return ">>=";
    case Operator::BitOr: return "|=";
    case Operator::BitXor: return "^=";
    case Operator::BitAnd: return "&=";
    case Operator::FloorDiv: return "//=";
  }
  return "";
}

// The words of a comparison operator ("is not" is two tokens).
std::pair<std::string_view, std::string_view> compare_words(CmpOperator op) {
  switch (op) {
    case CmpOperator::Eq: return {"==", {}};
    case CmpOperator::NotEq: return {"!=", {}};
    case CmpOperator::Lt: return {"<", {}};
    case CmpOperator::LtE: return {"<=", {}};
    case CmpOperator::Gt: return {">", {}};
    case CmpOperator::GtE: return {">=", {}};
    case CmpOperator::Is: return {"is", {}};
    case CmpOperator::IsNot: return {"is", "not"};
    case CmpOperator::In: return {"in", {}};
    case CmpOperator::NotIn: return {"not", "in"};
  }
  return {};
}

class Gaps : public tree::Visitor {
 public:
  Gaps(const TokenIndex& index, TreeMarks& marks) : index_(index), marks_(marks) {}

  void visit_stmt(const tree::Stmt& s) override {
    switch (s.kind) {
      case tree::StmtKind::Assign: {
        const auto& n = s.as<tree::Assign>();
        for (std::size_t i = 0; i < n.targets.size(); ++i) {
          const tree::Expr* next = i + 1 < n.targets.size() ? n.targets[i + 1] : n.value;
          gap(n.targets[i]->loc, next->loc, "=");
        }
        break;
      }
      case tree::StmtKind::AugAssign: {
        const auto& n = s.as<tree::AugAssign>();
        gap(n.target->loc, n.value->loc, augmented_text(n.op));
        break;
      }
      case tree::StmtKind::AnnAssign: {
        const auto& n = s.as<tree::AnnAssign>();
        if (n.value) gap(n.annotation->loc, n.value->loc, "=");
        break;
      }
      default:
        break;
    }
    tree::walk_stmt(*this, s);
  }

  void visit_expr(const tree::Expr& e) override {
    switch (e.kind) {
      case tree::ExprKind::JoinedStr:
      case tree::ExprKind::TemplateStr:
        marks_.fstrings.push_back({e.loc.line, e.loc.end_line});
        break;
      case tree::ExprKind::NamedExpr: {
        const auto& n = e.as<tree::NamedExpr>();
        gap(n.target->loc, n.value->loc, ":=");
        break;
      }
      case tree::ExprKind::BinOp: {
        const auto& n = e.as<tree::BinOp>();
        gap(n.left->loc, n.right->loc, operator_text(n.op));
        break;
      }
      case tree::ExprKind::Compare: {
        const auto& n = e.as<tree::Compare>();
        const tree::Expr* left = n.left;
        for (std::size_t i = 0; i < n.comparators.size() && i < n.ops.size(); ++i) {
          auto [first, second] = compare_words(n.ops[i]);
          gap(left->loc, n.comparators[i]->loc, first, second);
          left = n.comparators[i];
        }
        break;
      }
      default:
        break;
    }
    tree::walk_expr(*this, e);
  }

 private:
  // Marks every token between the end of `left` and the start of `right` whose text is
  // one of the operator's words.
  void gap(const tree::Loc& left, const tree::Loc& right, std::string_view word, std::string_view second = {}) {
    const Pos from{left.end_line, column(left.end_line, left.end_col)};
    const Pos to{right.line, column(right.line, right.col)};
    const auto& tokens = index_.tokens;
    const auto lo = std::ranges::lower_bound(tokens, from, {}, &Tok::start);
    const auto hi = std::max(lo, std::ranges::lower_bound(tokens, to, {}, &Tok::start));
    for (auto it = lo; it != hi; ++it)
      if (it->text == word || (!second.empty() && it->text == second)) marks_.gaps[it - tokens.begin()] = 1;
  }

  // The character column of a byte column (the same in an ASCII text, within its line).
  std::uint32_t column(std::uint32_t line, std::uint32_t byte_col) const {
    if (index_.ascii && line >= 1 && line <= index_.lines.size())
      return std::min<std::uint32_t>(byte_col, static_cast<std::uint32_t>(index_.lines[line - 1].size()));
    return char_column(index_.lines, line, byte_col);
  }

  const TokenIndex& index_;
  TreeMarks& marks_;
};

}  // namespace

TreeMarks operator_positions(const TokenIndex& index, const tree::Module& module) {
  TreeMarks marks;
  marks.gaps.assign(index.tokens.size(), 0);
  Gaps gaps(index, marks);
  gaps.visit_module(module);
  return marks;
}

}  // namespace tw::format
