// Stage 2's file work: the installed counterparts of the staged files are
// moved aside into the backup folder, the staged files are copied into
// place, and on any failure the backup is put back.
//
// An installation interrupted at any moment (power loss, kill -9) leaves
// either the old or the new files at the next start, never a mixture. A
// journal, P/$UpdateJournal, is written (through a temporary file, synced
// and renamed) before the first installed file is touched:
//
//   VelaportUpdate journal 1
//   installing                 or "installed" once every new file is in place
//   + lang/lang_EN.ini         "+": an installed file existed and is displaced
//   - plugins/new.so           "-": the release adds the file
//
// Each new file is written beside its place under a temporary name, synced,
// and renamed over it, so a file is always whole. The journal turns to
// "installed" only after every new file (and folder entry) is synced: that
// rename is the moment the installation takes effect.
//
// The next start (Recover) reads a journal that is left:
//  - "installing": the installation is undone. For "+" files the copy in the
//    backup, when it got there, is renamed back over whatever lies in place
//    (a file still in place was never moved); "-" files are removed; the
//    temporary names are removed. The stage stays as it was, so a run with
//    the rights installs again from the untouched staging folder.
//  - "installed": the installation is finished: "process" becomes 0 and the
//    staging and backup folders are removed.
// The journal is removed last in both cases; recovering twice does no harm.
#pragma once

#include <string>
#include <vector>

#include "update_paths.h"

class Installer {
 public:
  struct File {
    std::string rel;   // path under P and under the staging folder
    bool existed;      // an installed file was there before the installation
  };

  explicit Installer(const UpdatePaths& paths) : paths_(paths) {}

  // Ends the programs running from the files about to be replaced, moves the
  // installed files aside and copies the staged ones in; commits, or undoes
  // everything and returns false. The staging folder is only read.
  bool Install();

  // Stage 2's clean-up after a committed installation: "process" = 0, the
  // staging and backup folders removed, then the journal.
  void FinishCommitted();

  // Finishes or undoes what an interrupted run left (see above). Returns
  // false when a journal is left that could not be handled (without write
  // access to P, or a journal that is not ours); nothing is changed then,
  // the journal stays, and the run must not install.
  bool Recover();

  // The staged files, relative to the staging folder, in name order (the
  // staging's list of digests is not one of them).
  std::vector<std::string> StagedFiles() const;

 private:
  bool WriteJournal(const char* state, const std::vector<File>& files) const;
  bool ReadJournal(std::string* state, std::vector<File>* files) const;
  bool MoveAside(const std::vector<File>& files) const;
  bool CopyIn(const std::vector<File>& files) const;
  bool SyncInstalled(const std::vector<File>& files) const;
  void Undo(const std::vector<File>& files) const;

  UpdatePaths paths_;
};

// Copies source to destination through a temporary name beside it, synced
// and renamed, so destination is either the old or the whole new file. The
// new file gets mode_from's permissions when that exists, else executable
// permissions for programs (ELF or "#!") and read-write otherwise.
bool ReplaceFile(const std::string& source, const std::string& destination,
                 const std::string& mode_from);
