#pragma once
// Work without the interpreter lock: the analysis thread of single-file calls (one new
// thread with a 64 MiB stack, the recursive parser and tree walks need it for deeply
// nested input) and the batch calls' worker pools.
#include <functional>

namespace tw::module {

// Called with the interpreter lock held; releases it while `work` runs here (so `work`
// must not touch Python objects) and re-acquires it before returning. Returns false
// with a Python exception set when `work` ended with an internal fault (RuntimeError
// carrying the fault's message, MemoryError when memory ran out).
bool without_lock(const std::function<void()>& work);

// The same for long work over many files: `work` is handed `interrupted`, which it asks
// between files (a batch pool asks it while waiting); that takes the lock for a moment
// now and then to run the interpreter's signal handlers, so Ctrl-C stops the call (false
// with KeyboardInterrupt, or whatever the handler raised, set) instead of running to the
// end.
bool without_lock_interruptible(const std::function<void(const std::function<bool()>& interrupted)>& work);

// The same with `work` on one new thread with a 64 MiB stack; a thread that cannot
// be started raises RuntimeError "an analysis thread can be started: ...".
bool run_analysis_thread(const std::function<void()>& work);

}  // namespace tw::module
