/*
 * Reports whether a mapped window with an exact position and size stands above both overlay
 * windows in the X stacking order. It opens its own display connection and lists the root window's
 * children, which XQueryTree returns bottom-most first. Scanning that list, it keeps the index of
 * each overlay window, matched by class, and of the last viewable window with the given geometry.
 * It then compares those indices.
 */
#include "overlay_stacking.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <memory>

namespace {

// The overlay's windows by their class (see the overlay's NameWindow).
bool HasClass(Display* display, Window window, const char* class_name) {
  // Zero-initialised, so both strings stay null when XGetClassHint fails; both are freed whether
  // or not the class matches.
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return false;
  const bool same = hint.res_class && std::strcmp(hint.res_class, class_name) == 0;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return same;
}

}  // namespace

bool ShownAboveOverlay(int x, int y, int width, int height) {
  const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return false;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children,
                  &count))
    return false;
  int drawing = -1, input = -1, shown = -1;  // places from the bottom
  for (unsigned i = 0; i < count; ++i) {
    if (HasClass(display.get(), children[i], "HelloWin1")) drawing = static_cast<int>(i);
    if (HasClass(display.get(), children[i], "HelloWin2")) input = static_cast<int>(i);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display.get(), children[i], &attributes) &&
        attributes.map_state == IsViewable && attributes.x == x && attributes.y == y &&
        attributes.width == width && attributes.height == height)
      shown = static_cast<int>(i);
  }
  if (children) XFree(children);
  // Later matches overwrite earlier ones, so the highest index wins. For example, drawing 3, input
  // 4 and shown 5 give true; shown 4 gives false.
  return drawing >= 0 && input >= 0 && shown > drawing && shown > input;
}
