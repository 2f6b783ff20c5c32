/*
 * Installs a staged release into the program folder as a journaled transaction that a later run
 * can finish or undo. Install first lists the staged files and records whether something already
 * sits at each place. It writes the journal as "installing", ends the programs running from those
 * files, and moves the existing ones into the backup. It then copies the staged files in, syncs,
 * and rewrites the journal as "installed". A failure before that last write undoes the changes.
 * Recover finishes a journal left as "installed" through FinishCommitted and undoes one left as
 * "installing".
 */
#include "installer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "common/debug_log.h"
#include "file_tree.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "staged_digests.h"

namespace {

// The journal holds this header, then a state line, then one line per file. "+ rel" marks a file
// that existed before and was moved to the backup; "- rel" marks a new file.
constexpr const char* kJournalHeader = "VelaportUpdate journal 1";
constexpr const char* kInstalling = "installing";
constexpr const char* kInstalled = "installed";
// Temporary files take this suffix beside their final name. Undo deletes any that were left
// behind.
constexpr const char* kNewSuffix = ".vpnew";

std::string Parent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// lstat counts a symbolic link by itself, even when it is dangling.
bool Exists(const std::string& path, struct stat* info = nullptr) {
  struct stat local{};
  return lstat(path.c_str(), info ? info : &local) == 0;
}

// Collects the paths relative to root, sorted within each folder. Staged "b" and "a/x" come out as
// "a/x", then "b". Links and special files are skipped, and the digest list is skipped only at the
// top level.
void CollectFiles(const std::string& root, const std::string& rel,
                  std::vector<std::string>* out) {
  std::string folder = JoinPath(root, rel);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // The staging's own list of digests is no file of the release.
    if (name == "." || name == ".." || (rel.empty() && name == kStagedDigestsName)) continue;
    names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string child = JoinPath(rel, name);
    struct stat info{};
    if (!Exists(JoinPath(root, child), &info)) continue;
    if (S_ISDIR(info.st_mode))
      CollectFiles(root, child, out);
    else if (S_ISREG(info.st_mode))
      out->push_back(child);
  }
}

