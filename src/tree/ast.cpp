/*
 * Maps each node-kind and operator enum to CPython's name for it, through one static string table
 * per enum indexed by the enumerator's value. Each table must list names in exactly its enum's
 * declaration order; an enumerator without a table entry trips the range check in name_of instead
 * of reading past the array.
 */
#include "tree/ast.h"

namespace tw::tree {

namespace {
// N is deduced from the table's array type, so the bound always matches the table's length.
template <class K, std::size_t N>
const char* name_of(K k, const char* const (&names)[N]) {
  // For example ExprKind::Constant has value 21, and NAMES[21] is "Constant".
  auto i = static_cast<std::size_t>(k);
  // A value cast from an out-of-range byte faults here instead of indexing past the table.
  check(i < N, "kind out of range");
  return names[i];
}
}  // namespace

const char* kind_name(StmtKind k) {
  // "Expr" here is the statement built as ExprStmt; names keep CPython's spelling.
  static const char* const NAMES[] = {
      "FunctionDef", "AsyncFunctionDef", "ClassDef", "Return", "Delete", "Assign", "TypeAlias",
      "AugAssign", "AnnAssign", "For", "AsyncFor", "While", "If", "With", "AsyncWith", "Match",
      "Raise", "Try", "TryStar", "Assert", "Import", "ImportFrom", "Global", "Nonlocal", "Expr",
      "Pass", "Break", "Continue"};
  return name_of(k, NAMES);
}

const char* kind_name(ExprKind k) {
  static const char* const NAMES[] = {
      "BoolOp", "NamedExpr", "BinOp", "UnaryOp", "Lambda", "IfExp", "Dict", "Set", "ListComp",
      "SetComp", "DictComp", "GeneratorExp", "Await", "Yield", "YieldFrom", "Compare", "Call",
      "FormattedValue", "Interpolation", "JoinedStr", "TemplateStr", "Constant", "Attribute",
      "Subscript", "Starred", "Name", "List", "Tuple", "Slice"};
  // Entry 21, "Constant", is the kind of the ConstantExpr struct.
  return name_of(k, NAMES);
}

const char* kind_name(PatternKind k) {
  static const char* const NAMES[] = {"MatchValue", "MatchSingleton", "MatchSequence", "MatchMapping",
                                      "MatchClass", "MatchStar", "MatchAs", "MatchOr"};
  return name_of(k, NAMES);
}

const char* kind_name(Operator k) {
  static const char* const NAMES[] = {"Add", "Sub", "Mult", "MatMult", "Div", "Mod", "Pow",
                                      "LShift", "RShift", "BitOr", "BitXor", "BitAnd", "FloorDiv"};
  return name_of(k, NAMES);
}

const char* kind_name(CmpOperator k) {
  static const char* const NAMES[] = {"Eq", "NotEq", "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn"};
  return name_of(k, NAMES);
}

const char* kind_name(BoolOperator k) {
  static const char* const NAMES[] = {"And", "Or"};
  return name_of(k, NAMES);
}

const char* kind_name(UnaryOperator k) {
  static const char* const NAMES[] = {"Invert", "Not", "UAdd", "USub"};
  return name_of(k, NAMES);
}

const char* kind_name(ExprContext k) {
  static const char* const NAMES[] = {"Load", "Store", "Del"};
  return name_of(k, NAMES);
}

// Names TypeParam's own kind field, which is not a Stmt, Expr or Pattern header kind.
const char* kind_name(TypeParamKind k) {
  static const char* const NAMES[] = {"TypeVar", "ParamSpec", "TypeVarTuple"};
  return name_of(k, NAMES);
}

}  // namespace tw::tree
