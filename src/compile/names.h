#pragma once
// The compile checks name the syntax tree, the text helpers and the parser's records
// without qualification.
#include "parser/names.h"

namespace tw::compile {
using namespace tw::tree;
using namespace tw::text;
using namespace tw::parser;
}  // namespace tw::compile
