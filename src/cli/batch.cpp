// twc batch --mode parse|locations|compile|tokenize|tokenize-strict|symtable --grammar 3.12|3.13|3.14
//
// Answers questions for the differential tests, in the same line protocol as the
// CPython oracle (tests/oracle): each stdin line is a JSON object {"id": any, "src":
// str}; each gets one stdout line, in order:
//   {"id": <the id exactly as given>, "ok": true, "dump": "<canonical tree dump>"}   parse
//   {"id": ..., "ok": true, "dump": "<node positions, cli/locations.h>"}               locations
//   {"id": ..., "ok": true}                                                          compile
//   {"id": ..., "ok": true, "table": {"kind", "name", "lineno", "symbols", "children"}} symtable
//   {"id": ..., "ok": false, "error": [line, offset, "message"]}  a syntax/compile error
//   {"id": ..., "ok": false, "exception": ["Kind", "message"]}    a bad question or an
//                                                                 internal fault
//   tokenize, tokenize-strict: see batch_tokenize.cpp
// Lines are answered as they arrive and the output is flushed whenever stdin has nothing
// more for the moment, so a client may keep one process for many batches. Surrogate
// escapes in "src" follow the mapping of cli/json.h.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "cli/json.h"
#include "cli/parse_report.h"
#include "cli/tables_json.h"
#include "cli/tokenize_common.h"
#include "support/grammar.h"
#include "support/stack.h"

