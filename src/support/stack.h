#pragma once
// Threads with large stacks, and how much stack the current thread has left. The
// parser and the tree walks recurse once per nesting level of the source; they run on
// 64 MiB stacks and decline input that would need more. StackThread is the one way the
// code base starts such a thread (the module's analysis thread, the worker pool, twc).
#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>

namespace tw {

inline constexpr std::size_t BIG_STACK_SIZE = std::size_t{64} << 20;

// One operating-system thread with a stack of a chosen size. Not movable: the running
// thread refers to it. Destroying a started thread joins it (its error is dropped).
class StackThread {
 public:
  StackThread() = default;
  StackThread(const StackThread&) = delete;
  StackThread& operator=(const StackThread&) = delete;
  ~StackThread();

  // Starts `work` on the new thread; 0, or the error number the system gave when the
  // thread could not be created (nothing runs then).
  int start(std::function<void()> work, std::size_t stack_size = BIG_STACK_SIZE);
  // Waits for the thread to end; returns what `work` threw (null when it returned).
  std::exception_ptr join();

 private:
  static void* trampoline(void* self);
  std::function<void()> work_;
  std::exception_ptr error_;
  pthread_t handle_{};
  bool running_ = false;
};

// Runs `work` on a new thread with a stack of `stack_size` bytes and waits for it. An
// exception thrown by `work` is rethrown here. A thread that cannot be started is an
// internal fault.
void run_with_stack(const std::function<void()>& work, std::size_t stack_size = BIG_STACK_SIZE);

// Runs `work` right here when this thread already has a large stack (most of
// BIG_STACK_SIZE left), else through run_with_stack: callers that handle many texts
// start one big-stack thread for all of them instead of one per text.
void on_big_stack(const std::function<void()>& work);

// Bytes of stack left below the caller's frame on the current thread; SIZE_MAX when
// the thread's stack bounds cannot be found.
std::size_t stack_left();

}  // namespace tw
