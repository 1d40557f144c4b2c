#pragma once
// Named pieces of a road's work, for the benchmark's split of where a file's time goes.
// A road takes a nullable pointer and marks the end of each piece; without a clock the
// marks cost a null test.
#include <string_view>

namespace tw {

class PhaseClock {
 public:
  virtual ~PhaseClock() = default;
  // The piece that just ended (the time since the previous mark is its).
  virtual void mark(std::string_view piece) = 0;
};

inline void mark(PhaseClock* clock, std::string_view piece) {
  if (clock) clock->mark(piece);
}

}  // namespace tw
