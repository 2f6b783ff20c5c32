// A small managed window standing in for the annotation toolbar: blue, at a
// place of the test's choosing (the window manager frames it). Kept apart
// from the tests so that Xlib's macros stay out of them.
#pragma once

class ToolbarStandIn {
 public:
  // Maps the window and waits until it is shown.
  ToolbarStandIn(int x, int y, int width, int height);
  ~ToolbarStandIn();
  ToolbarStandIn(const ToolbarStandIn&) = delete;
  ToolbarStandIn& operator=(const ToolbarStandIn&) = delete;

  unsigned long Id() const { return window_; }
  // The window's centre on the screen.
  bool Centre(int* x, int* y);

 private:
  struct _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
};
