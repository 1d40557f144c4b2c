#include "module/thread.h"

#include <chrono>
#include <exception>
#include <new>
#include <string>

#include "module/python.h"
#include "support/os_error.h"
#include "support/stack.h"

namespace tw::module {

namespace {

// Sets the Python exception for an internal fault; always false.
bool raise_fault(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unknown internal fault");
  }
  return false;
}

}  // namespace

bool without_lock(const std::function<void()>& work) {
  std::exception_ptr error;
  Py_BEGIN_ALLOW_THREADS
  try {
    work();
  } catch (...) {
    error = std::current_exception();
  }
  Py_END_ALLOW_THREADS
  return error ? raise_fault(error) : true;
}

bool without_lock_interruptible(const std::function<void(const std::function<bool()>& interrupted)>& work) {
  using Clock = std::chrono::steady_clock;
  std::exception_ptr error;
  bool raised = false;  // a signal handler raised: its exception is set
  Clock::time_point asked = Clock::now();
  PyThreadState* state = PyEval_SaveThread();
  const std::function<bool()> interrupted = [&] {
    if (raised) return true;
    if (Clock::now() - asked < std::chrono::milliseconds(50)) return false;
    PyEval_RestoreThread(state);
    raised = PyErr_CheckSignals() < 0;  // runs the handlers (only the main thread has any)
    state = PyEval_SaveThread();
    asked = Clock::now();
    return raised;
  };
  try {
    work(interrupted);
  } catch (...) {
    error = std::current_exception();
  }
  PyEval_RestoreThread(state);
  if (raised) return false;
  return error ? raise_fault(error) : true;
}

bool run_analysis_thread(const std::function<void()>& work) {
  int started = 0;
  std::exception_ptr error;
  Py_BEGIN_ALLOW_THREADS
  StackThread thread;
  started = thread.start(work, BIG_STACK_SIZE);
  if (started == 0) error = thread.join();
  Py_END_ALLOW_THREADS
  if (started != 0) {
    PyErr_Format(PyExc_RuntimeError, "an analysis thread can be started: %s", os_error_text(started).c_str());
    return false;
  }
  return error ? raise_fault(error) : true;
}

}  // namespace tw::module
