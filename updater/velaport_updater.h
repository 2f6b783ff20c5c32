// The updater's run: finish or undo what an interrupted installation left
// (when that cannot be done, the run ends there), then act on the stage kept
// in "process" (update_settings.h):
//   0  DeleteTree the staging folder; look for a newer release (none: exit
//      code -1); fetch the manifest and download every changed file into the
//      staging folder, checked by its digest; all good: stage 1. Any failure
//      leaves stage 0 and ends the run with 0. Nothing is shown. The staged
//      files' digests are recorded with them; the stage is written synced.
//   1  ask the user; Yes: stage 2 and a restart with the rights to install.
//   2  without the rights: back to stage 1, nothing shown. With them: check
//      every staged file against the digest stage 0 recorded
//      (staged_digests.h); any damage: nothing installed, staging removed,
//      stage 0. Else install (installer.h); success: stage 0, staging and
//      backup removed; failure: the old files are back and the stage stays
//      2. In each case the user is told, and then the launcher is started.
//   other values: nothing.
//
// A user who cannot write P (no rights, stage 0 in P) keeps the stage and
// the staged files in paths.user_state instead, and the stages run there
// the same way, except stage 2 without the rights: when P already holds the
// staged files (the elevated run installed them) the user's stage goes back
// to 0 and the staged files are removed, else to 1. The elevated run (rights,
// stage 0 in P, the user's stage 2 for this P) takes the user's files as a
// local copy only: it fetches the release and the manifest itself, copies
// each user's file into P's staging folder only when its digest matches,
// downloads the rest, and installs as stage 2. It never changes the user's
// folder.
#pragma once

#include <functional>
#include <string>
#include <string>

#include "update_paths.h"
#include "update_prompt.h"

// The run's effects beyond its own folder, replaceable in tests.
struct UpdaterActions {
  std::function<bool()> has_install_rights;
  std::function<void()> relaunch_elevated;
  std::function<void()> start_launcher;
};

class VelaportUpdater {
 public:
  VelaportUpdater(UpdatePaths paths, UpdatePrompt& prompt, UpdaterActions actions);

  // The program's exit code: -1 when stage 0 found no newer release, else 0.
  int Run();

  int RunStage0();
  void RunStage1();
  void RunStage2();

 private:
  // Where a stage is kept: the file holding "process" and the staging folder.
  struct StageStore {
    std::string settings;
    std::string staging;
  };
  StageStore FolderStore() const;
  StageStore UserStore() const;
  // The user's stage for this P; 0 when none is kept or it is for another P.
  int UserStage() const;
  int RunForUser(int stage);
  void InstallForUser();
  // Stage 0 into store; files whose copy in seed (a folder laid out as the
  // staging folder) has the right digest are copied instead of downloaded.
  int RunStage0(const StageStore& store, const std::string& seed);
  void RunStage1(const StageStore& store);
  bool StagedFilesInstalled(const std::string& staging) const;

  UpdatePaths paths_;
  UpdatePrompt& prompt_;
  UpdaterActions actions_;
};

// The actions of the real program for the installation in folder.
UpdaterActions ProgramActions(const std::string& folder);
