/*
 * Decides whether the updater needs raised rights for an installation folder, and builds and
 * starts the restart that gets them. It also starts the product's launcher afterwards.
 * ElevatedCommand only builds a command; RelaunchElevated feeds it this program's path and whether
 * the folder is writable, then starts it without waiting.
 */
#include "elevation.h"

#include <unistd.h>

#include <cstdlib>

#include "common/debug_log.h"
#include "platform/process.h"
#include "platform/system.h"
#include "update_paths.h"

bool HasInstallRights(const std::string& folder) { return access(folder.c_str(), W_OK) == 0; }

std::vector<std::string> ElevatedCommand(const std::string& program, bool folder_writable) {
  if (folder_writable) return {program, "-uac"};
  std::vector<std::string> command = {"/usr/bin/pkexec", "env"};
  for (const char* name : {"DISPLAY", "XAUTHORITY", "XDG_CONFIG_HOME"})
    if (const char* value = std::getenv(name)) command.push_back(std::string(name) + "=" + value);
  // When the variable is unset, the unelevated user's folder is passed explicitly. The elevated
  // run then uses this user's settings rather than its own.
  if (!std::getenv("XDG_CONFIG_HOME"))
    command.push_back("XDG_CONFIG_HOME=" + platform::RoamingAppDataFolder());
  command.push_back(program);
  command.push_back("-uac");
  return command;
}

void RelaunchElevated(const std::string& folder) {
  std::vector<std::string> command =
      ElevatedCommand(platform::ProgramPath(), HasInstallRights(folder));
  std::vector<std::string> args(command.begin() + 1, command.end());
  if (platform::StartProcess(command.front(), args) < 0)
    VPLog("cannot restart through %s", command.front().c_str());
}

void StartLauncher(const std::string& folder, const std::string& launcher) {
  if (launcher.empty()) return;
  std::string relative = launcher;
  // Backslashes become slashes before joining, so "bin\Velaport" becomes "bin/Velaport".
  for (char& c : relative)
    if (c == '\\') c = '/';
  std::string path = JoinPath(folder, relative);
  if (platform::ShellExecute("", path) < 0) VPLog("cannot start %s", path.c_str());
}
