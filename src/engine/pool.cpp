#include "engine/pool.h"

#include <cstdlib>
#include <thread>
#include <utility>

#include "support/os_error.h"

namespace tw::engine {

std::size_t pool_threads(std::size_t jobs) {
  if (jobs > 0) return jobs;
  if (const char* value = std::getenv(std::string(THREADS_VARIABLE).c_str())) {
    char* end = nullptr;
    unsigned long long n = std::strtoull(value, &end, 10);
    if (end != value && *end == '\0' && n > 0 && value[0] != '-') return static_cast<std::size_t>(n);
  }
  unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

std::expected<std::unique_ptr<Pool>, std::string> Pool::make(std::size_t threads) {
  if (threads == 0) threads = 1;
  std::unique_ptr<Pool> pool(new Pool());
  pool->queues_.resize(threads);
  pool->workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    auto worker = std::make_unique<StackThread>();
    if (int rc = worker->start([p = pool.get(), i] { p->work(i); }, BIG_STACK_SIZE)) {
      return std::unexpected(os_error_text(rc));  // ~Pool stops the started workers
    }
    pool->workers_.push_back(std::move(worker));
  }
  return pool;
}

Pool::~Pool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker->join();
}

bool Pool::take(std::size_t me, Range& out) {
  if (!queues_[me].empty()) {  // own work: the most recent (smallest) piece
    out = queues_[me].back();
    queues_[me].pop_back();
    return true;
  }
  for (std::size_t k = 1; k < queues_.size(); ++k) {  // another's: its oldest (largest)
    auto& q = queues_[(me + k) % queues_.size()];
    if (!q.empty()) {
      out = q.front();
      q.pop_front();
      return true;
    }
  }
  return false;
}

void Pool::work(std::size_t me) {
  std::unique_lock lock(mutex_);
  for (;;) {
    Range range;
    if (take(me, range)) {
      lock.unlock();
      run(me, range);
      lock.lock();
      continue;
    }
    if (stop_) return;
    wake_.wait(lock);
  }
}

void Pool::run(std::size_t me, Range range) {
  while (range.hi - range.lo > 1) {
    std::size_t mid = range.lo + (range.hi - range.lo) / 2;
    {
      std::lock_guard lock(mutex_);
      queues_[me].push_back({mid, range.hi});
    }
    wake_.notify_one();
    range.hi = mid;
  }
  bool skip;
  {
    std::lock_guard lock(mutex_);
    skip = failed_;
  }
  std::exception_ptr error;
  if (!skip) {
    try {
      (*each_)(range.lo);
    } catch (...) {
      error = std::current_exception();
    }
  }
  std::lock_guard lock(mutex_);
  if (error && !failed_) {
    failed_ = true;
    error_ = std::move(error);
  }
  if (--pending_ == 0) done_.notify_all();
}

void Pool::for_each(std::size_t n, const std::function<void(std::size_t)>& each, const std::function<bool()>& stop) {
  if (n == 0) return;
  std::unique_lock lock(mutex_);
  each_ = &each;
  pending_ = n;
  failed_ = false;
  error_ = nullptr;
  queues_[0].push_back({0, n});
  wake_.notify_all();
  if (stop) {
    while (!done_.wait_for(lock, STOP_INTERVAL, [&] { return pending_ == 0; })) {
      if (failed_) continue;  // skipping already
      lock.unlock();
      const bool stopping = stop();
      lock.lock();
      if (stopping) failed_ = true;  // the calls not yet begun are skipped
    }
  }
  done_.wait(lock, [&] { return pending_ == 0; });
  each_ = nullptr;
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace tw::engine
