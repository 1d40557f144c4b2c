#pragma once
// The parser names the syntax tree and the text helpers without qualification.
namespace tw::text {}
namespace tw::tree {}
namespace tw::parser {
using namespace tw::tree;
using namespace tw::text;
}  // namespace tw::parser
