#include "velaport_updater.h"

#include "common/debug_log.h"
#include "common/language_keys.h"
#include "common/language_table.h"
#include "elevation.h"
#include "file_digest.h"
#include "file_tree.h"
#include "installer.h"
#include "release_source.h"
#include "update_settings.h"

VelaportUpdater::VelaportUpdater(UpdatePaths paths, UpdatePrompt& prompt,
                                 UpdaterActions actions)
    : paths_(std::move(paths)), prompt_(prompt), actions_(std::move(actions)) {}

int VelaportUpdater::Run() {
  if (!Installer(paths_).Recover()) return 0;
  int stage = UpdateSettings(paths_.settings).Stage();
  switch (stage) {
    case 0: return RunStage0();
    case 1: RunStage1(); break;
    case 2: RunStage2(); break;
    default: VPLog("stage %d: nothing to do", stage); break;
  }
  return 0;
}

int VelaportUpdater::RunStage0() {
  UpdateSettings settings(paths_.settings);
  ReleaseSource source(settings.BaseUrl(), settings.Limits());
  DeleteTree(paths_.staging);
  std::string release;
  if (!source.CheckForNewerRelease(settings.InstalledVersion(), &release)) return -1;
  VPLog("release %s is newer than %s", release.c_str(), settings.InstalledVersion().c_str());
  std::vector<ManifestEntry> list;
  if (!source.LoadManifest(paths_.folder, &list)) return 0;
  std::vector<ReleaseSource::FileToFetch> downloads;
  for (const ManifestEntry& entry : list) {
    std::string file = JoinPath(paths_.staging, EntryRelativePath(entry));
    if (FileNeedsUpdate(file, entry.md5))
      downloads.push_back({source.FileUrl(entry), file.substr(0, file.rfind('/')), file, entry.md5});
  }
  if (!source.FetchFiles(downloads)) return 0;
  // Stage 2 installs the staging folder as it finds it, so the staged files
  // are on the disk before the stage that lets them be installed is written:
  // after a power loss, an empty or partial file never counts as staged.
  // Once for the whole staging: the writers started each file's write-back
  // as they finished it, so little is left to wait for here.
  if (!SyncTree(paths_.staging) || !SyncPath(paths_.folder)) {
    VPLog("cannot sync the staged files in %s", paths_.staging.c_str());
    return 0;
  }
  VPLog("%zu changed files staged", list.size());
  settings.WriteStage(1);
  return 0;
}

void VelaportUpdater::RunStage1() {
  if (!prompt_.AskYesNo(GetLangString(langkey::kUpdateTitle), GetLangString(langkey::kUpdateConfirm)))
    return;
  UpdateSettings(paths_.settings).WriteStage(2);
  actions_.relaunch_elevated();
}

void VelaportUpdater::RunStage2() {
  UpdateSettings settings(paths_.settings);
  if (!actions_.has_install_rights()) {
    settings.WriteStage(1);
    return;
  }
  Installer installer(paths_);
  bool installed = installer.Install();
  if (installed) installer.FinishCommitted();
  VPLog(installed ? "installation done" : "installation failed, the previous files are back");
  prompt_.ShowMessage(GetLangString(langkey::kUpdateTitle),
                      GetLangString(installed ? langkey::kUpdateSuccess : langkey::kUpdateFailed));
  actions_.start_launcher();
}

UpdaterActions ProgramActions(const std::string& folder) {
  return {
      [folder] { return HasInstallRights(folder); },
      [folder] { RelaunchElevated(folder); },
      [folder] { StartLauncher(folder, UpdateSettings(JoinPath(folder, "VelaportUpdate.ini")).Launcher()); },
  };
}
