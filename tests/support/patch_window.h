// A known picture on the test's desktop: an undecorated window at a fixed
// place, split into four patches (red top left, green top right, blue bottom
// left, white bottom right), with an optional black mark whose column tells
// one state of the screen from another. The X server repaints it from a
// background pixmap, so no event loop is needed.
#pragma once

#include <string>

class PatchWindow {
 public:
  // Maps the window above every other (override-redirect) and waits until
  // the server has drawn it. IsShown() tells whether that worked.
  PatchWindow(int x, int y, int width, int height);
  ~PatchWindow();
  PatchWindow(const PatchWindow&) = delete;
  PatchWindow& operator=(const PatchWindow&) = delete;

  bool IsShown() const { return window_ != 0; }
  // Draws a black bar of the window's full height across columns
  // [left, left + width) over the patches (a negative left removes it).
  void SetMark(int left, int width);

 private:
  void Paint();

  struct _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long pixmap_ = 0;
  int width_, height_;
  int mark_left_ = -1, mark_width_ = 0;
};
