// Time as the PC-screen stream sees it: the process clock in milliseconds
// (written into the stream's timestamp messages and compared with the
// device's echoes) and calendar seconds (the once-a-minute limit of bandwidth
// reductions). A role, so that tests drive the delay rules without waiting.
#pragma once

#include <cstdint>

class ScreenClock {
 public:
  virtual ~ScreenClock() = default;
  // Milliseconds since the process started; never goes back.
  virtual uint64_t ProcessMs() = 0;
  // Seconds of calendar time.
  virtual int64_t CalendarSeconds() = 0;
};

class SystemScreenClock : public ScreenClock {
 public:
  static SystemScreenClock& Instance();
  uint64_t ProcessMs() override;
  int64_t CalendarSeconds() override;
};
