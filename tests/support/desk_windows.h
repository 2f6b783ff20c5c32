// Plain application windows for desktop tests, made with Xlib on a connection
// of the test's own, of the kinds a window manager tells apart: normal,
// utility, owned dialogs, task-bar-less, and panels that reserve a strip of
// the screen. Link PkgConfig::X11. Needs a window manager on the desktop.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "wait_until.h"

class DeskWindows {
 public:
  struct Kind {
    const char* type = nullptr;  // _NET_WM_WINDOW_TYPE_... or none
    Window owner = None;         // transient-for
    bool skip_taskbar = false;
    long strut_bottom = 0;  // a panel's reserved strip at the bottom
  };

  DeskWindows() : display_(XOpenDisplay(nullptr)) {}
  ~DeskWindows() {
    if (!display_) return;
    for (Window w : windows_) XDestroyWindow(display_, w);
    XCloseDisplay(display_);
  }
  DeskWindows(const DeskWindows&) = delete;
  DeskWindows& operator=(const DeskWindows&) = delete;

  bool IsOpen() const { return display_ != nullptr; }
  Display* Connection() const { return display_; }

  // Creates and maps a window and waits until the window manager manages it;
  // None when it does not within seconds.
  Window Open(const std::string& title, const Kind& kind, int x = 100, int y = 100, int width = 240,
              int height = 160) {
    const int screen = DefaultScreen(display_);
    Window w = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, width, height, 0,
                                   BlackPixel(display_, screen), WhitePixel(display_, screen));
    windows_.push_back(w);
    XStoreName(display_, w, title.c_str());
    if (kind.type) {
      ::Atom type = Intern(kind.type);
      XChangeProperty(display_, w, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&type), 1);
    }
    if (kind.owner != None) XSetTransientForHint(display_, w, kind.owner);
    if (kind.skip_taskbar) {
      ::Atom state = Intern("_NET_WM_STATE_SKIP_TASKBAR");
      XChangeProperty(display_, w, Intern("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&state), 1);
    }
    if (kind.strut_bottom > 0) {
      long strut[12] = {0, 0, 0, kind.strut_bottom, 0, 0, 0, 0, 0, 0, 0, 0};
      XWindowAttributes root{};
      XGetWindowAttributes(display_, RootWindow(display_, screen), &root);
      strut[11] = root.width - 1;  // bottom_end_x
      XChangeProperty(display_, w, Intern("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
      XChangeProperty(display_, w, Intern("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(strut), 4);
    }
    // A window manager that has only just claimed the screen may miss the
    // first map; a window it does not manage within a second is mapped again.
    for (int attempt = 0; attempt < 10; ++attempt) {
      XUnmapWindow(display_, w);
      XMapWindow(display_, w);
      XFlush(display_);
      for (int i = 0; i < 20; ++i) {
        if (IsManaged(w)) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    return None;
  }

  // Asks the window manager to minimise the window and waits until it is.
  bool Minimise(Window w) {
    XIconifyWindow(display_, w, DefaultScreen(display_));
    XFlush(display_);
    return WaitUntil([&] { return IsIconic(w); });
  }

  bool IsManaged(Window w) {
    auto clients = Longs(RootWindow(display_, DefaultScreen(display_)), "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), w) != clients.end();
  }
  bool IsIconic(Window w) {
    auto state = Longs(w, "WM_STATE", Intern("WM_STATE"));
    return !state.empty() && state[0] == IconicState;
  }
  Window Active() {
    auto active = Longs(RootWindow(display_, DefaultScreen(display_)), "_NET_ACTIVE_WINDOW");
    return active.empty() ? None : active[0];
  }
  // The current desktop's work area: x, y, width, height.
  std::vector<unsigned long> WorkArea() {
    auto area = Longs(RootWindow(display_, DefaultScreen(display_)), "_NET_WORKAREA");
    area.resize(std::min<size_t>(area.size(), 4));
    return area;
  }

  ::Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

 private:
  std::vector<unsigned long> Longs(Window w, const char* name, ::Atom type = AnyPropertyType) {
    std::vector<unsigned long> values;
    ::Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, w, Intern(name), 0, 4096, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
      auto* items = reinterpret_cast<unsigned long*>(data);
      values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
  }

  Display* display_;
  std::vector<Window> windows_;
};
