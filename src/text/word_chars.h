#pragma once
// Word characters for splitting text into words: "_" and the characters for which
// Python 3.12's str.isalnum() holds (Unicode 15.0), whatever the grammar. The table is
// data/unicode/word_ranges.txt (tools/gen_lexical_tables.py), parsed once on first use.
namespace tw::text {

bool is_word_char(char32_t c);

}  // namespace tw::text
