#pragma once
// The worker pool of one batch call: `jobs` threads with 64 MiB stacks, and an
// order-preserving parallel map over them. The inputs are split recursively: a worker
// halves its range, keeps the first half and leaves the second in its queue, where an
// idle worker takes it (the oldest, largest piece first). So a few huge files never
// hold up the others: whoever is free takes what is left.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/stack.h"

namespace tw::engine {

// A positive number here is the thread count for jobs = 0 (else one per logical
// processor).
inline constexpr std::string_view THREADS_VARIABLE = "TIDEWRIGHT_THREADS";

// The number of threads for `jobs`: itself when positive, else the variable above when
// it holds a positive number, else one per logical processor (at least 1).
std::size_t pool_threads(std::size_t jobs);

class Pool {
 public:
  // Starts `threads` workers (at least 1). When one cannot be started, the others are
  // stopped and the system's error text is returned ("... (os error N)").
  static std::expected<std::unique_ptr<Pool>, std::string> make(std::size_t threads);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  std::size_t size() const { return workers_.size(); }

  // Calls `each`(i) for every i in [0, n) on the workers and waits for all. When some
  // call throws, the remaining calls are skipped and the first exception is rethrown
  // here. While it waits, `stop` (when given) is asked on the calling thread every
  // STOP_INTERVAL; once it says true, the calls not yet begun are skipped (those under
  // way end first): so Ctrl-C takes effect between two files.
  void for_each(std::size_t n, const std::function<void(std::size_t)>& each, const std::function<bool()>& stop = {});

  // Results in input order, whatever the scheduling (a skipped input keeps T{}).
  template <class T, class F>
  std::vector<T> map(std::size_t n, F&& f, const std::function<bool()>& stop = {}) {
    std::vector<T> out(n);
    for_each(n, [&](std::size_t i) { out[i] = f(i); }, stop);
    return out;
  }

  static constexpr std::chrono::milliseconds STOP_INTERVAL{50};

 private:
  struct Range {
    std::size_t lo = 0;
    std::size_t hi = 0;
  };
  Pool() = default;
  void work(std::size_t me);
  bool take(std::size_t me, Range& out);  // with the lock held
  void run(std::size_t me, Range range);

  std::mutex mutex_;
  std::condition_variable wake_;  // workers: new ranges or stop
  std::condition_variable done_;  // the caller: every call of the job has ended
  std::vector<std::deque<Range>> queues_;
  std::vector<std::unique_ptr<StackThread>> workers_;
  const std::function<void(std::size_t)>* each_ = nullptr;
  std::size_t pending_ = 0;  // calls of the current job not yet ended
  std::exception_ptr error_;
  bool failed_ = false;
  bool stop_ = false;
};

}  // namespace tw::engine
