// The lexical binding analysis: the status of each read, the import records and the
// limits, on small modules through the same front end the lint road uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/front_end.h"
#include "lint/lexical.h"
#include "support/stack.h"

namespace {

using tw::lint::LexicalReport;

// Runs the front end at the Compile stage with comments and symbol tables turned on, copies each
// comment span into a CommentRange, builds the SourceFile from the text and those ranges, and
// hands the module body, source, comments and tables to analyze_with. Everything runs inside
// run_with_stack and writes the outer report by reference. If the front end fails, the ASSERT
// returns from the lambda only, so the report stays default-constructed.
LexicalReport report_of(const std::string& text, bool keep_going = false, tw::Grammar g = tw::Grammar::Py312,
                        bool findings_only = false) {
  LexicalReport report;
  tw::run_with_stack([&] {
    // analyze_with needs both the comment spans and the symbol tables, so the options must request
    // both.
    auto fe = tw::compile::front_end(text, g, tw::compile::Stage::Compile, {.comments = true, .symbol_tables = true});
    ASSERT_TRUE(fe.has_value()) << text;
    std::vector<tw::text::CommentRange> comments;
    // The same comments vector goes to SourceFile::make and to analyze_with, so both see identical
    // ranges.
    for (auto [s, e] : fe->comments) comments.push_back({s, e});
    auto source = tw::text::SourceFile::make(text, comments);
    report = tw::lint::analyze_with(fe->module->body, source, comments, *fe->tables, keep_going, findings_only);
  });
  return report;
}

// "name:status" of every read, in walk order.
std::vector<std::string> statuses(const LexicalReport& r) {
  std::vector<std::string> out;
  // Each read becomes "name:status", for example "x:local", so a whole walk compares as one
  // vector.
  for (const auto& read : r.reads) out.push_back(std::string(read.name.as_str()) + ":" + std::string(tw::lint::status_text(read.status)));
  return out;
}

// One module source and the statuses its reads must produce, in walk order.
struct Case {
  const char* source;
  std::vector<std::string> reads;
};

// The cases pin down walk order and scope rules. A call's function is read before its arguments,
// so print comes before x. A lambda's default c is read before its body. A comprehension's
// iterable range is read in the class, but k inside it is unresolved. Method annotations see class
// B while the body does not. A walrus binds in its enclosing function, or at module level when it
// stands there.
TEST(Lexical, ReadStatuses) {
  const Case cases[] = {
      {"import os\ndef f():\n    return os.getcwd()\n", {"os:module"}},
      {"x = 1\nprint(x, len, __file__, nope)\n",
       {"print:builtin_or_implicit", "x:local", "len:builtin_or_implicit", "__file__:builtin_or_implicit",
        "nope:unresolved"}},
      {"def f(a):\n    b = 1\n    def g():\n        return a, b, c\n    return g\n",
       {"a:closure", "b:closure", "c:unresolved", "g:local"}},
      {"y = []\nz = [x for x in y if x]\n", {"y:local", "x:comprehension", "x:comprehension"}},
      {"def f(y):\n    return (x for x in y)\n", {"y:local", "x:comprehension"}},
      {"class C:\n    k = 1\n    v = [k for _ in range(3)]\n    w = k\n",
       {"range:builtin_or_implicit", "k:unresolved", "k:local"}},
      {"class C:\n    def m(self):\n        return super(), __class__\n",
       {"super:builtin_or_implicit", "__class__:implicit_class"}},
      {"class _Foo:\n    __x = 1\n    y = __x\n    def m(self):\n        return __x\n", {"__x:local", "__x:unresolved"}},
      {"def f():\n    if (n := 1):\n        return n\n", {"n:local"}},
      {"if (n := 1):\n    pass\ndef f():\n    return n\n", {"n:module"}},
      // A global declared and bound in a function is a module binding.
      {"def f():\n    global g\n    g = 1\n    return g\ndef h():\n    return g\n", {"g:module", "g:module"}},
      {"f = lambda a, b=c: a + b + d\n", {"c:unresolved", "a:local", "b:local", "d:unresolved"}},
      {"def f():\n    x = 1\n    return [lambda: x for _ in ()]\n", {"x:closure"}},
      {"class A:\n    B = 1\n    def m(self, x: B) -> B:\n        return B\n", {"B:local", "B:local", "B:unresolved"}},
      {"def f():\n    return x\nx = 1\n", {"x:module"}},
      {"try:\n    pass\nexcept E as e:\n    print(e)\n",
       {"E:unresolved", "print:builtin_or_implicit", "e:local"}},
  };
  // Every case must finish without hitting a limit and match its expected statuses exactly, both
  // in order and in count.
  for (const Case& c : cases) {
    LexicalReport r = report_of(c.source);
    EXPECT_TRUE(r.complete) << c.source;
    EXPECT_EQ(statuses(r), c.reads) << c.source;
  }
}

// The four reads are nope, é, gone and lost; an annotation is read before the assigned value, so
// nope comes first.
TEST(Lexical, ReadPositionsAndAnnotations) {
  LexicalReport r = report_of("é = 1\nx: nope = é\ndef f(a: gone) -> lost: pass\n");
  ASSERT_EQ(r.reads.size(), 4u);
  EXPECT_EQ(r.reads[0].name, "nope");
  EXPECT_TRUE(r.reads[0].in_annotation);
  EXPECT_EQ(r.reads[1].name, "é");
  EXPECT_EQ(r.reads[1].line, 2u);
  EXPECT_EQ(r.reads[1].column, 11u);  // characters, not bytes
  EXPECT_FALSE(r.reads[1].in_annotation);
  EXPECT_TRUE(r.reads[2].in_annotation);
  EXPECT_TRUE(r.reads[3].in_annotation);
}

TEST(Lexical, StatusByPositionForE721) {
  // With keep-going the walk runs past the limits; `type` is the builtin unless rebound.
  LexicalReport r = report_of("x = eval('1')\nprint(type(x) == type(1))\ndef f(type):\n    return type(x)\n", true);
  auto index = tw::lint::index_reads(r);
  EXPECT_EQ(tw::lint::status_at(index, 2, 7), tw::lint::ReadStatus::BuiltinOrImplicit);
  EXPECT_EQ(tw::lint::status_at(index, 4, 12), tw::lint::ReadStatus::Local);
  EXPECT_EQ(tw::lint::status_at(index, 4, 11), std::nullopt);
}

TEST(Lexical, ImportRecords) {
  // __future__ makes no record. For a.b.c only a is recorded, and for "w as e" the bound name e is
  // recorded at the column of w (19, not 24). sys as sys, json (named only in a type comment) and
  // yaml (imported under try/except ImportError) are kept. q is kept while e is not, and q also
  // appears in the string literal. The os inside f is a separate record, unread because f returns
  // c.
  LexicalReport r = report_of(
      "from __future__ import annotations\nimport os, sys as sys, a.b.c\nfrom m import (q, w as e)\nimport json  # type: json\n"
      "try:\n    import yaml\nexcept ImportError:\n    yaml = None\n"
      "x = 'q is mentioned'\ndef f():\n    import os\n    return c\n");
  std::vector<std::string> got;
  // A record prints as name@line:column, plus " read" and " kept" when those flags are set.
  for (const auto& i : r.imports)
    got.push_back(std::string(i.name.as_str()) + "@" + std::to_string(i.line) + ":" + std::to_string(i.column) + (i.read ? " read" : "") +
                  (i.kept ? " kept" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"os@2:8", "sys@2:12 kept", "a@2:24", "q@3:16 kept", "e@3:19",
                                           "json@4:8 kept", "yaml@6:12 kept", "os@11:12"}));
}

