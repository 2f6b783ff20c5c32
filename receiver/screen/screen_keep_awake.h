// Role: keeping the display and the system awake while the PC's screen is
// sent. Request and Withdraw may come from two threads (the packet thread and
// a notification).
#pragma once

#include <mutex>

#include "platform/keep_awake.h"

class ScreenKeepAwake {
 public:
  virtual ~ScreenKeepAwake() = default;
  virtual void Request() = 0;
  virtual void Withdraw() = 0;
};

// The desktop's screen saver inhibitor; a missing bus or service is logged
// once (per reason) and otherwise ignored.
class ScreenSaverKeepAwake : public ScreenKeepAwake {
 public:
  void Request() override;
  void Withdraw() override;

 private:
  std::mutex lock_;
  platform::ScreenSaverInhibitor inhibitor_;
  bool reported_ = false;
};
