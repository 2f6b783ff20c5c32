// A GLib main loop on a thread of its own, for the D-Bus watchers: whatever
// Invoke runs there does so with the loop's own GMainContext as the thread
// default, so the signal subscriptions it makes are delivered on this thread.
// Internal to platform/linux.
#pragma once

#include <glib.h>

#include <functional>
#include <thread>

namespace platform {

class GLibLoopThread {
 public:
  GLibLoopThread();
  GLibLoopThread(const GLibLoopThread&) = delete;
  GLibLoopThread& operator=(const GLibLoopThread&) = delete;
  ~GLibLoopThread();

  // Starts the thread and returns once its loop runs. False when already started.
  bool Start();
  // Runs work on the loop's thread and waits until it has run. Only between
  // Start and Stop; from the loop's own thread it runs at once.
  void Invoke(const std::function<void()>& work);
  // Quits the loop, lets deliveries still pending on the context finish on
  // the loop's thread (after Invoke has undone the subscriptions, none
  // reach their handlers any more), and joins the thread.
  void Stop();

 private:
  void Run();

  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
};

}  // namespace platform