namespace tw::cli {
namespace {

// An error as CPython's SyntaxError carries it: 1-based line, 1-based offset counted in
// characters, message. NO_POSITION stands for None (CPython gives no position for a few
// errors, such as a NUL character in the source); -1 is CPython's own "lost" line.
constexpr std::int64_t NO_POSITION = INT64_MIN;

struct SyntaxErrorTuple {
  std::int64_t line;
  std::int64_t offset;
  std::string message;
};

// ---------------------------------------------------------------------------------------
// The engine entries the modes call (cli/parse_report.h):
//
//   parse_dump:    parse `text` with grammar `g`; on success the canonical tree dump
//                  (dump_module) or, for the locations mode, the node positions; on a
//                  parser error its syntax_error_tuple (line, character offset,
//                  message).
//   compile_check: parse, then the compile-time checks (symbol table, code-generator
//                  refusals) in CPython's order; nothing when the module compiles,
//                  otherwise the first error, as CPython's compile() would report it
//                  (character offset, not the byte column of CompileError).
// A text nested too deeply for the engine is declined: its message starts with
// "(declined)" (CPython refuses such texts with errors of its own).
// ---------------------------------------------------------------------------------------
constexpr bool PARSE_READY = true;
constexpr bool COMPILE_READY = true;

// A refusal as CPython's SyntaxError fields.
SyntaxErrorTuple error_tuple(ParseFailure& f) {
  std::string message = (f.declined ? "(declined) " : "") + std::move(f.message);
  if (f.nul) return SyntaxErrorTuple{NO_POSITION, NO_POSITION, std::move(message)};
  // Line 0: the compiler lost the position (CPython says line -1, offset 0).
  if (f.line == 0) return SyntaxErrorTuple{-1, 0, std::move(message)};
  return SyntaxErrorTuple{f.line, f.offset, std::move(message)};
}

std::expected<std::string, SyntaxErrorTuple> parse_dump(std::string_view text, Grammar g,
                                                        bool locations = false) {
  auto dump = parse_text(text, g, locations);
  if (dump) return std::move(*dump);
  return std::unexpected(error_tuple(dump.error()));
}

std::optional<SyntaxErrorTuple> compile_check(std::string_view text, Grammar g) {
  auto failure = compile_text(text, g);
  if (!failure) return std::nullopt;
  return error_tuple(*failure);
}

// symtable.symtable(): parse, the future imports, the symbol table and its analysis;
// the analysed tables (cli/tables_json.h), or the refusal.
std::expected<std::string, SyntaxErrorTuple> symtable_dump(std::string_view text, Grammar g) {
  std::expected<std::string, SyntaxErrorTuple> result = std::unexpected(SyntaxErrorTuple{});
  on_big_stack([&] {
    auto parsed = compile::front_end(text, g, compile::Stage::Symtable, {.symbol_tables = true});
    if (!parsed) {
      result = std::unexpected(error_tuple(parsed.error()));
      return;
    }
    const compile::SymbolTables* tables = &*parsed->tables;
    std::string out;
    write_tables(out, *tables);
    result = std::move(out);
  });
  return result;
}

enum class Mode { Parse, Locations, Compile, Tokenize, TokenizeStrict, Symtable };

void write_position(std::string& out, std::int64_t v) {
  if (v == NO_POSITION) out += "null";
  else out += std::to_string(v);
}

void write_error(std::string& out, const SyntaxErrorTuple& e) {
  out += "\"ok\": false, \"error\": [";
  write_position(out, e.line);
  out += ", ";
  write_position(out, e.offset);
  out += ", ";
  json::write_string(out, e.message);
  out += ']';
}

void write_exception(std::string& out, std::string_view kind, std::string_view message) {
  out += "\"ok\": false, \"exception\": [";
  json::write_string(out, kind);
  out += ", ";
  json::write_string(out, message);
  out += ']';
}

// One question line to one answer line (appended to `out`, with its newline).
void answer(std::string& out, std::string_view line, Mode mode, Grammar g) {
  auto fields = json::parse_object(line);
  std::string_view id = "null";
  const json::Field* src = nullptr;
  if (fields) {
    for (const auto& f : *fields) {
      if (f.key == "id") id = f.raw;
      else if (f.key == "src") src = &f;
    }
  }
  out += "{\"id\": ";
  out += id;
  out += ", ";
  if (!fields) {
    write_exception(out, "BadQuestion", fields.error());
  } else if (!src || !json::is_string(src->raw)) {
    write_exception(out, "BadQuestion", "\"src\" must be a string");
  } else if (auto text = json::decode_string(src->raw); !text) {
    write_exception(out, "BadQuestion", text.error());
  } else {
    try {
      if (mode == Mode::Tokenize || mode == Mode::TokenizeStrict) {
        answer_tokenize(out, *text, g, mode == Mode::TokenizeStrict);
      } else if (mode == Mode::Parse || mode == Mode::Locations) {
        auto dump = parse_dump(*text, g, mode == Mode::Locations);
        if (dump) {
          out += "\"ok\": true, \"dump\": ";
          json::write_string(out, *dump);
        } else {
          write_error(out, dump.error());
        }
      } else if (mode == Mode::Compile) {
        if (auto error = compile_check(*text, g)) write_error(out, *error);
        else out += "\"ok\": true";
      } else {
        auto table = symtable_dump(*text, g);
        if (table) {
          out += "\"ok\": true, \"table\": ";
          out += *table;
        } else {
          write_error(out, table.error());
        }
      }
    } catch (const std::exception& e) {
      write_exception(out, "Fault", e.what());
    }
  }
  out += "}\n";
}

bool write_all(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(1, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int output_failed() {
  std::fprintf(stderr, "twc batch: the output cannot be written: %s\n", std::strerror(errno));
  return 2;
}

int usage(const char* why) {
  std::fprintf(stderr, "twc batch: %s\nusage: twc batch --mode parse|locations|compile|tokenize|tokenize-strict|symtable --grammar 3.12|3.13|3.14\n", why);
  return 2;
}

int run_batch(const std::vector<std::string>& args) {
  std::optional<Mode> mode;
  std::optional<Grammar> grammar;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--mode" && has_value) {
      const std::string& m = args[++i];
      if (m == "parse") mode = Mode::Parse;
      else if (m == "locations") mode = Mode::Locations;
      else if (m == "compile") mode = Mode::Compile;
      else if (m == "symtable") mode = Mode::Symtable;
      else if (m == "tokenize") mode = Mode::Tokenize;
      else if (m == "tokenize-strict") mode = Mode::TokenizeStrict;
      else return usage("unknown mode");
    } else if (args[i] == "--grammar" && has_value) {
      grammar = parse_grammar(args[++i]);
      if (!grammar) return usage("unknown grammar");
    } else {
      return usage("unknown argument");
    }
  }
  if (!mode || !grammar) return usage("--mode and --grammar are required");
  if ((*mode != Mode::Compile && *mode != Mode::Symtable && !PARSE_READY) ||
      ((*mode == Mode::Compile || *mode == Mode::Symtable) && !COMPILE_READY)) {
    std::fprintf(stderr, "twc batch: cannot %s yet: the front end is not built into twc\n",
                 *mode == Mode::Compile || *mode == Mode::Symtable ? "compile" : "parse");
    return 3;
  }

  std::string pending;  // the start of a line whose end has not arrived
  std::string out;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("twc batch: read");
      return 2;
    }
    if (n == 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      // Every line gets its answer, a blank one too (a client waits for one per line).
      answer(out, std::string_view(pending.data() + start, nl - start), *mode, *grammar);
    }
    pending.erase(0, start);
    if (!write_all(out)) return output_failed();
    out.clear();
  }
  if (pending.find_first_not_of(" \t\r") != std::string::npos) answer(out, pending, *mode, *grammar);
  return write_all(out) ? 0 : output_failed();
}

