#include "support/stack.h"

#include <pthread.h>

#include <cstdint>
#include <exception>
#include <limits>
#include <utility>

#include "support/fault.h"
#include "support/os_error.h"

namespace tw {

namespace {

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

StackThread::~StackThread() {
  if (running_) join();
}

void* StackThread::trampoline(void* self) {
  auto* thread = static_cast<StackThread*>(self);
  // No exception may leave a thread: it would end the process.
  try {
    thread->work_();
  } catch (...) {
    thread->error_ = std::current_exception();
  }
  return nullptr;
}

int StackThread::start(std::function<void()> work, std::size_t stack_size) {
  check(!running_, "a thread started twice");
  work_ = std::move(work);
  error_ = nullptr;
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr)) return rc;
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  if (rc == 0) rc = pthread_create(&handle_, &attr, trampoline, this);
  pthread_attr_destroy(&attr);
  running_ = rc == 0;
  return rc;
}

std::exception_ptr StackThread::join() {
  check(running_, "joining a thread that is not running");
  pthread_join(handle_, nullptr);
  running_ = false;
  return std::exchange(error_, nullptr);
}

void run_with_stack(const std::function<void()>& work, std::size_t stack_size) {
  StackThread thread;
  if (int rc = thread.start(work, stack_size)) fault("cannot start a thread with a large stack: " + os_error_text(rc));
  if (std::exception_ptr error = thread.join()) std::rethrow_exception(error);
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
