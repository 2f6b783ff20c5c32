// A desktop whose size can change, for tests of screen size changes: Xvnc
// (tigervnc-standalone-server) with no network listener at all (no RFB port,
// no X11 TCP port; clients use the socket file), which, unlike Xvfb, answers
// `xrandr -s`. Ended when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

class VncDesktop {
 public:
  // Starts Xvnc at width x height, 24-bit; IsRunning() tells whether it came up.
  VncDesktop(int width, int height);
  ~VncDesktop();
  VncDesktop(const VncDesktop&) = delete;
  VncDesktop& operator=(const VncDesktop&) = delete;

  bool IsRunning() const { return !display_.empty(); }
  // ":N"
  const std::string& Display() const { return display_; }
  // xrandr -s WxH on this desktop; true when xrandr succeeded.
  bool Resize(int width, int height);

 private:
  pid_t pid_ = -1;
  std::string display_;
};
