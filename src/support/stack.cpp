#include "support/stack.h"

#include <pthread.h>

#include <cstdint>
#include <exception>
#include <limits>

#include "support/fault.h"

namespace tw {

namespace {

struct Job {
  const std::function<void()>* work;
  std::exception_ptr error;
};

void* trampoline(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    (*job->work)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

// The lowest usable address of this thread's stack, found once per thread.
std::uintptr_t stack_floor() {
  thread_local std::uintptr_t floor = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::uintptr_t{0};
    void* addr = nullptr;
    std::size_t size = 0;
    int rc = pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::uintptr_t{0};
    return reinterpret_cast<std::uintptr_t>(addr);
  }();
  return floor;
}

}  // namespace

void run_with_stack(const std::function<void()>& work, std::size_t stack_size) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) fault("cannot initialise thread attributes");
  pthread_attr_setstacksize(&attr, stack_size);
  Job job{&work, nullptr};
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, trampoline, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fault("cannot start a thread with a large stack");
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

void on_big_stack(const std::function<void()>& work) {
  std::size_t left = stack_left();
  if (left != std::numeric_limits<std::size_t>::max() && left >= BIG_STACK_SIZE / 2) {
    work();
  } else {
    run_with_stack(work);
  }
}

std::size_t stack_left() {
  std::uintptr_t floor = stack_floor();
  if (floor == 0) return std::numeric_limits<std::size_t>::max();
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here > floor ? here - floor : 0;
}

}  // namespace tw
