// The desktop's display connection: whether there is one, and making it safe
// for the several threads that share it.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// True when the display named by $DISPLAY can be opened now (the connection
// is closed again at once). False without a DISPLAY or when it refuses.
bool CanOpenDisplay();

// Makes the display library safe for use from several threads and installs
// the process's handler of display errors. Call before any other use of the
// display (the video windows, the main window, input and capture share one
// desktop from several threads); later calls do nothing.
//
// A display error (a paste requestor whose window is gone before the
// clipboard answers, a screen unplugged during a query) is an event of the
// desktop, not a fault of the program: each kind (error code, request) is
// logged once through the sink and the program goes on, where the library's
// default would end it.
void InitDisplayThreads();

// Opens now, on the calling thread, the one display connection that input,
// screen metrics and window questions share for the rest of the run; true
// when it is open. A windowed program calls it before its toolkit and its
// other threads start: GTK grabs the server while it starts and then takes
// the display library's global lock, which a connection being opened on
// another thread holds while it waits for the grabbed server, so both would
// wait for ever (and every program on the desktop with them).
bool ConnectDesktop();

// Where display errors are reported; set by each program's entry (its log).
// Without a sink they are counted only.
void SetDisplayErrorSink(void (*sink)(std::string_view line));

// Display errors received since the start, logged or not.
uint64_t DisplayErrorCount();

}  // namespace platform
