#include "support/regex.h"

#include <pcre2.h>

#include <memory>
#include <string>

#include "support/fault.h"

namespace tw {

namespace {

const pcre2_code* as_code(const void* p) { return static_cast<const pcre2_code*>(p); }

struct MatchDataDeleter {
  void operator()(pcre2_match_data* md) const { pcre2_match_data_free(md); }
};

}  // namespace

const void* LazyRegex::code() const {
  std::call_once(once_, [this] {
    std::uint32_t options = PCRE2_DOLLAR_ENDONLY;
    if (mode_ == RegexMode::Unicode) options |= PCRE2_UTF | PCRE2_UCP;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_), PCRE2_ZERO_TERMINATED,
                                         options, &error, &offset, nullptr);
    if (!compiled) {
      PCRE2_UCHAR text[256];
      pcre2_get_error_message(error, text, sizeof text);
      fault("regular expression does not compile at " + std::to_string(offset) + ": " +
            reinterpret_cast<const char*>(text) + ": " + pattern_);
    }
    // The compiled pattern lives for the whole process and is only read from now on.
    code_ = compiled;
  });
  return code_;
}

std::optional<RegexMatch> LazyRegex::run(std::string_view subject, std::size_t from, bool anchored) const {
  const pcre2_code* re = as_code(code());
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> md(pcre2_match_data_create_from_pattern(re, nullptr));
  if (!md) fault("out of memory for regular-expression match data");
  // In Unicode mode PCRE2 validates the subject as UTF-8; an invalid subject is an
  // internal fault (the engine only searches decoded text).
  int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                       anchored ? PCRE2_ANCHORED : 0, md.get(), nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) {
    PCRE2_UCHAR text[256];
    pcre2_get_error_message(rc, text, sizeof text);
    fault(std::string("regular-expression search failed: ") + reinterpret_cast<const char*>(text));
  }
  std::uint32_t count = pcre2_get_ovector_count(md.get());
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
  RegexMatch m;
  m.subject_ = subject;
  m.code_ = re;
  m.groups_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    m.groups_[i] = Capture{ov[2 * i], ov[2 * i + 1]};
  }
  return m;
}

std::optional<RegexMatch> LazyRegex::search(std::string_view subject, std::size_t from) const {
  return run(subject, from, false);
}

std::optional<RegexMatch> LazyRegex::match_at(std::string_view subject, std::size_t from) const {
  return run(subject, from, true);
}

std::vector<std::string_view> LazyRegex::split(std::string_view subject) const {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  std::size_t from = 0;
  while (from <= subject.size()) {
    auto m = search(subject, from);
    if (!m) break;
    if (m->end() == m->start()) {
      // An empty match splits nothing; step over one character and go on.
      if (m->start() >= subject.size()) break;
      std::size_t step = 1;
      if (mode_ == RegexMode::Unicode)
        while (m->start() + step < subject.size() &&
               (static_cast<unsigned char>(subject[m->start() + step]) & 0xC0) == 0x80)
          ++step;
      from = m->start() + step;
      continue;
    }
    pieces.push_back(subject.substr(piece_start, m->start() - piece_start));
    piece_start = from = m->end();
  }
  pieces.push_back(subject.substr(piece_start));
  return pieces;
}

std::optional<std::string_view> RegexMatch::group(std::size_t group) const {
  if (group >= groups_.size() || !groups_[group]) return std::nullopt;
  return subject_.substr(groups_[group]->start, groups_[group]->end - groups_[group]->start);
}

std::optional<std::string_view> RegexMatch::named(std::string_view name) const {
  std::string key(name);
  int number = pcre2_substring_number_from_name(as_code(code_), reinterpret_cast<PCRE2_SPTR>(key.c_str()));
  if (number < 0) fault("regular expression has no group named " + key);
  return group(static_cast<std::size_t>(number));
}

}  // namespace tw
