// A compositing manager (xcompmgr) on the test's desktop for the length of a
// test; it owns _NET_WM_CM_Sn while it runs. Links vp_platform.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "platform/overlay_window.h"

extern char** environ;

class CompositingManager {
 public:
  CompositingManager() = default;
  CompositingManager(const CompositingManager&) = delete;
  CompositingManager& operator=(const CompositingManager&) = delete;
  ~CompositingManager() { Stop(); }

  // False when xcompmgr cannot start or does not take the screen within 10 s.
  bool Start() {
    char program[] = "xcompmgr";
    char* argv[] = {program, nullptr};
    if (posix_spawnp(&pid_, program, nullptr, nullptr, argv, environ) != 0) {
      pid_ = -1;
      return false;
    }
    return WaitFor(true);
  }

  // Ends it and waits until the screen has no compositing manager.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    WaitFor(false);
  }

 private:
  static bool WaitFor(bool running) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::HasCompositingManager() != running) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  pid_t pid_ = -1;
};