const char BATCH_HELP[] =
    "Answers questions about Python source, one JSON object per line (JSON lines), for\n"
    "programs that keep one twc process and send it many texts.\n"
    "\n"
    "Each line of standard input is an object {\"id\": any JSON value, \"src\": \"source text\"}.\n"
    "Each gets exactly one line on standard output, in input order, carrying the id as given:\n"
    "  {\"id\": ..., \"ok\": true, \"dump\": \"...\"}\n"
    "      parse: the tree as CPython's ast.dump(tree); locations: every node's positions\n"
    "  {\"id\": ..., \"ok\": true}\n"
    "      compile: the text compiles\n"
    "  {\"id\": ..., \"ok\": true, \"table\": {\"kind\", \"name\", \"lineno\", \"symbols\", \"children\"}}\n"
    "      symtable: the symbol tables\n"
    "  {\"id\": ..., \"ok\": true, \"tokens\": [[type, string, [line, col], [line, col]], ...]}\n"
    "      tokenize (the formatter's scan), tokenize-strict (the parser's, byte columns)\n"
    "  {\"id\": ..., \"ok\": false, \"error\": [line, offset, \"message\"]}\n"
    "      CPython's SyntaxError for the text\n"
    "  {\"id\": ..., \"ok\": false, \"exception\": [\"Kind\", \"message\"]}\n"
    "      a line that is no question (id null when it has none), or an internal fault\n"
    "Lines are answered as they arrive; output is flushed whenever standard input has\n"
    "nothing more for the moment, so a client can write a batch and read its answers.\n"
    "Lone surrogates in \"src\" are allowed as \\uD800-\\uDFFF escapes.\n"
    "\n"
    "Example:\n"
    "  $ printf '{\"id\": 1, \"src\": \"x = (\"}\\n' | twc batch --mode compile --grammar 3.12\n"
    "  {\"id\": 1, \"ok\": false, \"error\": [1, 5, \"'(' was never closed\"]}\n"
    "\n"
    "Exit status: 0 at the end of input, 2 on a usage error or when the input cannot be\n"
    "read or the output written.\n";

const Command BATCH{"batch", "batch --mode parse|locations|compile|tokenize|tokenize-strict|symtable --grammar 3.12|3.13|3.14   (JSON lines in and out)",
                    run_batch, BATCH_HELP};

}  // namespace
}  // namespace tw::cli
