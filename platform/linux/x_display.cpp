#include "x_display.h"

#include "platform/display.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace platform {
namespace {

bool CrtcArea(Display* display, XRRScreenResources* resources, RRCrtc crtc, ScreenRect* area) {
  if (crtc == 0) return false;
  XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, crtc);
  if (!info) return false;
  const bool active = info->width > 0 && info->height > 0;
  if (active) *area = {info->x, info->y, static_cast<int>(info->width),
                       static_cast<int>(info->height)};
  XRRFreeCrtcInfo(info);
  return active;
}

bool OutputArea(Display* display, XRRScreenResources* resources, RROutput output,
                ScreenRect* area) {
  XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
  if (!info) return false;
  const bool found = CrtcArea(display, resources, info->crtc, area);
  XRRFreeOutputInfo(info);
  return found;
}

// The primary output's area; without one, the first active output's.
bool RandrPrimaryArea(Display* display, Window root, ScreenRect* area) {
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(display, &event_base, &error_base)) return false;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (!resources) return false;
  bool found = false;
  if (RROutput primary = XRRGetOutputPrimary(display, root))
    found = OutputArea(display, resources, primary, area);
  for (int i = 0; !found && i < resources->noutput; ++i)
    found = OutputArea(display, resources, resources->outputs[i], area);
  XRRFreeScreenResources(resources);
  return found;
}

}  // namespace

Display* SharedDisplay() {
  static std::atomic<Display*> shared{nullptr};
  if (Display* display = shared.load(std::memory_order_acquire)) return display;
  static std::mutex lock;
  static std::chrono::steady_clock::time_point last_try;
  static bool tried = false;
  std::lock_guard guard(lock);
  if (Display* display = shared.load(std::memory_order_acquire)) return display;
  const auto now = std::chrono::steady_clock::now();
  if (tried && now - last_try < std::chrono::seconds(1)) return nullptr;
  tried = true;
  last_try = now;
  InitDisplayThreads();
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  // Registered now, on a connection that is never closed, the extensions'
  // bookkeeping never empties while other connections come and go.
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  XRRQueryExtension(display, &event_base, &error_base);
  XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
  shared.store(display, std::memory_order_release);
  return display;
}

bool ConnectDesktop() { return SharedDisplay() != nullptr; }

void QueryScreenAreas(Display* display, ScreenRect* primary, ScreenRect* virtual_desk) {
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  // Asked of the server each time: the connection is kept for the whole run,
  // and the size Xlib noted when it opened goes stale when the screen changes.
  Window root_of_root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (XGetGeometry(display, root, &root_of_root, &x, &y, &width, &height, &border, &depth))
    *virtual_desk = {0, 0, static_cast<int>(width), static_cast<int>(height)};
  else
    *virtual_desk = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  if (!RandrPrimaryArea(display, root, primary)) *primary = *virtual_desk;
}

}  // namespace platform