// A global declaration makes a function's import a module binding. So json, imported in load,
// counts as read through dump. yaml is never read and nothing keeps it.
TEST(Lexical, AGlobalImportIsReadWhereTheModuleReadsIt) {
  LexicalReport r = report_of("def load():\n    global json\n    import json\ndef dump(x):\n    return json.dumps(x)\n"
                              "def unused():\n    global yaml\n    import yaml\n");
  ASSERT_EQ(r.imports.size(), 2u);
  EXPECT_TRUE(r.imports[0].read);
  EXPECT_FALSE(r.imports[1].read || r.imports[1].kept);
  EXPECT_EQ(statuses(r), (std::vector<std::string>{"json:module", "x:local"}));
}

TEST(Lexical, LimitsSwitchTheAnalysisOff) {
  // Each of these forms alone is a limit: a wildcard import, a call to globals(), a bare eval
  // name, and the three type-parameter forms.
  const char* limited[] = {"from m import *\n", "print(globals())\n", "eval\n", "def f[T](): pass\n",
                           "class C[T]: pass\n", "type X = int\n"};
  for (const char* source : limited) {
    LexicalReport r = report_of(std::string("import os\n") + source);
    // On a limit without keep-going, nothing is reported, not even the os import that comes before
    // it.
    EXPECT_FALSE(r.complete) << source;
    EXPECT_TRUE(r.reads.empty() && r.imports.empty() && r.scopes.empty()) << source;
    // The notes hold the general LEXICAL_NOTE first and then exactly one message for this single
    // limit.
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_EQ(r.notes[0], tw::lint::LEXICAL_NOTE);
  }
  // Sorted, distinct messages; with keep-going the walk runs anyway.
  LexicalReport r = report_of("def f[T](x: T) -> T:\n    return eval(x)\neval\nfrom m import *\n", true);
  EXPECT_EQ(r.notes, (std::vector<std::string>{std::string(tw::lint::LEXICAL_NOTE), "Dynamic namespace access at line 2.",
                                               "Dynamic namespace access at line 3.", "Type parameter scope at line 1.",
                                               "Wildcard import at line 4."}));
  EXPECT_FALSE(r.complete);
  // Both annotations read T as local, from the type-parameter scope; in "return eval(x)", eval is
  // read before x.
  EXPECT_EQ(statuses(r), (std::vector<std::string>{"T:local", "T:local", "eval:builtin_or_implicit", "x:local",
                                                   "eval:builtin_or_implicit"}));
}

