// The settings page's automatic-start switch: runs VelaportLauncher from the
// receiver's folder with "register" (on) or "unregister" (off), without
// waiting; the main loop collects the launcher when it ends and logs a failure.
//
// GTK's thread (the main loop must run for the launcher to be collected).
#pragma once

#include <string>

inline constexpr const char* kLauncherProgram = "VelaportLauncher";

// The launcher's process id, or -1 when it could not be started (logged).
// launcher_folder: the receiver's own folder in the program.
int RunAutoStartLauncher(bool on, const std::string& launcher_folder);
