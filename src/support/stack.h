#pragma once
// Threads with large stacks, and how much stack the current thread has left. The
// parser and the tree walks recurse once per nesting level of the source; they run on
// 64 MiB stacks and decline input that would need more.
#include <cstddef>
#include <functional>

namespace tw {

inline constexpr std::size_t BIG_STACK_SIZE = std::size_t{64} << 20;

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
