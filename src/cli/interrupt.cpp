#include "cli/interrupt.h"

#include <signal.h>

#include <cstddef>

namespace tw::cli {

namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction earlier[sizeof SIGNALS / sizeof SIGNALS[0]];
volatile sig_atomic_t stop_requested = 0;

extern "C" void on_signal(int number) {
  if (stop_requested) {  // the second one: the default action
    ::signal(number, SIG_DFL);
    ::raise(number);
    return;
  }
  stop_requested = 1;
}

}  // namespace

StopOnSignal::StopOnSignal() {
  stop_requested = 0;
  struct sigaction action{};
  action.sa_handler = on_signal;
  action.sa_flags = SA_RESTART;  // reads and writes in progress go on
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < sizeof SIGNALS / sizeof SIGNALS[0]; ++i) ::sigaction(SIGNALS[i], &action, &earlier[i]);
}

StopOnSignal::~StopOnSignal() {
  for (std::size_t i = 0; i < sizeof SIGNALS / sizeof SIGNALS[0]; ++i) ::sigaction(SIGNALS[i], &earlier[i], nullptr);
}

bool StopOnSignal::requested() { return stop_requested != 0; }

}  // namespace tw::cli
