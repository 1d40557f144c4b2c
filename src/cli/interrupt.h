#pragma once
// Ctrl-C (or SIGTERM, SIGHUP) between files: while a command that writes files runs,
// the first such signal only asks it to stop after the file at hand, so no write is
// cut off in the middle; a second one ends the process at once, as usual.
namespace tw::cli {

class StopOnSignal {
 public:
  StopOnSignal();  // installs the handlers
  ~StopOnSignal();  // restores the earlier ones
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

  // True once a signal has asked the command to stop.
  static bool requested();
};

}  // namespace tw::cli
