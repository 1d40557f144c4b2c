#include "cli/diff.h"

#include <algorithm>
#include <optional>

namespace tw::cli {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

namespace {

using Index = std::ptrdiff_t;

// A diagonal run of equal lines on some shortest path: from (x, y) to (u, v), and the
// number of edits of the whole path through it.
struct Snake {
  Index x, y, u, v, edits;
};

// The edit graph of two line lists; `compare` appends the edits of a sub-rectangle to
// `out`, splitting it at a middle snake and recursing, so that it only ever holds two
// arrays of furthest-reaching points.
class Differ {
 public:
  Differ(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b, std::vector<Edit>& out)
      : a_(a), b_(b), out_(out) {}

  // The edits of a[a0, a1) against b[b0, b1); false when more than `limit` are needed
  // (only the first call can fail: a part never needs more edits than the whole).
  bool compare(Index a0, Index a1, Index b0, Index b1, Index limit) {
    Index prefix = 0;
    while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) ++a0, ++b0, ++prefix;
    Index suffix = 0;
    while (a0 < a1 && b0 < b1 && a_[a1 - 1] == b_[b1 - 1]) --a1, --b1, ++suffix;
    out_.insert(out_.end(), static_cast<std::size_t>(prefix), Edit::Keep);
    if (a0 == a1 || b0 == b1) {
      out_.insert(out_.end(), static_cast<std::size_t>(a1 - a0), Edit::Delete);
      out_.insert(out_.end(), static_cast<std::size_t>(b1 - b0), Edit::Insert);
    } else {
      // Both parts are non-empty and differ at both ends: at least two edits, so both
      // halves around the snake are smaller than this part.
      const std::optional<Snake> s = middle_snake(a0, a1, b0, b1, limit);
      if (!s) return false;
      compare(a0, a0 + s->x, b0, b0 + s->y, limit);
      out_.insert(out_.end(), static_cast<std::size_t>(s->u - s->x), Edit::Keep);
      compare(a0 + s->u, a1, b0 + s->v, b1, limit);
    }
    out_.insert(out_.end(), static_cast<std::size_t>(suffix), Edit::Keep);
    return true;
  }

 private:
  // The furthest points reached on each diagonal k = x - y, searching forwards from
  // the top left and backwards from the bottom right (diagonals of the reversed lists);
  // the first overlap of the two frontiers gives a snake in the middle of a shortest
  // path. Coordinates are relative to (a0, b0).
  std::optional<Snake> middle_snake(Index a0, Index a1, Index b0, Index b1, Index limit) {
    const Index n = a1 - a0, m = b1 - b0, delta = n - m;
    const bool odd = (delta & 1) != 0;
    const Index most = std::min((n + m + 1) / 2, limit / 2 + 1);
    const auto size = static_cast<std::size_t>(2 * most + 3);
    forward_.assign(size, 0);
    backward_.assign(size, 0);
    const Index off = most + 1;
    auto fw = [&](Index k) -> Index& { return forward_[static_cast<std::size_t>(off + k)]; };
    auto bw = [&](Index k) -> Index& { return backward_[static_cast<std::size_t>(off + k)]; };
    for (Index d = 0; d <= most; ++d) {
      for (Index k = -d; k <= d; k += 2) {
        Index x = (k == -d || (k != d && fw(k - 1) < fw(k + 1))) ? fw(k + 1) : fw(k - 1) + 1;
        Index y = x - k;
        const Index sx = x, sy = y;
        while (x < n && y < m && a_[a0 + x] == b_[b0 + y]) ++x, ++y;
        fw(k) = x;
        const Index r = delta - k;  // the same diagonal, seen backwards
        if (odd && r >= -(d - 1) && r <= d - 1 && x + bw(r) >= n) return within(Snake{sx, sy, x, y, 2 * d - 1}, limit);
      }
      for (Index k = -d; k <= d; k += 2) {
        Index x = (k == -d || (k != d && bw(k - 1) < bw(k + 1))) ? bw(k + 1) : bw(k - 1) + 1;
        Index y = x - k;
        const Index sx = x, sy = y;
        while (x < n && y < m && a_[a1 - 1 - x] == b_[b1 - 1 - y]) ++x, ++y;
        bw(k) = x;
        const Index f = delta - k;
        if (!odd && f >= -d && f <= d && x + fw(f) >= n) return within(Snake{n - x, m - y, n - sx, m - sy, 2 * d}, limit);
      }
    }
    return std::nullopt;
  }

