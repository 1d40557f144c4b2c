// twc lexical [--grammar 3.12|3.13|3.14] [--keep-going] PATH...
//
// The lexical binding report of each file, for comparing it with CPython's symtable
// module (tests/oracle/lexical_symtable.py). Per file a header line
//   == PATH complete|incomplete|refused
// then one line per read, in walk order: "LINE COLUMN STATUS NAME" (a trailing " A"
// for a read inside an annotation), and one per import: "import LINE COLUMN NAME
// [read] [kept]". Without --keep-going a module with a limit has no reads.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/files.h"
#include "compile/front_end.h"
#include "lint/lexical.h"
#include "support/files.h"
#include "support/stack.h"
#include "text/source.h"

namespace tw::cli {
namespace {

void report_file(const std::string& path, Grammar grammar, bool keep_going) {
  auto raw = read_file(path);
  auto text = raw ? text::decode_source(*raw) : std::nullopt;
  std::optional<compile::FrontEnd> fe;
  if (text) {
    auto parsed = compile::front_end(*text, grammar, compile::Stage::Compile, {.comments = true, .symbol_tables = true});
    if (parsed) fe = std::move(*parsed);
  }
  if (!fe) {
    std::printf("== %s refused\n", path.c_str());
    return;
  }
  std::vector<text::CommentRange> comments;
  for (auto [s, e] : fe->comments) comments.push_back({s, e});
  auto source = text::SourceFile::make(*text, comments);
  auto report = lint::analyze_with(fe->module->body, source, comments, *fe->tables, keep_going);
  std::printf("== %s %s\n", path.c_str(), report.complete ? "complete" : "incomplete");
  for (const auto& r : report.reads)
    std::printf("%zu %zu %s %s%s\n", r.line, r.column, std::string(lint::status_text(r.status)).c_str(), std::string(r.name.as_str()).c_str(),
                r.in_annotation ? " A" : "");
  for (const auto& i : report.imports)
    std::printf("import %zu %zu %s%s%s\n", i.line, i.column, std::string(i.name.as_str()).c_str(), i.read ? " read" : "", i.kept ? " kept" : "");
}

int run_lexical(const std::vector<std::string>& args) {
  Grammar grammar = configured_grammar();
  bool keep_going = false;
  std::vector<std::string> files, missing;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--grammar" && i + 1 < args.size()) {
      auto g = parse_grammar(args[++i]);
      if (!g) return 2;
      grammar = *g;
    } else if (args[i] == "--keep-going") {
      keep_going = true;
    } else {
      collect_python_files(args[i], files, missing);
    }
  }
  for (const auto& m : missing) std::fprintf(stderr, "%s: no such file or directory\n", m.c_str());
  run_with_stack([&] {
    for (const auto& f : files) report_file(f, grammar, keep_going);
  });
  return missing.empty() ? 0 : 2;
}

const Command LEXICAL{"lexical", "lexical [--grammar 3.12|3.13|3.14] [--keep-going] PATH...", run_lexical};

}  // namespace
}  // namespace tw::cli
