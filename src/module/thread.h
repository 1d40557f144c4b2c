#pragma once
// The analysis thread of single-file calls: the work runs on one new thread with a
// 64 MiB stack (the recursive parser and tree walks need it for deeply nested
// input) while the calling thread waits without the interpreter lock.
#include <cstddef>
#include <functional>

namespace tw::module {

inline constexpr std::size_t ANALYSIS_STACK_SIZE = std::size_t{64} << 20;

// Called with the interpreter lock held; releases it while `work` runs (so `work`
// must not touch Python objects) and re-acquires it before returning. Returns false
// with a Python exception set when the thread cannot be started or `work` ended
// with an internal fault (RuntimeError carrying the fault's message, MemoryError
// when memory ran out).
bool run_analysis_thread(const std::function<void()>& work);

}  // namespace tw::module