  static std::optional<Snake> within(const Snake& s, Index limit) {
    if (s.edits > limit) return std::nullopt;
    return s;
  }

  const std::vector<std::string_view>& a_;
  const std::vector<std::string_view>& b_;
  std::vector<Edit>& out_;
  std::vector<Index> forward_, backward_;
};

}  // namespace

std::vector<Edit> edit_script(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b,
                              std::size_t limit) {
  std::vector<Edit> script;
  script.reserve(a.size() + b.size());
  const auto n = static_cast<Index>(a.size()), m = static_cast<Index>(b.size());
  Differ differ(a, b, script);
  if (differ.compare(0, n, 0, m, static_cast<Index>(limit))) return script;
  // Too different: one replacement between the common ends.
  script.clear();
  Index head = 0;
  while (head < n && head < m && a[head] == b[head]) ++head;
  Index tail = 0;
  while (tail < n - head && tail < m - head && a[n - 1 - tail] == b[m - 1 - tail]) ++tail;
  script.insert(script.end(), static_cast<std::size_t>(head), Edit::Keep);
  script.insert(script.end(), static_cast<std::size_t>(n - head - tail), Edit::Delete);
  script.insert(script.end(), static_cast<std::size_t>(m - head - tail), Edit::Insert);
  script.insert(script.end(), static_cast<std::size_t>(tail), Edit::Keep);
  return script;
}

std::string unified_diff(const std::string& path, std::string_view before, std::string_view after) {
  const auto a = split_lines(before), b = split_lines(after);
  const std::vector<Edit> script = edit_script(a, b);
  std::string out = "--- " + path + "\n+++ " + path + "\n";
  constexpr std::size_t CONTEXT = 3;
  // Lines of a and of b before script position `at`, carried forward hunk by hunk.
  std::size_t at = 0, ai = 0, bi = 0;
  std::size_t i = 0;
  while (i < script.size()) {
    if (script[i] == Edit::Keep) {
      ++i;
      continue;
    }
    // A hunk: from CONTEXT keeps before the first edit to CONTEXT keeps after the last
    // edit that is not followed by more than 2 * CONTEXT keeps.
    const std::size_t start = std::max(at, i >= CONTEXT ? i - CONTEXT : 0);
    std::size_t end = i;
    for (std::size_t keeps = 0; end < script.size(); ++end) {
      keeps = script[end] == Edit::Keep ? keeps + 1 : 0;
      if (keeps > 2 * CONTEXT) break;
    }
    std::size_t last_edit = end;
    while (last_edit > i && script[last_edit - 1] == Edit::Keep) --last_edit;
    end = std::min(script.size(), last_edit + CONTEXT);
    for (; at < start; ++at) ai += script[at] != Edit::Insert, bi += script[at] != Edit::Delete;
    std::size_t an = 0, bn = 0;
    std::string body;
    for (std::size_t s = start; s < end; ++s) {
      std::string_view line = script[s] == Edit::Insert ? b[bi + bn] : a[ai + an];
      body += script[s] == Edit::Keep ? ' ' : script[s] == Edit::Delete ? '-' : '+';
      body.append(line);
      if (line.empty() || line.back() != '\n') body += "\n\\ No newline at end of file\n";
      an += script[s] != Edit::Insert;
      bn += script[s] != Edit::Delete;
    }
    out += "@@ -" + std::to_string(an ? ai + 1 : ai) + "," + std::to_string(an) + " +" +
           std::to_string(bn ? bi + 1 : bi) + "," + std::to_string(bn) + " @@\n" + body;
    i = end;
  }
  return out;
}

}  // namespace tw::cli
