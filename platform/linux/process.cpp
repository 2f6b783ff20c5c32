/*
 * Starts, waits for, signals and looks up processes through posix_spawn, waitpid, kill and the
 * /proc filesystem. StartProcess is the launch path for ShellExecute, which picks what to run from
 * the verb. FindProcessesByName combines ProcessImagePath with IsProcessRunning to match live
 * processes by executable basename. Pids are plain ints, and -1 means a launch failed.
 */
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

int StartProcess(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> owned;
  owned.push_back(path);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into owned, so owned must outlive posix_spawn; argv[0] is the path itself.
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child gets a signal mask and dispositions of its own, not ours.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawn reports failure through its return value rather than errno, and the pid is
  // returned only when that value is 0.
  return rc == 0 ? pid : -1;
}

namespace {

// The first executable of that name in $PATH (the desktop's own search),
// empty when there is none.
std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An unset or empty PATH falls back to a fixed list of folders.
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // Using <= lets a trailing colon yield one last empty entry, and empty entries mean the current
  // folder: "/bin::" checks "/bin", "." and ".".
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start);
    if (candidate.empty()) candidate = ".";
    candidate += "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

int ShellExecute(const std::string& verb, const std::string& file,
                 const std::vector<std::string>& args) {
  if (verb == "open") {
    const std::string opener = FindInPath("xdg-open");
    if (opener.empty()) return -1;
    // Only the file is passed to xdg-open; args are ignored for this verb.
    return StartProcess(opener, {file});
  }
  if (verb == "runas" || verb.empty()) {
    // The file must already be executable by us; no PATH search happens here.
    if (access(file.c_str(), X_OK) != 0) return -1;
    return StartProcess(file, args);
  }
  return -1;
}

bool WaitProcess(int pid, uint32_t timeout_ms, int* exit_code) {
  if (timeout_ms == kWaitForever) {
    int status = 0;
    pid_t done;
    // Retries only when a signal interrupts the wait.
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done != pid) return false;
    // A process killed by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
    if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (exit_code)
        *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Polls every 5 ms until the child is reaped or the deadline passes; any waitpid error other
    // than EINTR fails at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool IsProcessRunning(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The format is "pid (comm) state ...", and comm may itself contain ')', so the last one is used
  // and the state letter sits two characters after it. 'Z' marks a zombie, which counts as not
  // running.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool TerminateProcess(int pid) { return pid > 0 && kill(pid, SIGTERM) == 0; }

std::string ProcessImagePath(int pid) {
  char target[4096] = {};
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  // readlink adds no terminator, so the returned length is used; a missing process or one we
  // cannot inspect gives an empty string.
  ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
  if (len <= 0) return {};
  std::string exe(target, static_cast<size_t>(len));
  const std::string deleted = " (deleted)";
  // The kernel appends " (deleted)" to the link target once the executable file has been removed.
  if (exe.size() > deleted.size() && exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
  return exe;
}

bool KillProcess(int pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }

std::vector<int> FindProcessesByName(const std::string& name) {
  std::vector<int> pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Only entries whose names are all digits are processes.
    if (*end != '\0' || pid <= 0) continue;
    std::string exe = ProcessImagePath(static_cast<int>(pid));
    if (exe.empty()) continue;
    // When there is no '/', rfind returns npos, and npos plus one wraps to 0, so the whole path is
    // compared.
    if (exe.substr(exe.rfind('/') + 1) == name && IsProcessRunning(static_cast<int>(pid)))
      pids.push_back(static_cast<int>(pid));
  }
  closedir(proc);
  return pids;
}

}  // namespace platform
