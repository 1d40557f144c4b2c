#pragma once
// Byte classes for the scanner's fast paths: a table per byte for the main dispatch
// and the word and blank runs, and word-at-a-time searches for the ends of names and
// of string bodies.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw::lexer::chars {

enum : std::uint8_t {
  WORD = 1,       // continues a name: ASCII letter, digit, '_', any non-ASCII byte
  WORD_START = 2, // starts a name: ASCII letter, '_', any non-ASCII byte
  BLANK = 4,      // space, tab, form feed
  OPERATOR = 8,   // one of + - * / % @ & | ^ ~ < > ( ) [ ] { } , : ; . = !
  DIGIT = 16,
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
    bool digit = c >= '0' && c <= '9';
    if (letter) t[c] |= WORD | WORD_START;
    if (digit) t[c] |= WORD | DIGIT;
    if (c == ' ' || c == '\t' || c == '\f') t[c] |= BLANK;
  }
  for (char c : std::string_view("+-*/%@&|^~<>()[]{},:;.=!")) t[static_cast<unsigned char>(c)] |= OPERATOR;
  return t;
}

inline constexpr std::array<std::uint8_t, 256> CLASSES = make_classes();

inline bool is(unsigned char c, std::uint8_t cls) { return (CLASSES[c] & cls) != 0; }

// What the main loop does with a token's first byte.
enum class Start : std::uint8_t {
  Word,       // a name or a string prefix
  Operator,   // an operator that is no bracket, '!' or ':' ('.' included: a '.' before a
              // digit is a number)
  Open,       // '(', '[' or '{'
  Close,      // ')', ']' or '}'
  Mark,       // '!' or ':' (they may end an f-string's replacement-field expression)
  Break,      // '\n' or '\r'
  Quote,      // a string without prefix
  Digit,      // a number
  Comment,    // '#'
  Backslash,  // a line continuation
  Other,      // stray punctuation or an invalid character
};

constexpr std::array<Start, 256> make_starts() {
  std::array<Start, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const auto cls = make_classes()[c];
    t[c] = (cls & WORD_START) ? Start::Word
           : (cls & DIGIT)    ? Start::Digit
           : (cls & OPERATOR) ? Start::Operator
                              : Start::Other;
  }
  t['\n'] = t['\r'] = Start::Break;
  t['"'] = t['\''] = Start::Quote;
  t['('] = t['['] = t['{'] = Start::Open;
  t[')'] = t[']'] = t['}'] = Start::Close;
  t['!'] = t[':'] = Start::Mark;
  t['#'] = Start::Comment;
  t['\\'] = Start::Backslash;
  return t;
}

inline constexpr std::array<Start, 256> STARTS = make_starts();

// ---- eight bytes at a time --------------------------------------------------------

inline constexpr std::uint64_t ONES = 0x0101010101010101ull;
inline constexpr std::uint64_t HIGH = 0x8080808080808080ull;

inline std::uint64_t load8(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The high bit of each byte of `w` that equals `c`; a byte above a true match may be
// flagged falsely (a borrow), so only the lowest flag is exact.
inline std::uint64_t bytes_equal(std::uint64_t w, unsigned char c) {
  const std::uint64_t x = w ^ (ONES * c);
  return (x - ONES) & ~x & HIGH;
}

// The high bit of each byte of `w` that continues a name (see WORD). For an ASCII
// byte x: x in [lo, hi] when (x | 0x80) - lo keeps the high bit and (hi | 0x80) - x
// keeps it too; no byte borrows from its neighbour.
inline std::uint64_t word_bytes(std::uint64_t w) {
  const std::uint64_t x = w & ~HIGH;
  auto in = [](std::uint64_t v, unsigned char lo, unsigned char hi) {
    return ((v | HIGH) - ONES * lo) & ((ONES * (hi | 0x80)) - v) & HIGH;
  };
  const std::uint64_t letters = in(x | (ONES * 0x20), 'a', 'z');  // case folded
  return letters | in(x, '0', '9') | in(x, '_', '_') | (w & HIGH);
}

// The end of the run of name bytes from `p` (WORD), and whether it holds a byte of a
// non-ASCII character.
struct WordRun {
  std::size_t end;
  bool non_ascii;
};

inline WordRun word_run(const unsigned char* b, std::size_t p, std::size_t size) {
  std::uint64_t high = 0;
  while (p + 8 <= size) {
    const std::uint64_t w = load8(b + p);
    const std::uint64_t stop = ~word_bytes(w) & HIGH;
    if (stop) {
      const std::size_t n = static_cast<std::size_t>(std::countr_zero(stop)) / 8;
      // Only the bytes of the name count for the non-ASCII flag.
      high |= w & HIGH & ((std::uint64_t{1} << (8 * n)) - 1);
      return {p + n, high != 0};
    }
    high |= w & HIGH;
    p += 8;
  }
  unsigned char seen = static_cast<unsigned char>(high ? 0x80 : 0);
  while (p < size && is(b[p], WORD)) seen |= b[p++];
  return {p, seen >= 0x80};
}

// The end of the run of spaces from `p`.
inline std::size_t space_run(const unsigned char* b, std::size_t p, std::size_t size) {
  while (p + 8 <= size) {
    if (const std::uint64_t other = load8(b + p) ^ (ONES * ' '))
      return p + static_cast<std::size_t>(std::countr_zero(other)) / 8;
    p += 8;
  }
  while (p < size && b[p] == ' ') ++p;
  return p;
}

// The first byte at or after `p` that may end or interrupt a string body: the quote
// `q`, a backslash or a line break; `size` when there is none.
inline std::size_t string_stop(const unsigned char* b, std::size_t p, std::size_t size, unsigned char q) {
#if defined(__SSE2__)
  // Sixteen bytes at a time through long bodies (docstrings).
  const __m128i quote = _mm_set1_epi8(static_cast<char>(q)), backslash = _mm_set1_epi8('\\'),
                lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  while (p + 16 <= size) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)))
      return p + static_cast<std::size_t>(std::countr_zero(mask));
    p += 16;
  }
#endif
  while (p + 8 <= size) {
    const std::uint64_t w = load8(b + p);
    const std::uint64_t stop = bytes_equal(w, q) | bytes_equal(w, '\\') | bytes_equal(w, '\n') | bytes_equal(w, '\r');
    if (stop) return p + static_cast<std::size_t>(std::countr_zero(stop)) / 8;
    p += 8;
  }
  while (p < size) {
    const unsigned char c = b[p];
    if (c == q || c == '\\' || c == '\n' || c == '\r') break;
    ++p;
  }
  return p;
}

}  // namespace tw::lexer::chars