// Prefers the permission bits of the file being replaced. Without one, it guesses from the
// content: an ELF header or a "#!" line gives 0755, so "#!/bin/sh" is installed executable;
// anything else gives 0644.
mode_t ModeFor(const std::string& source, const std::string& mode_from) {
  struct stat info{};
  if (!mode_from.empty() && stat(mode_from.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    return info.st_mode & 07777;
  char magic[4] = {};
  int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  ssize_t got = fd >= 0 ? read(fd, magic, sizeof magic) : 0;
  if (fd >= 0) close(fd);
  bool program = (got == 4 && std::memcmp(magic, "\x7F" "ELF", 4) == 0) ||
                 (got >= 2 && magic[0] == '#' && magic[1] == '!');
  return program ? 0755 : 0644;
}

}  // namespace

// Copies source to destination.vpnew, syncs it and renames it over destination. On any failure the
// temporary file is deleted and destination stays untouched.
bool ReplaceFile(const std::string& source, const std::string& destination,
                 const std::string& mode_from) {
  const std::string temporary = destination + kNewSuffix;
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                 ModeFor(source, mode_from));
  if (out < 0) {
    close(in);
    return false;
  }
  fchmod(out, ModeFor(source, mode_from));  // the creation mask does not apply
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    // An interrupted read is retried. Zero bytes means end of file.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    for (ssize_t done = 0; done < got;) {
      ssize_t wrote = write(out, buffer + done, static_cast<size_t>(got - done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        ok = false;
        break;
      }
      done += wrote;
    }
    if (!ok) break;
  }
  close(in);
  // fsync comes before the rename, so the name never points at content that is not yet on the
  // disk. ok is combined after the calls, so fsync and close run even after a copy failure.
  ok = fsync(out) == 0 && ok;
  ok = close(out) == 0 && ok;
  if (ok) ok = rename(temporary.c_str(), destination.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

std::vector<std::string> Installer::StagedFiles() const {
  std::vector<std::string> files;
  CollectFiles(paths_.staging, "", &files);
  return files;
}

// The journal is replaced by a rename, so a reader sees either the old state or the new one, never
// a mix. The folder is synced last so that the rename itself survives a power loss.
bool Installer::WriteJournal(const char* state, const std::vector<File>& files) const {
  const std::string temporary = paths_.journal + kNewSuffix;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << kJournalHeader << '\n' << state << '\n';
    for (const File& file : files) out << (file.existed ? "+ " : "- ") << file.rel << '\n';
    out.flush();
    if (!out) return false;
  }
  if (!SyncPath(temporary) || rename(temporary.c_str(), paths_.journal.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return SyncPath(paths_.folder);
}

bool Installer::ReadJournal(std::string* state, std::vector<File>* files) const {
  std::ifstream in(paths_.journal, std::ios::binary);
  std::string header;
  // Anything other than the exact header and one of the two states is rejected.
  if (!std::getline(in, header) || header != kJournalHeader || !std::getline(in, *state))
    return false;
  if (*state != kInstalling && *state != kInstalled) return false;
  files->clear();
  std::string line;
  while (std::getline(in, line)) {
    // A line needs at least three characters, so rel is never empty and rel.front() is valid. One
    // bad line rejects the whole journal.
    if (line.size() < 3 || (line[0] != '+' && line[0] != '-') || line[1] != ' ') return false;
    std::string rel = line.substr(2);
    // Our own journal never names a path outside P; one that does was not
    // written by us and is not acted on.
    if (rel.front() == '/' || rel == ".." || rel.starts_with("../") ||
        rel.find("/../") != std::string::npos || rel.ends_with("/.."))
      return false;
    files->push_back({rel, line[0] == '+'});
  }
  return true;
}

// Only entries marked as existing are moved. A file keeps its path and mode inside the backup. The
// move stops at the first failure, and Undo copes with that partial state because it checks which
// saved entries exist.
bool Installer::MoveAside(const std::vector<File>& files) const {
  for (const File& file : files) {
    if (!file.existed) continue;
    std::string target = JoinPath(paths_.backup, file.rel);
    if (!platform::CreateFolderTree(Parent(target)) ||
        rename(JoinPath(paths_.folder, file.rel).c_str(), target.c_str()) != 0) {
      VPLog("cannot move %s aside: %s", file.rel.c_str(), std::strerror(errno));
      return false;
    }
  }
  return true;
}

bool Installer::CopyIn(const std::vector<File>& files) const {
  for (const File& file : files) {
    std::string destination = JoinPath(paths_.folder, file.rel);
    // The mode comes from the copy just moved aside. If the displaced entry was a folder, ModeFor
    // falls back to its content check.
    std::string mode_from = file.existed ? JoinPath(paths_.backup, file.rel) : std::string();
    if (!platform::CreateFolderTree(Parent(destination)) ||
        !ReplaceFile(JoinPath(paths_.staging, file.rel), destination, mode_from)) {
      VPLog("cannot install %s: %s", file.rel.c_str(), std::strerror(errno));
      return false;
    }
  }
  return true;
}

bool Installer::SyncInstalled(const std::vector<File>& files) const {
  // The files themselves were synced before their renames; the folders that
  // hold the renamed entries are synced here.
  std::set<std::string> folders;
  // The set merges duplicates, so each folder is synced once however many of its files changed.
  for (const File& file : files) {
    folders.insert(Parent(JoinPath(paths_.folder, file.rel)));
    if (file.existed) folders.insert(Parent(JoinPath(paths_.backup, file.rel)));
  }
  bool ok = true;
  for (const std::string& folder : folders) ok = SyncPath(folder) && ok;
  return ok;
}

// Works from any point an installation reached: leftover .vpnew files go, saved entries are moved
// back, and new files are removed. Folders created for new files stay. Running it a second time
// finds nothing saved and nothing new to remove.
void Installer::Undo(const std::vector<File>& files) const {
  for (const File& file : files) {
    std::string installed = JoinPath(paths_.folder, file.rel);
    unlink((installed + kNewSuffix).c_str());
    if (file.existed) {
      std::string saved = JoinPath(paths_.backup, file.rel);
      struct stat saved_info{}, installed_info{};
      if (!Exists(saved, &saved_info)) continue;  // never moved: the old file is in place
      // A folder that was displaced cannot be renamed over the new file.
      if (S_ISDIR(saved_info.st_mode) && Exists(installed, &installed_info) &&
          !S_ISDIR(installed_info.st_mode))
        unlink(installed.c_str());
      if (rename(saved.c_str(), installed.c_str()) != 0)
        VPLog("cannot put %s back: %s", file.rel.c_str(), std::strerror(errno));
    } else {
      struct stat info{};
      if (Exists(installed, &info) && !S_ISDIR(info.st_mode)) unlink(installed.c_str());
    }
  }
  SyncInstalled(files);
}

bool Installer::Install() {
  std::vector<File> files;
  // Existence is recorded before anything moves, so the journal's "+" lines name exactly what
  // MoveAside will displace.
  for (const std::string& rel : StagedFiles())
    files.push_back({rel, Exists(JoinPath(paths_.folder, rel))});
  // The backup holds this installation's files only: a stale copy left in it
  // would be put back by an undo.
  DeleteTree(paths_.backup);
  if (Exists(paths_.backup)) {
    VPLog("cannot empty %s", paths_.backup.c_str());
    return false;
  }
  // The journal is written before any file changes. On failure the journal is removed, so Recover
  // finds nothing to act on.
  if (!WriteJournal(kInstalling, files)) {
    VPLog("cannot write %s", paths_.journal.c_str());
    unlink(paths_.journal.c_str());
    return false;
  }
  // Programs are ended before their files are moved, so no installed file is still in use.
  for (const File& file : files) {
    std::string installed = JoinPath(paths_.folder, file.rel);
    EndProgramsRunningFrom(Parent(installed), BaseName(installed));
  }
  // Each step runs only if the one before it succeeded. Writing "installed" is the commit point:
  // from then on Recover finishes the installation instead of undoing it.
  bool ok = MoveAside(files) && CopyIn(files) && SyncInstalled(files) &&
            WriteJournal(kInstalled, files);
  if (!ok) {
    Undo(files);
    // The journal goes only after Undo, and the folder sync keeps its removal on the disk.
    unlink(paths_.journal.c_str());
    SyncPath(paths_.folder);
    VPLog("installation undone");
  }
  return ok;
}

// Sets "process" to 0 under GENERAL in the settings, then removes the staging, the backup and the
// journal. The journal goes last, so an interrupted finish is found again as "installed" and
// repeated.
void Installer::FinishCommitted() {
  platform::WriteProfileString("GENERAL", "process", "0", paths_.settings);
  DeleteTree(paths_.staging);
  DeleteTree(paths_.backup);
  unlink(paths_.journal.c_str());
  SyncPath(paths_.folder);
}

bool Installer::Recover() {
  // Without a journal there is nothing to recover.
  if (!Exists(paths_.journal)) return true;
  if (access(paths_.folder.c_str(), W_OK) != 0) {
    VPLog("an unfinished installation waits for a run that may write %s", paths_.folder.c_str());
    // The journal stays for a run that has the rights to write the program folder.
    return false;
  }
  std::string state;
  std::vector<File> files;
  if (!ReadJournal(&state, &files)) {
    // Not ours, or damaged: acting on it could lose files, removing it could
    // lose the record of displaced ones. It stays, and nothing is installed.
    VPLog("%s is unreadable; no installation until it is removed", paths_.journal.c_str());
    return false;
  }
  // A committed installation is finished; one still marked "installing" is undone.
  if (state == kInstalled) {
    VPLog("finishing the installation an earlier run committed");
    FinishCommitted();
  } else {
    VPLog("undoing the installation an earlier run left unfinished");
    Undo(files);
    unlink(paths_.journal.c_str());
    SyncPath(paths_.folder);
  }
  return true;
}
