#pragma once
// Correctness checks (TC101-TC107): code that runs but often does not do what its
// author meant. Tree-only; the lint road converts positions and applies selection and
// suppression.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lint/node_family.h"
#include "tree/ast.h"

namespace tw::lint {

struct CorrectnessFinding {
  std::string_view code;  // static, such as "TC101"
  tree::Loc loc;          // of the node it points at
  std::string message;
};

using CorrectnessFindings = std::vector<CorrectnessFinding>;

// Every correctness finding of a module, in traversal order: the statement-list check
// over the module body, then the per-statement checks over every top-level statement.
CorrectnessFindings correctness_findings(const tree::Module& module);

// The per-node checks of correctness_findings (all but the statement-list check of the
// module body) as a family of a shared walk.
std::unique_ptr<NodeFamily> correctness_family(CorrectnessFindings& findings);

// TC105 for one block: a statement after the first return, raise, break or continue.
void check_statement_list(const tree::Array<tree::Stmt*>& statements, CorrectnessFindings& findings);
// TC101 for every mutable default of a function or lambda.
void check_defaults(const tree::Arguments& arguments, CorrectnessFindings& findings);
// TC102 for a repeated literal key of a dictionary display (null keys are `**` entries).
void check_dictionary(const tree::Array<tree::Expr*>& keys, CorrectnessFindings& findings);
// TC103 for an identity comparison with a non-singleton literal.
void check_comparison(const tree::Compare& compare, CorrectnessFindings& findings);

bool is_mutable_default(const tree::Expr& e);
bool is_literal_key(const tree::Expr& e);

// The comparable value of a literal dictionary key: equal exactly when Python's
// dictionary would take the keys as one (True, 1 and 1.0 meet; so do -0, 0 and 0.0).
struct KeyValue {
  enum class Variant : std::uint8_t { Number, Complex, String, Bytes, None, Ellipsis, Tuple };
  Variant variant = Variant::None;
  std::string text;             // Number: canonical text; Complex: the imaginary part's
  std::u32string code_points;   // String
  std::vector<KeyValue> items;  // Tuple
  friend bool operator==(const KeyValue&, const KeyValue&) = default;
};

// nullopt when the expression is not a literal key.
std::optional<KeyValue> key_value(const tree::Expr& e);

// The canonical text of a float: "0", "inf", "-inf", "nan<bits>", an exact integer for
// integral values, else "f<bits>".
std::string float_key(double value);

}  // namespace tw::lint