// The lint road's report (one walk that stops at the first limit) has the reads and
// imports of the full one, wherever in the module the limit stands, and leaves out
// only the scope records and the limits' messages.
TEST(Lexical, FindingsOnlyReportAgreesWithTheFullOne) {
  const char* sources[] = {
      "import os, sys\nclass C:\n    def m(self, __x):\n        return [y for y in self if __x]\nprint(sys)\n",
      "import os\ndef f():\n    return os\nx = eval\n",             // a limit after the reads
      "def f():\n    print(locals())\nimport os\n",                  // a limit in a function
      "import os\nfrom m import *\n",                                 // a wildcard import
      "import os\ntype X = int\n",                                    // a type-parameter scope
      "import os, json\n# type: json\nx = 'os'\n(z := 1)\nprint(z)\n",
  };
  for (const char* source : sources) {
    // Every source runs under both grammars, since the type statement and type parameters depend
    // on the grammar.
    for (tw::Grammar g : {tw::Grammar::Py312, tw::Grammar::Py314}) {
      LexicalReport full = report_of(source, false, g);
      LexicalReport lean = report_of(source, false, g, /*findings_only=*/true);
      EXPECT_EQ(statuses(lean), statuses(full)) << source;
      ASSERT_EQ(lean.imports.size(), full.imports.size()) << source;
      for (std::size_t i = 0; i < full.imports.size(); ++i) {
        EXPECT_EQ(lean.imports[i].name, full.imports[i].name) << source;
        EXPECT_EQ(lean.imports[i].read, full.imports[i].read) << source;
        EXPECT_EQ(lean.imports[i].kept, full.imports[i].kept) << source;
      }
      EXPECT_EQ(lean.complete, full.complete) << source;
      EXPECT_TRUE(lean.scopes.empty()) << source;
      // Even when a limit is hit, the lean report carries only the general note, without the
      // per-limit messages.
      EXPECT_EQ(lean.notes, std::vector<std::string>{std::string(tw::lint::LEXICAL_NOTE)}) << source;
    }
  }
}

TEST(Lexical, Scopes) {
  // Scopes are listed in the order the walk opens them, and parent is an index into this same
  // vector. The class, the method, the generator expression and the lambda follow the module.
  LexicalReport r = report_of("class C:\n    def m(self):\n        return (x for x in self)\nf = lambda: 1\n");
  ASSERT_EQ(r.scopes.size(), 5u);
  EXPECT_EQ(r.scopes[0].kind, "module");
  EXPECT_EQ(r.scopes[1].name, "C");
  EXPECT_EQ(r.scopes[1].kind, "class");
  EXPECT_EQ(r.scopes[2].name, "m");
  EXPECT_EQ(r.scopes[2].parent, 1u);
  EXPECT_EQ(r.scopes[3].name, "genexpr");
  EXPECT_EQ(r.scopes[3].parent, 2u);
  EXPECT_EQ(r.scopes[4].name, "lambda");
  // The module binds only C and f, in binding order.
  ASSERT_EQ(r.scopes[0].symbols.size(), 2u);
  EXPECT_EQ(r.scopes[0].symbols[0], "C");
  EXPECT_EQ(r.scopes[0].symbols[1], "f");
}

TEST(Lexical, WordCharacters) {
  std::vector<std::string_view> words;
  // Dots, hyphens, spaces and commas split words. Underscores, non-ASCII letters, Arabic-Indic
  // digits and superscript two stay inside words, while the middle dot is not a word character.
  tw::lint::split_words("a.b-c_d ünïcode 名前,x1 ٣ ²", words);
  EXPECT_EQ(words, (std::vector<std::string_view>{"a", "b", "c_d", "ünïcode", "名前", "x1", "٣", "²"}));
  EXPECT_FALSE(tw::lint::is_word_char(U'·'));
  EXPECT_TRUE(tw::lint::is_builtin_name("__build_class__"));
  EXPECT_FALSE(tw::lint::is_builtin_name("PythonFinalizationError"));  // 3.13's
}

}  // namespace
