// SIGINT, SIGTERM and SIGHUP end a program through its ordinary shutdown
// rather than killing it: a signal is turned into a call on a thread of our
// own, where any code may run (a signal handler may not). The handlers stay
// until Stop, so a second signal during the shutdown does not cut it short.
#pragma once

#include <functional>
#include <thread>

namespace platform {

class TerminationSignals {
 public:
  TerminationSignals() = default;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;
  ~TerminationSignals() { Stop(); }

  // on_signal runs on the watcher thread, once per signal received.
  // Returns 0, or -1 when the handlers cannot be installed.
  int Start(std::function<void()> on_signal);
  // Puts the default actions back and ends the watcher thread.
  void Stop();

 private:
  void WatchLoop();

  std::function<void()> on_signal_;
  std::thread watcher_;
};

}  // namespace platform
