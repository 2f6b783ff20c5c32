/*
 * Creates and maps a bare X11 window at a given place and size, waits until it is shown, and
 * reports its centre in root coordinates. If no display opens, the object stays empty and the
 * destructor does nothing.
 */
#include "toolbar_stand_in.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

ToolbarStandIn::ToolbarStandIn(int x, int y, int width, int height) {
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  const int screen = DefaultScreen(display_);
  window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, width, height, 0, 0,
                                0x0000FF);
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = width;
  hints.height = height;
  XSetWMNormalHints(display_, window_, &hints);
  XStoreName(display_, window_, "toolbar stand-in");
  // StructureNotifyMask is what delivers the MapNotify awaited below.
  XSelectInput(display_, window_, StructureNotifyMask);
  XMapRaised(display_, window_);
  XEvent event;
  // Blocks until the server confirms the map, so a test's first query already sees the window.
  do XNextEvent(display_, &event);
  while (event.type != MapNotify);
  XSync(display_, False);
}

ToolbarStandIn::~ToolbarStandIn() {
  if (!display_) return;
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

bool ToolbarStandIn::Centre(int* x, int* y) {
  XWindowAttributes attributes;
  Window child = 0;
  // Translates the window's half width and height to root coordinates. It returns false if the
  // attributes can't be read or the translation fails.
  if (!XGetWindowAttributes(display_, window_, &attributes)) return false;
  return XTranslateCoordinates(display_, window_, DefaultRootWindow(display_),
                               attributes.width / 2, attributes.height / 2, x, y, &child);
}
