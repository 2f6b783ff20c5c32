// Tells when the system has resumed from sleep: logind's PrepareForSleep
// signal on the system bus, whose argument turns false after the resume.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class ResumeWatcher {
 public:
  using Callback = std::function<void()>;
  using Report = std::function<void(const std::string&)>;

  ResumeWatcher();
  ResumeWatcher(const ResumeWatcher&) = delete;
  ResumeWatcher& operator=(const ResumeWatcher&) = delete;
  ~ResumeWatcher();

  // Watches on a thread of its own, which also calls on_resumed after each
  // resume. Without a system bus (or logind) the report says so once and
  // nothing is ever called. True when watching; false when already started
  // or when no bus could be reached.
  bool Start(Callback on_resumed, Report report);
  // Ends the watching thread and waits for it.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
