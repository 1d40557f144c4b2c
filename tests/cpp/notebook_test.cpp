// The notebook road with a formatter we control: the fake below spaces `=` and ends
// the text with a line break (as the real formatter does), and fails with a syntax
// error on a line that starts with one of IPython's escapes or ends with `?` (so a
// line that reached it shows), and with a plain failure on "FAIL".
#include <gtest/gtest.h>

#include <string>

#include "notebook/ipython.h"
#include "notebook/notebook.h"

namespace nb = tw::notebook;

namespace {

std::expected<std::string, nb::CellFailure> fake_format(std::string_view source) {
  std::string out;
  std::uint32_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (i == line_start) {
      const auto rest = source.substr(i, source.find('\n', i) - i);
      const auto first = rest.find_first_not_of(" ");
      const auto last = rest.find_last_not_of(" ");
      if ((first != std::string_view::npos && std::string_view("%!?/,;").find(rest[first]) != std::string_view::npos) ||
          (last != std::string_view::npos && rest[last] == '?'))
        return std::unexpected(nb::CellFailure{"invalid syntax", line});
    }
    if (c == '\n') ++line, line_start = i + 1;
    if (c == 'F' && source.substr(i, 4) == "FAIL") return std::unexpected(nb::CellFailure{"plain failure", {}});
    if (c == '=' && i > line_start && source[i - 1] != ' ' && source[i - 1] != '=' && i + 1 < source.size() &&
        source[i + 1] != '=') {
      out += " = ";
      continue;
    }
    out += c;
  }
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

std::string run(std::string_view text, std::string_view path = "dir/nb.ipynb") {
  auto result = nb::format_notebook(text, path, fake_format);
  return result ? *result : "refused: " + result.error();
}

std::string notebook(std::string_view cells, std::string_view metadata = "{}") {
  return "{\"cells\": [" + std::string(cells) + "], \"metadata\": " + std::string(metadata) +
         ", \"nbformat\": 4, \"nbformat_minor\": 5}";
}

std::string code(std::string_view source) { return "{\"cell_type\": \"code\", \"source\": " + std::string(source) + "}"; }

}  // namespace

