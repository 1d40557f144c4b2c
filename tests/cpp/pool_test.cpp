// The worker pool: every input exactly once, results in input order, a few huge
// inputs do not hold up the rest, a failing call ends the map with its exception, a
// stop request skips what has not begun, and the thread count follows jobs and the
// environment variable. Runs under ThreadSanitizer in tests/run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/pool.h"
#include "support/stack.h"

namespace {

using tw::engine::Pool;

std::unique_ptr<Pool> pool_of(std::size_t threads) {
  auto pool = Pool::make(threads);
  EXPECT_TRUE(pool.has_value());
  return std::move(*pool);
}

TEST(Pool, EveryInputOnceInOrder) {
  for (std::size_t threads : {1u, 2u, 5u}) {
    auto pool = pool_of(threads);
    EXPECT_EQ(pool->size(), threads);
    for (std::size_t n : {0u, 1u, 2u, 3u, 17u, 1000u}) {
      std::vector<std::atomic<int>> calls(n);
      auto out = pool->map<std::string>(n, [&](std::size_t i) {
        calls[i]++;
        return std::to_string(i * i);
      });
      ASSERT_EQ(out.size(), n);
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(calls[i].load(), 1);
        EXPECT_EQ(out[i], std::to_string(i * i));
      }
    }
  }
}

TEST(Pool, WorkersHaveBigStacks) {
  auto pool = pool_of(3);
  auto left = pool->map<std::size_t>(8, [](std::size_t) { return tw::stack_left(); });
  for (std::size_t l : left) EXPECT_GT(l, tw::BIG_STACK_SIZE / 2);
}

TEST(Pool, OneSlowInputDoesNotHoldUpTheOthers) {
  // Input 0 waits until every other input has run: with recursive splitting the other
  // worker takes the rest while the first one is busy. A pool that kept a fixed share
  // per worker (the first half of the inputs on the first worker) would never finish.
  auto pool = pool_of(2);
  constexpr std::size_t N = 64;
  std::atomic<std::size_t> others{0};
  std::set<std::thread::id> ids;
  std::mutex m;
  pool->for_each(N, [&](std::size_t i) {
    {
      std::lock_guard lock(m);
      ids.insert(std::this_thread::get_id());
    }
    if (i == 0) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (others.load() < N - 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(others.load(), N - 1);
    } else {
      others++;
    }
  });
  EXPECT_EQ(ids.size(), 2u);
}

TEST(Pool, AFailingCallEndsTheMapWithItsException) {
  auto pool = pool_of(3);
  std::atomic<int> ran{0};
  try {
    pool->for_each(200, [&](std::size_t i) {
      ran++;
      if (i == 7) throw std::runtime_error("fault at 7");
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "fault at 7");
  }
  EXPECT_LE(ran.load(), 200);
  // The pool stays usable.
  auto out = pool->map<int>(5, [](std::size_t i) { return static_cast<int>(i); });
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Pool, StopSkipsTheCallsNotYetBegun) {
  // Ctrl-C between files: `stop` is asked on the calling thread while it waits; once it
  // says true, the inputs not yet begun are skipped. A stop that never says so changes
  // nothing.
  auto pool = pool_of(1);
  const auto caller = std::this_thread::get_id();
  for (bool stopping : {true, false}) {
    std::atomic<int> ran{0};
    int asked = 0;
    pool->for_each(
        1000,
        [&](std::size_t) {
          ran++;
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        [&] {
          EXPECT_EQ(std::this_thread::get_id(), caller);
          ++asked;
          return stopping;
        });
    EXPECT_GT(asked, 0);
    if (stopping) {
      EXPECT_LT(ran.load(), 1000);
    } else {
      EXPECT_EQ(ran.load(), 1000);
    }
  }
  auto out = pool->map<int>(3, [](std::size_t i) { return static_cast<int>(i); });
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2}));
}

TEST(Pool, ThreadCount) {
  EXPECT_EQ(tw::engine::pool_threads(3), 3u);
  std::string name(tw::engine::THREADS_VARIABLE);
  const char* old = std::getenv(name.c_str());
  std::string saved = old ? old : "";
  setenv(name.c_str(), "5", 1);
  EXPECT_EQ(tw::engine::pool_threads(0), 5u);
  EXPECT_EQ(tw::engine::pool_threads(2), 2u);
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (const char* ignored : {"0", "-2", "x", "3x", ""}) {
    setenv(name.c_str(), ignored, 1);
    EXPECT_EQ(tw::engine::pool_threads(0), cores) << ignored;
  }
  if (old) setenv(name.c_str(), saved.c_str(), 1);
  else unsetenv(name.c_str());
}

TEST(Pool, StackThreadReportsStartFailure) {
  // A stack size the system refuses (below its minimum) fails to start with its error.
  tw::StackThread thread;
  bool ran = false;
  int rc = thread.start([&] { ran = true; }, 1);
  EXPECT_NE(rc, 0);
  EXPECT_FALSE(ran);
}

}  // namespace
