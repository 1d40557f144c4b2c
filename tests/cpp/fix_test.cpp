// The fixer: the dump of a tree under intended edits (what a fix is proven against),
// and fix_source on small programs, each case a table row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/front_end.h"
#include "engine/fix.h"
#include "engine/lint.h"
#include "tree/dump.h"

namespace {

using tw::Grammar;
using namespace tw;

std::string dump_of(std::string_view text) {
  auto parsed = compile::front_end(text, Grammar::Py313, compile::Stage::Parse);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? tree::dump_module(*parsed->module, Grammar::Py313) : std::string();
}

// The first statement of `body` at any depth whose kind is `kind`.
const tree::Stmt* find_stmt(const tree::Array<tree::Stmt*>& body, tree::StmtKind kind) {
  for (const tree::Stmt* s : body) {
    if (s->kind == kind) return s;
    if (const auto* i = s->dyn<tree::If>()) {
      if (const tree::Stmt* f = find_stmt(i->body, kind)) return f;
      if (const tree::Stmt* f = find_stmt(i->orelse, kind)) return f;
    }
  }
  return nullptr;
}

TEST(FixProof, RemovedStatementsLeaveABlockAPass) {
  struct Case {
    const char* input;
    const char* intended;  // the program whose tree the edited input must have
  };
  const Case cases[] = {
      {"if x:\n    import a\nprint(x)\n", "if x:\n    pass\nprint(x)\n"},
      {"if x:\n    y = 1\nelse:\n    import a\n", "if x:\n    y = 1\nelse:\n    pass\n"},
      {"import a\n", ""},  // the module body may be empty
      {"import a\nx = 1\n", "x = 1\n"},
  };
  for (const Case& c : cases) {
    auto parsed = compile::front_end(c.input, Grammar::Py313, compile::Stage::Parse);
    ASSERT_TRUE(parsed.has_value());
    tree::TreeEdits edits;
    edits.stmts.emplace(find_stmt(parsed->module->body, tree::StmtKind::Import), nullptr);
    EXPECT_EQ(tree::dump_module(parsed->module->body, Grammar::Py313, edits), dump_of(c.intended)) << c.input;
    // Without the edit the dumps differ: a fix that removed nothing is not proven.
    EXPECT_NE(tree::dump_module(*parsed->module, Grammar::Py313), dump_of(c.intended)) << c.input;
  }
}

struct FixCase {
  const char* input;
  const char* fixed;
  bool unsafe;
};

class FixSource : public ::testing::TestWithParam<FixCase> {};

TEST_P(FixSource, FixesAndSettles) {
  const FixCase& c = GetParam();
  engine::FixOptions options;
  options.unsafe = c.unsafe;
  options.fixable = {""};
  const Settings settings = engine::lint_settings({""}, {});
  auto outcome = engine::fix_source("example.py", c.input, settings, options, Grammar::Py313);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->text, c.fixed);
  EXPECT_TRUE(outcome->refused.empty());
  auto again = engine::fix_source("example.py", outcome->text, settings, options, Grammar::Py313);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->text, outcome->text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixSource,
    ::testing::Values(
        // one name of several, parenthesised, continued, with comments
        FixCase{"from m import (a,\n    b)\nprint(a)\n", "from m import (a)\nprint(a)\n", false},
        FixCase{"from m import (\n    a,  # note\n    b,\n)\nprint(b)\n", "from m import (\n    # note\n    b,\n)\nprint(b)\n",
                false},
        FixCase{"import a, \\\n    b\nprint(b)\n", "import b\nprint(b)\n", false},
        // a noqa comment keeps its import; an exported name stays
        FixCase{"import a  # noqa: F401\n", "import a  # noqa: F401\n", false},
        FixCase{"__all__ = ['a']\nfrom m import a, b\n", "__all__ = ['a']\nfrom m import a\n", false},
        // an import that tests what is installed stays
        FixCase{"try:\n    import a\nexcept ImportError:\n    a = None\n",
                "try:\n    import a\nexcept ImportError:\n    a = None\n", false},
        // a block emptied keeps a pass; a comment alone on a removed line stays
        FixCase{"def f():\n    import a\n    import b  # b\n", "def f():\n    pass  # b\n", false},
        FixCase{"if x: import a\n", "if x: pass\n", false},
        // semicolons: inside a string untouched
        FixCase{"x = ';';\n", "x = ';'\n", false},
        FixCase{"x = 1; y = 2\n", "x = 1\ny = 2\n", false},
        FixCase{"if x: y = 1; z = 2\n", "if x: y = 1; z = 2\n", false},
        // \r\n line endings carried into a split
        FixCase{"x = 1; y = 2\r\n", "x = 1\r\ny = 2\r\n", false},
        FixCase{"print(not x in y, not(x is y))\n", "print(x not in y, (x is not y))\n", false},
        FixCase{"print(f'{{a}}', f\"b\" 'c')\n", "print('{a}', \"b\" 'c')\n", false},
        // unsafe fixes only when asked
        FixCase{"print(x == None)\n", "print(x == None)\n", false},
        FixCase{"print(x==None, x != True, x is not 1)\n", "print(x is None, x is not True, x != 1)\n", true},
        FixCase{"f = lambda: 0\n", "def f():\n    return 0\n", true}));

}  // namespace
