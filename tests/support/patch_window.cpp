/*
 * Opens its own display connection and creates an override-redirect window with a pixmap of the
 * same size. Paint draws the four patches and the optional mark into that pixmap, sets it as the
 * window's background and clears the window so that the server shows it. SetMark stores the
 * columns and repaints. When the display cannot be opened, window_ stays 0, Paint returns at once,
 * and the destructor frees only what exists.
 */
#include "patch_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

PatchWindow::PatchWindow(int x, int y, int width, int height) : width_(width), height_(height) {
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  const int screen = DefaultScreen(display_);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display_, screen);
  const Window window = XCreateWindow(
      display_, RootWindow(display_, screen), x, y, static_cast<unsigned>(width),
      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWBackPixel, &attributes);
  pixmap_ = XCreatePixmap(display_, window, static_cast<unsigned>(width),
                          static_cast<unsigned>(height),
                          static_cast<unsigned>(DefaultDepth(display_, screen)));
  window_ = window;
  Paint();
  XMapRaised(display_, window);
  XSync(display_, False);
}

PatchWindow::~PatchWindow() {
  if (!display_) return;
  if (window_) XDestroyWindow(display_, window_);
  if (pixmap_) XFreePixmap(display_, pixmap_);
  XCloseDisplay(display_);
}

void PatchWindow::SetMark(int left, int width) {
  mark_left_ = left;
  mark_width_ = width;
  Paint();
}

void PatchWindow::Paint() {
  if (!window_) return;
  GC gc = XCreateGC(display_, pixmap_, 0, nullptr);
  // For odd sizes the right and bottom patches take the extra pixel. With width 101, the left
  // patch is 50 wide and the right one is 51, starting at column 50.
  const unsigned w = static_cast<unsigned>(width_), h = static_cast<unsigned>(height_);
  auto fill = [&](unsigned long rgb, int x, int y, unsigned fw, unsigned fh) {
    XSetForeground(display_, gc, rgb);  // TrueColor 24-bit: the pixel is 0xRRGGBB
    XFillRectangle(display_, pixmap_, gc, x, y, fw, fh);
  };
  fill(0xFF0000, 0, 0, w / 2, h / 2);
  fill(0x00FF00, width_ / 2, 0, w - w / 2, h / 2);
  fill(0x0000FF, 0, height_ / 2, w / 2, h - h / 2);
  fill(0xFFFFFF, width_ / 2, height_ / 2, w - w / 2, h - h / 2);
  if (mark_left_ >= 0) fill(0x000000, mark_left_, 0, static_cast<unsigned>(mark_width_), h);
  XFreeGC(display_, gc);
  // Setting the background again and clearing the window make the server show the new pixmap
  // contents. XSync waits until it has done so.
  XSetWindowBackgroundPixmap(display_, window_, pixmap_);
  XClearWindow(display_, window_);
  XSync(display_, False);
}
