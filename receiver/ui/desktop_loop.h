// The main thread's loop when the receiver has a desktop: GTK's loop, which
// also runs the main-thread dispatcher's tasks as they are posted, so that
// windows and the tasks that drive them share one thread.
#pragma once

class MainThreadDispatcher;

// Initialises GTK for this thread; false when the desktop refuses (the
// caller then runs the dispatcher's own loop).
bool InitDesktopLoop();

// Main thread, after InitDesktopLoop: runs GTK's loop and the dispatcher's
// tasks until the dispatcher quits; returns its quit code.
int RunDesktopLoop(MainThreadDispatcher& dispatcher);