TEST(Notebook, ShapeRefusals) {
  struct Case {
    std::string text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"[]", "refused: Expected a notebook with nbformat 4"},
      {"{\"cells\": [], \"nbformat\": 4.0}", "refused: Expected a notebook with nbformat 4"},
      {"{\"cells\": [], \"nbformat\": \"4\"}", "refused: Expected a notebook with nbformat 4"},
      {"{\"cells\": []}", "refused: Expected a notebook with nbformat 4"},
      {"{\"cells\": [], \"nbformat\": 4, \"metadata\": []}", "refused: Notebook metadata must be an object"},
      {notebook("", R"({"kernelspec": {"language": "R"}})"), "refused: Only Python notebooks are supported"},
      {notebook("", R"({"kernelspec": []})"), "refused: Only Python notebooks are supported"},
      {notebook("", R"({"language_info": {"name": 3}})"), "refused: Only Python notebooks are supported"},
      {notebook("", R"({"language_info": {"name": "julia"}, "kernelspec": {"language": "python"}})"),
       "refused: Only Python notebooks are supported"},
      {"{\"nbformat\": 4}", "refused: Notebook cells must be an array"},
      {"{\"nbformat\": 4, \"cells\": {}}", "refused: Notebook cells must be an array"},
      {notebook("3"), "refused: Invalid notebook cell 1"},
      {notebook(code("\"\"") + ", {\"source\": \"\"}"), "refused: Invalid notebook cell 2"},
      {notebook("{\"cell_type\": \"heading\", \"source\": \"\"}"), "refused: Invalid notebook cell 1"},
      {notebook("{\"cell_type\": \"markdown\"}"), "refused: Cell 1 source must be a string or string array"},
      {notebook(code("[\"a\", 1]")), "refused: Cell 1 source must be a string or string array"},
      {notebook(code("null")), "refused: Cell 1 source must be a string or string array"},
      // Every cell is checked before any is formatted.
      {notebook(code("\"FAIL\"") + ", 7"), "refused: Invalid notebook cell 2"},
      {notebook(code("\"a=1\"")) + " x", "refused: Extra data: line 1 column 105 (char 104)"},
      {notebook(code("\"a=1\"") + R"(, {"cell_type": "code", "source": "", "outputs": [{"a": 1, "a": 2}]})"),
       "refused: Notebook contains duplicate JSON keys"},
      {notebook("{\"cell_type\": \"code\", \"source\": \"\", \"x\": NaN}"),
       "refused: Unsupported notebook JSON constant: NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.text), c.expected) << c.text;
}

TEST(Notebook, LanguagesThatCountAsPython) {
  for (const char* metadata : {R"({})", R"({"kernelspec": {"language": "Python"}})",
                               R"({"language_info": {"name": "python3"}, "kernelspec": {"name": "x"}})",
                               R"({"kernelspec": {"display_name": "Py"}, "language_info": {}})"}) {
    const auto text = notebook(code("\"a=1\""), metadata);
    EXPECT_NE(run(text).find("\"a = 1\""), std::string::npos) << metadata;
  }
  const std::string bare = "{\"nbformat\": 4, \"cells\": [" + code("\"a=1\"") + "]}";
  EXPECT_EQ(run(bare), "{\"nbformat\": 4, \"cells\": [" + code("\"a = 1\"") + "]}");
}

TEST(Notebook, OnlyChangedCodeSourcesAreRewritten) {
  const std::string text = notebook(
      "{\"cell_type\": \"markdown\", \"source\": [\"a=1\\n\"]},\n"
      "  {\"cell_type\": \"raw\", \"source\": \"b=2\"},\n"
      "  {\"cell_type\": \"code\", \"metadata\": {\"x\": \"c=3\"}, \"source\": [\n    \"x=1\\n\",\n    \"y = 2\"\n   ],"
      " \"outputs\": []},\n"
      "  {\"cell_type\": \"code\", \"source\": \"z = 3\\n\"},\n"
      "  {\"cell_type\": \"code\", \"source\": \"q=\\u00e9\"}");
  const std::string expected = notebook(
      "{\"cell_type\": \"markdown\", \"source\": [\"a=1\\n\"]},\n"
      "  {\"cell_type\": \"raw\", \"source\": \"b=2\"},\n"
      "  {\"cell_type\": \"code\", \"metadata\": {\"x\": \"c=3\"}, \"source\": [\"x = 1\\n\", \"y = 2\"],"
      " \"outputs\": []},\n"
      "  {\"cell_type\": \"code\", \"source\": \"z = 3\\n\"},\n"
      "  {\"cell_type\": \"code\", \"source\": \"q = \\u00e9\"}");
  EXPECT_EQ(run(text), expected);
  // A formatted notebook comes back byte for byte.
  EXPECT_EQ(run(expected), expected);
}

TEST(Notebook, WrittenSourcesKeepFormAndEscapingStyle) {
  // Raw UTF-8 documents get raw UTF-8; control characters are escaped.
  EXPECT_EQ(run(notebook(code("[\"s=\\\"\xc3\xa9\\t\\\"\\r\\n\", \"t=1\\r\", \"u=2\"]"))),
            notebook(code("[\"s = \\\"\xc3\xa9\\t\\\"\\r\\n\", \"t = 1\\r\", \"u = 2\"]")));
  EXPECT_EQ(run(notebook(code("[]"))), notebook(code("[]")));
  EXPECT_EQ(run(notebook(code("[\"\"]"))), notebook(code("[\"\"]")));
  // Escaped-ASCII documents stay ASCII.
  EXPECT_EQ(run(notebook(code("\"s=\\\"\xf0\x9f\x98\x80\\\"\""))), notebook(code("\"s = \\\"\xf0\x9f\x98\x80\\\"\"")));
  EXPECT_EQ(run(notebook(code("\"s=\\\"\\u00e9\xf0\x9f\x98\x80\\\"\""), R"({"n": "\u00e9"})")),
            notebook(code("\"s = \\\"\xc3\xa9\xf0\x9f\x98\x80\\\"\""), R"({"n": "\u00e9"})"));
  EXPECT_EQ(run(notebook(code("\"s=\\\"\\u00E9\\uD83D\\uDE00\\\"\""))),
            notebook(code("\"s = \\\"\\u00E9\\uD83D\\uDE00\\\"\"")));
}

TEST(Notebook, CellFailuresNameTheCell) {
  EXPECT_EQ(run(notebook(code("\"a=1\"") + ", " + code("[\"x = (1\\n\", \"% 2)\"]"))),
            "refused: Cannot format dir/nb.ipynb#cell=2: invalid syntax (nb.ipynb#cell=2, line 2)");
  EXPECT_EQ(run(notebook(code("\"FAIL\"")), "nb.ipynb"), "refused: Cannot format nb.ipynb#cell=1: plain failure");
  EXPECT_EQ(run(notebook(code("\"x = '\\udc80'\""))),
            "refused: Cannot format dir/nb.ipynb#cell=1: cell source holds an unpaired surrogate escape");
  // A markdown cell is never formatted, whatever it holds.
  EXPECT_EQ(run(notebook("{\"cell_type\": \"markdown\", \"source\": \"FAIL \\udc80\"}")),
            notebook("{\"cell_type\": \"markdown\", \"source\": \"FAIL \\udc80\"}"));
}

// The cell formatter as the notebook road calls it: IPython lines set aside, the final
// line break state kept.
TEST(Notebook, CellsKeepTheirFinalLineBreakState) {
  struct Case {
    std::string_view source;
    std::optional<std::string_view> formatted;  // nullopt: unchanged
  };
  const Case cases[] = {
      {"a=1", "a = 1"},
      {"a=1\n", "a = 1\n"},
      {"a = 1", std::nullopt},
      {"a = 1\n", std::nullopt},
      {"a=1\r\nb=2", "a = 1\r\nb = 2"},
      {"a=1\r\nb=2\r\n", "a = 1\r\nb = 2\r\n"},
      {"", std::nullopt},
      // Without a final line break, the text keeps none, even after blank lines.
      {"a=1\n\n   ", "a = 1\n\n   "},
      {"a=1\r\n\r\n", "a = 1\r\n\r\n"},
  };
  for (const auto& c : cases) {
    auto result = nb::format_cell_source(c.source, fake_format);
    ASSERT_TRUE(result.has_value()) << c.source;
    EXPECT_EQ(*result, c.formatted) << c.source;
  }
}

TEST(Notebook, IPythonLinesAreKeptAndTheRestFormatted) {
  struct Case {
    std::string_view source;
    std::string_view formatted;  // empty: unchanged
  };
  const Case cases[] = {
      {"%matplotlib inline\nx=1", "%matplotlib inline\nx = 1"},
      {"!pip install x==1\nx=1\n", "!pip install x==1\nx = 1\n"},
      {"files = !ls  -la\nfiles=2", "files = !ls  -la\nfiles = 2"},
      {"t=%timeit -o f(a=1)\ny=2", "t=%timeit -o f(a=1)\ny = 2"},
      {"np.load?\nx=1", "np.load?\nx = 1"},
      {"np.*load*??  \nx=1", "np.*load*??  \nx = 1"},
      {"??np.load\n?x\nx=1", "??np.load\n?x\nx = 1"},
      {"for i in range(3):\n    !echo $i it's\n    x=i", "for i in range(3):\n    !echo $i it's\n    x = i"},
      {"!echo a \\\n  b c=d\nx=1", "!echo a \\\n  b c=d\nx = 1"},
      {"/print a\n,f a b\n;f c\nx=1", "/print a\n,f a b\n;f c\nx = 1"},
      // Cell magics own the whole cell.
      {"%%bash\nx=1", ""},
      {"\n  %%time\nx=1\n", ""},
      // Not IPython (the fake formatter sees them and fails): inside brackets, strings,
      // comments and continuations.
      {"x=(a\n% b)", "FAILS"},
      {"s='''\n%s\n!x\n'''\ny=1", "FAILS"},
      {"s=f'{x!r}'\n!ls\ny=1", "s = f'{x!r}'\n!ls\ny = 1"},
      {"s=f\"{d[\"k\"]:{w}}\"\n!ls\ny=1", "s = f\"{d[\"k\"]:{w}}\"\n!ls\ny = 1"},
      {"x=1 # why?\n", "FAILS"},
      {"x=1 + \\\n  2?\n", "FAILS"},
      {"x='why?'\n", "x = 'why?'\n"},
      {"x==1\n", ""},
  };
  for (const auto& c : cases) {
    auto result = nb::format_cell_source(c.source, fake_format);
    if (c.formatted == "FAILS") {
      EXPECT_FALSE(result.has_value()) << c.source;
      continue;
    }
    ASSERT_TRUE(result.has_value()) << c.source << ": " << result.error().message;
    if (c.formatted.empty()) EXPECT_EQ(*result, std::nullopt) << c.source;
    else EXPECT_EQ(result->value_or("<unchanged>"), c.formatted) << c.source;
  }
}

TEST(Notebook, PlaceholdersCannotMeetUserCode) {
  // The cell already uses the placeholder's name: another one is chosen, and a
  // formatter that drops or moves a placeholder makes the cell fail instead.
  auto result = nb::format_cell_source("_tw_ipython_line_0=1\n!ls\n", fake_format);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "_tw_ipython_line_0 = 1\n!ls\n");
  // Names made to look like placeholders, however long, are no trouble (nor slow).
  const std::string name = "_tw_ipython_line" + std::string(200000, '_');
  auto long_name = nb::format_cell_source(name + "=1\n" + name + "0\n!ls\n", fake_format);
  ASSERT_TRUE(long_name.has_value());
  EXPECT_EQ(*long_name, name + " = 1\n" + name + "0\n!ls\n");
  auto dropping = [](std::string_view) -> std::expected<std::string, nb::CellFailure> { return "x = 1\n"; };
  EXPECT_FALSE(nb::format_cell_source("!ls\nx=1\n", dropping).has_value());
  auto doubling = [](std::string_view s) -> std::expected<std::string, nb::CellFailure> {
    return std::string(s) + std::string(s);
  };
  EXPECT_FALSE(nb::format_cell_source("!ls\nx=1\n", doubling).has_value());
}
