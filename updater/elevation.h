// Rights for an installation, the restart that obtains them, and the start
// of the product afterwards.
#pragma once

#include <string>
#include <vector>

// True when this run may change the installation folder: the desktop's
// counterpart of running with administrator rights.
bool HasInstallRights(const std::string& folder);

// The command that restarts program with "-uac": the program itself when
// the folder is writable for the user, else through pkexec, which asks for
// an administrator's password and passes on the desktop's display, its
// authority file and the user's settings folder (so the elevated run shows
// its boxes on the same desktop and in the same language).
std::vector<std::string> ElevatedCommand(const std::string& program, bool folder_writable);

// Starts ElevatedCommand for the running updater and does not wait for it.
void RelaunchElevated(const std::string& folder);

// Starts P/launcher with no arguments when launcher is not empty; the
// result is not used beyond a log line.
void StartLauncher(const std::string& folder, const std::string& launcher);
