/*
 * Starts the automatic-start launcher as a child process without waiting for it, and lets GLib's
 * main loop reap it through a child watch that logs an unsuccessful exit and closes the process
 * id.
 */
#include "receiver/ui/auto_start.h"

#include <glib.h>

#include "common/debug_log.h"
#include "platform/process.h"

namespace {

void OnLauncherEnded(GPid pid, gint status, gpointer) {
  GError* error = nullptr;
  // The check fails for a non-zero exit or a signal, and then sets error, which is freed after the
  // log.
  if (!g_spawn_check_wait_status(status, &error)) {
    VPLog("%s (pid %d) failed: %s", kLauncherProgram, static_cast<int>(pid), error->message);
    g_clear_error(&error);
  }
  g_spawn_close_pid(pid);
}

}  // namespace

int RunAutoStartLauncher(bool on, const std::string& launcher_folder) {
  const std::string program = launcher_folder + "/" + kLauncherProgram;
  const int pid = platform::StartProcess(program, {on ? "register" : "unregister"});
  if (pid < 0) {
    VPLog("cannot start \"%s\"", program.c_str());
    return -1;
  }
  g_child_watch_add(pid, &OnLauncherEnded, nullptr);
  return pid;
}
