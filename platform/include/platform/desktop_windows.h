// The desktop's application windows as the window manager keeps them
// (EWMH): which ones a task switcher offers, bringing one to the front, and
// the work area the panels leave free. Every call uses the calling thread's
// own display connection.
#pragma once

#include <vector>

#include "platform/screen_metrics.h"

namespace platform {

// A top-level client window (its X window id); 0 is no window.
using WindowHandle = unsigned long;

// The windows a task switcher offers, top of the stacking order first:
// managed clients (_NET_CLIENT_LIST_STACKING) on the current desktop or on
// every desktop, minimised ones included, leaving out windows that ask to be
// kept off the task bar, utility, toolbar, menu, dock, desktop, splash and
// notification windows, and every window owned by another (transient-for:
// owned dialogs and popups). Empty without a display or a window manager
// that publishes the list.
std::vector<WindowHandle> TaskSwitchWindows();

// Brings the window to the front with the focus: a minimised window is
// restored first, then the window manager is asked to activate it
// (_NET_ACTIVE_WINDOW, as a pager asks). False without a display or when the
// window is gone.
bool ActivateWindow(WindowHandle window);

// The window the window manager reports active (_NET_ACTIVE_WINDOW); 0 when
// none.
WindowHandle ActiveWindow();

// Whether the window is minimised (ICCCM iconic state, or EWMH hidden).
bool IsWindowMinimised(WindowHandle window);

// The work area of the current desktop (_NET_WORKAREA): the desk less the
// panels' struts. The whole virtual desk when the window manager publishes
// none; false without a display.
bool GetWorkArea(ScreenRect* area);

}  // namespace platform
