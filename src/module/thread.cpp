#include "module/thread.h"

#include <pthread.h>

#include <cstring>
#include <new>
#include <string>

#include "module/python.h"

namespace tw::module {

namespace {

enum class Outcome { Done, Fault, NoMemory };

struct Job {
  const std::function<void()>* work = nullptr;
  Outcome outcome = Outcome::Done;
  std::string message;
};

// No C++ exception may leave the thread: it would terminate the process.
void* trampoline(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    (*job->work)();
  } catch (const std::bad_alloc&) {
    job->outcome = Outcome::NoMemory;
  } catch (const std::exception& e) {
    job->outcome = Outcome::Fault;
    try {
      job->message = e.what();
    } catch (...) {
      job->outcome = Outcome::NoMemory;
    }
  } catch (...) {
    job->outcome = Outcome::Fault;
    job->message = "unknown internal fault";
  }
  return nullptr;
}

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r returns the text (possibly not in buffer).
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

bool run_analysis_thread(const std::function<void()>& work) {
  Job job;
  job.work = &work;
  int started = 0;
  int joined = 0;
  Py_BEGIN_ALLOW_THREADS
  pthread_attr_t attr;
  started = pthread_attr_init(&attr);
  if (started == 0) {
    started = pthread_attr_setstacksize(&attr, ANALYSIS_STACK_SIZE);
    pthread_t thread;
    if (started == 0) started = pthread_create(&thread, &attr, trampoline, &job);
    if (started == 0) joined = pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
  }
  Py_END_ALLOW_THREADS
  if (started != 0) {
    PyErr_Format(PyExc_RuntimeError, "an analysis thread can be started: %s", os_error_text(started).c_str());
    return false;
  }
  if (joined != 0) {
    PyErr_Format(PyExc_RuntimeError, "the analysis thread could not be joined: %s", os_error_text(joined).c_str());
    return false;
  }
  switch (job.outcome) {
    case Outcome::Done:
      return true;
    case Outcome::NoMemory:
      PyErr_NoMemory();
      return false;
    case Outcome::Fault:
      PyErr_SetString(PyExc_RuntimeError, job.message.c_str());
      return false;
  }
  return true;
}

}  // namespace tw::module
