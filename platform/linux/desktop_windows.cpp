/*
 * Lists, inspects and activates top-level windows on the X desktop through the properties the
 * window manager keeps on the root and client windows (_NET_CLIENT_LIST_STACKING, _NET_WM_STATE,
 * _NET_WORKAREA and the like), over the process's shared display connection. Every read goes
 * through LongProperty, whose empty result stands for an absent property, and each public call
 * treats that as unknown or not so. TaskSwitchWindows filters the stacking list with the
 * task-switch test, ActivateWindow asks the manager to activate one of its managed windows as a
 * pager would, and GetWorkArea prefers the manager's work area for the current desktop over the
 * screen areas.
 */
#include "platform/desktop_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "x_display.h"

namespace platform {
namespace {

// The desktop number that means every desktop; CurrentDesktop also returns it when the root names
// no current desktop, so OnDesktop then accepts every window.
constexpr unsigned long kAllDesktops = 0xFFFFFFFF;
constexpr long kIconicState = 3;  // ICCCM WM_STATE
constexpr long kSourcePager = 2;  // _NET_ACTIVE_WINDOW: asked for by a pager, not an application

// With only_if_exists False an unknown name is created on the server, so a comparison with it
// simply finds no match.
Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

// The 32-bit items of a property (CARDINAL, WINDOW or ATOM lists); empty when
// absent.
std::vector<unsigned long> LongProperty(Display* display, Window window, const char* name,
                                        Atom type) {
  std::vector<unsigned long> values;
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  // 1 << 16 items bounds what a misbehaving client can make us copy.
  if (XGetWindowProperty(display, window, Intern(display, name), 0, 1L << 16, False, type,
                         &actual_type, &actual_format, &count, &remaining, &data) == Success &&
      data && actual_format == 32) {
    // Format-32 data comes back from Xlib as an array of C long, one per item, whatever the
    // server's 32-bit width.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

bool HasAtom(Display* display, const std::vector<unsigned long>& atoms, const char* name) {
  return std::find(atoms.begin(), atoms.end(), Intern(display, name)) != atoms.end();
}

unsigned long CurrentDesktop(Display* display, Window root) {
  auto desktop = LongProperty(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
  return desktop.empty() ? kAllDesktops : desktop[0];
}

bool OnDesktop(Display* display, Window window, unsigned long current) {
  auto desktop = LongProperty(display, window, "_NET_WM_DESKTOP", XA_CARDINAL);
  // A window with no desktop property, a window on every desktop, or an unknown current desktop
  // all count as on the current desktop.
  return desktop.empty() || current == kAllDesktops || desktop[0] == kAllDesktops ||
         desktop[0] == current;
}

bool IsOwned(Display* display, Window window, Window root) {
  Window owner = None;
  // A transient-for hint that names the root does not count as an owner, so such a window is
  // treated as a window of its own.
  return XGetTransientForHint(display, window, &owner) && owner != None && owner != root;
}

// The window's kind by the first type we know of in its list (the client's
// order of preference); a window without one is a normal window.
bool HasApplicationType(Display* display, Window window) {
  static constexpr const char* kApplication[] = {"_NET_WM_WINDOW_TYPE_NORMAL",
                                                 "_NET_WM_WINDOW_TYPE_DIALOG"};
  static constexpr const char* kOther[] = {
      "_NET_WM_WINDOW_TYPE_UTILITY",      "_NET_WM_WINDOW_TYPE_TOOLBAR",
      "_NET_WM_WINDOW_TYPE_MENU",         "_NET_WM_WINDOW_TYPE_DOCK",
      "_NET_WM_WINDOW_TYPE_DESKTOP",      "_NET_WM_WINDOW_TYPE_SPLASH",
      "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
      "_NET_WM_WINDOW_TYPE_POPUP_MENU",   "_NET_WM_WINDOW_TYPE_TOOLTIP",
      "_NET_WM_WINDOW_TYPE_COMBO",        "_NET_WM_WINDOW_TYPE_DND"};
  // Types are checked in the client's order and the first known one decides: a list of DOCK then
  // NORMAL gives false at DOCK; a list of unknown types falls through to true.
  for (unsigned long type : LongProperty(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
    for (const char* name : kApplication)
      if (type == Intern(display, name)) return true;
    for (const char* name : kOther)
      if (type == Intern(display, name)) return false;
  }
  return true;
}

// The task-switch test: a window of its own (owned ones belong to their
// owner), of an application's kind, that wants a task bar entry.
bool OffersTaskSwitch(Display* display, Window window, Window root, unsigned long desktop) {
  // Any one failed test rules the window out.
  if (!OnDesktop(display, window, desktop) || IsOwned(display, window, root)) return false;
  if (!HasApplicationType(display, window)) return false;
  auto state = LongProperty(display, window, "_NET_WM_STATE", XA_ATOM);
  return !HasAtom(display, state, "_NET_WM_STATE_SKIP_TASKBAR");
}

bool IsManaged(Display* display, Window root, Window window) {
  auto clients = LongProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
  return std::find(clients.begin(), clients.end(), window) != clients.end();
}

}  // namespace

std::vector<WindowHandle> TaskSwitchWindows() {
  std::vector<WindowHandle> windows;
  Display* display = SharedDisplay();
  if (!display) return windows;
  const Window root = DefaultRootWindow(display);
  const unsigned long desktop = CurrentDesktop(display, root);
  // The list runs bottom to top.
  auto stacking = LongProperty(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  // Walking the bottom-to-top list backwards makes the result run from the topmost window down.
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
    if (OffersTaskSwitch(display, *it, root, desktop)) windows.push_back(*it);
  return windows;
}

bool IsWindowMinimised(WindowHandle window) {
  Display* display = SharedDisplay();
  if (!display || !window) return false;
  // The ICCCM WM_STATE property has the type WM_STATE; its first item is the state, and 3 means
  // iconic.
  auto wm_state = LongProperty(display, window, "WM_STATE", Intern(display, "WM_STATE"));
  if (!wm_state.empty() && static_cast<long>(wm_state[0]) == kIconicState) return true;
  // Without an iconic WM_STATE, the EWMH hidden state also counts as minimised.
  return HasAtom(display, LongProperty(display, window, "_NET_WM_STATE", XA_ATOM),
                 "_NET_WM_STATE_HIDDEN");
}

bool ActivateWindow(WindowHandle window) {
  Display* display = SharedDisplay();
  if (!display || !window) return false;
  const Window root = DefaultRootWindow(display);
  // A stale handle or a window the manager does not list returns false without sending anything.
  if (!IsManaged(display, root, window)) return false;
  // A minimised window goes back to its normal state by being mapped again.
  if (IsWindowMinimised(window)) XMapWindow(display, window);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = Intern(display, "_NET_ACTIVE_WINDOW");
  event.xclient.format = 32;
  // Source 2 marks a pager's request, so a manager that resists focus stealing still activates the
  // window; item 2 passes the currently active window.
  event.xclient.data.l[0] = kSourcePager;
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = static_cast<long>(ActiveWindow());
  // The request goes to the root with both substructure masks so the manager receives it; true
  // only means it was sent, not that the manager honoured it.
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
  return true;
}

WindowHandle ActiveWindow() {
  Display* display = SharedDisplay();
  if (!display) return 0;
  auto active = LongProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return active.empty() ? 0 : active[0];
}

bool GetWorkArea(ScreenRect* area) {
  Display* display = SharedDisplay();
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  ScreenRect primary;
  // area is first filled from the screen areas and keeps that value when the root has no work area
  // for the current desktop.
  QueryScreenAreas(display, &primary, area);
  auto areas = LongProperty(display, root, "_NET_WORKAREA", XA_CARDINAL);
  unsigned long desktop = CurrentDesktop(display, root);
  if (desktop == kAllDesktops) desktop = 0;
  // Four items per desktop: for desktop 2 the list needs at least 12 items, and items 8 to 11 are
  // copied in order; an unknown desktop reads desktop 0.
  if (areas.size() >= (desktop + 1) * 4) {
    const unsigned long* a = &areas[desktop * 4];
    *area = {static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]),
             static_cast<int>(a[3])};
  }
  return true;
}

}  // namespace platform
