/*
 * Ends processes that run from given files, syncs folder trees to the disk and deletes them. A
 * process is first found by its name and then kept only when its executable's path equals
 * folder/name exactly. The updater's own process is set aside. DeleteTree ends the program of each
 * regular file before unlinking it. Both tree walks read all of a folder's names and close it
 * before recursing.
 */
#include "file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "common/debug_log.h"
#include "platform/process.h"
#include "update_paths.h"

namespace {

// The processes running from folder/name, the updater aside; *self_matched
// tells whether the updater itself runs from there.
std::vector<int> ProcessesRunningFrom(const std::string& folder, const std::string& name,
                                      bool* self_matched) {
  const std::string image = JoinPath(folder, name);
  std::vector<int> found;
  *self_matched = false;
  // The name search only narrows the candidates; the exact path comparison decides which ones are
  // kept.
  for (int pid : platform::FindProcessesByName(name)) {
    if (platform::ProcessImagePath(pid) != image) continue;
    if (pid == getpid())
      *self_matched = true;
    else
      found.push_back(pid);
  }
  return found;
}

void WaitGone(int pid) {
  // Checks at most 400 times, 5 ms apart, which is about 2 seconds per process. After that it
  // returns whether or not the process is gone.
  for (int i = 0; i < 400 && platform::IsProcessRunning(pid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

bool KillProcessByImageName(const std::string& name, const std::string& folder) {
  bool self = false;
  std::vector<int> pids = ProcessesRunningFrom(folder, name, &self);
  // When no other process matched, the result is false only if the updater itself was the match.
  if (pids.empty()) return !self;
  VPLog("ending process %d, %s", pids.front(), JoinPath(folder, name).c_str());
  // Each call ends only the first match.
  platform::KillProcess(pids.front());
  WaitGone(pids.front());
  return true;
}

void EndProgramsRunningFrom(const std::string& folder, const std::string& name) {
  bool self = false;
  // A few rounds: a program may have started another copy of itself meanwhile.
  for (int round = 0; round < 8; ++round) {
    std::vector<int> pids = ProcessesRunningFrom(folder, name, &self);
    // Returns as soon as a round finds nothing. After 8 rounds it returns without checking again.
    if (pids.empty()) return;
    for (int pid : pids) {
      VPLog("ending process %d, %s", pid, JoinPath(folder, name).c_str());
      platform::KillProcess(pid);
    }
    // Every process is signalled first and only then waited for, so their waits overlap.
    for (int pid : pids) WaitGone(pid);
  }
}

bool SyncPath(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool SyncTree(const std::string& folder) {
  struct stat info{};
  // lstat judges a link by the link itself. A missing folder leaves nothing to sync and counts as
  // success.
  if (lstat(folder.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return false;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  bool ok = true;
  for (const std::string& name : names) {
    std::string path = JoinPath(folder, name);
    if (lstat(path.c_str(), &info) != 0) {
      ok = false;
    } else if (S_ISDIR(info.st_mode)) {
      // The recursion comes before "&& ok", so every subtree is synced even after an earlier
      // failure.
      ok = SyncTree(path) && ok;
    } else if (S_ISREG(info.st_mode) && !SyncPath(path)) {
      VPLog("cannot sync %s", path.c_str());
      ok = false;
    }
  }
  // The folder last: its entries name files that are already on the disk.
  return SyncPath(folder) && ok;
}

void DeleteTree(const std::string& folder) {
  if (folder.empty()) return;
  DIR* dir = opendir(folder.c_str());
  if (dir) {
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names) {
      std::string path = JoinPath(folder, name);
      struct stat info{};
      // Entries that vanished while the walk was running are skipped.
      if (lstat(path.c_str(), &info) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        DeleteTree(path);
      } else {
        // Only a regular file can be a running program, so a symbolic link is unlinked without
        // ending anything.
        if (S_ISREG(info.st_mode)) KillProcessByImageName(name, folder);
        unlink(path.c_str());
      }
    }
  }
  // Fails without notice when something inside could not be removed, and the folder then stays.
  rmdir(folder.c_str());
}
