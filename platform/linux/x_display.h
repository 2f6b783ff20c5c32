// The display connections of the desktop input layer (input, clipboard and
// screen metrics). Internal to platform/linux.
#pragma once

#include <X11/Xlib.h>

#include "platform/screen_metrics.h"

namespace platform {

// The process's one connection to $DISPLAY for these short calls, opened on
// first use and kept until the process ends; any thread may use it (Xlib
// locks the connection for each call). Not one per thread: connections that
// open and close with short-lived threads, all at once, corrupt the heap
// through the XRandR and XTest bookkeeping kept for each connection. Null
// without a display; asked again at most once a second.
Display* SharedDisplay();

// The primary screen (XRandR's primary output, else the first active one,
// else the whole desk) and the desk spanning every screen.
void QueryScreenAreas(Display* display, ScreenRect* primary, ScreenRect* virtual_desk);

}  // namespace platform
