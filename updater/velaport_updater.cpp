/*
 * Drives the staged update. Run first has Installer recover an unfinished installation, then reads
 * the stage from P's settings and dispatches to stage 0, 1 or 2. Each stage works on a StageStore
 * naming a settings file and a staging folder, so the same stage code serves both P and the user's
 * folder. The stage written into a store is what the next run acts on, so each stage ends by
 * writing the one after it. UpdatePrompt and UpdaterActions carry all talk with the user and all
 * effects on other processes.
 */
#include "velaport_updater.h"

#include <map>

#include "common/debug_log.h"
#include "common/language_keys.h"
#include "common/language_table.h"
#include "elevation.h"
#include "file_digest.h"
#include "file_tree.h"
#include "installer.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "release_source.h"
#include "staged_digests.h"
#include "update_settings.h"

VelaportUpdater::VelaportUpdater(UpdatePaths paths, UpdatePrompt& prompt,
                                 UpdaterActions actions)
    : paths_(std::move(paths)), prompt_(prompt), actions_(std::move(actions)) {}

namespace {
constexpr const char* kSection = "GENERAL";
}  // namespace

VelaportUpdater::StageStore VelaportUpdater::FolderStore() const {
  return {paths_.settings, paths_.staging};
}

VelaportUpdater::StageStore VelaportUpdater::UserStore() const {
  return {JoinPath(paths_.user_state, "VelaportUpdate.ini"),
          JoinPath(paths_.user_state, "$UpdateTemp")};
}

int VelaportUpdater::UserStage() const {
  if (paths_.user_state.empty()) return 0;
  const std::string file = UserStore().settings;
  // The user store records which P it belongs to; a store written for another installation reads
  // as stage 0 here.
  if (platform::GetProfileString(kSection, "folder", "", file, 4096) != paths_.folder) return 0;
  return UpdateSettings(file).Stage();
}

int VelaportUpdater::Run() {
  if (!Installer(paths_).Recover()) return 0;
  int stage = UpdateSettings(paths_.settings).Stage();
  // The user store matters only while P is at stage 0; a stage 1 or 2 kept in P takes precedence.
  if (stage == 0 && !paths_.user_state.empty()) {
    // Without rights the run cannot write P, so the whole run works on the user store.
    if (!actions_.has_install_rights()) return RunForUser(UserStage());
    if (UserStage() == 2) {
      InstallForUser();
      return 0;
    }
  }
  switch (stage) {
    case 0: return RunStage0();
    case 1: RunStage1(); break;
    case 2: RunStage2(); break;
    default: VPLog("stage %d: nothing to do", stage); break;
  }
  return 0;
}

int VelaportUpdater::RunForUser(int stage) {
  const StageStore store = UserStore();
  switch (stage) {
    case 0:
      // The "folder" key is written before staging, so that UserStage later accepts this store for
      // this P.
      if (!platform::CreateFolderTree(paths_.user_state) ||
          !platform::WriteProfileString(kSection, "folder", paths_.folder, store.settings)) {
        VPLog("cannot write %s", store.settings.c_str());
        return 0;
      }
      return RunStage0(store, "");
    case 1: RunStage1(store); break;
    case 2:
      // The elevated run installs from its own copy, so the user's files are compared with P's
      // files by digest to learn whether it did.
      if (StagedFilesInstalled(store.staging)) {
        VPLog("the release staged in %s is installed", store.staging.c_str());
        DeleteTree(store.staging);
        UpdateSettings(store.settings).WriteStage(0);
      } else {
        UpdateSettings(store.settings).WriteStage(1);
      }
      break;
    default: VPLog("stage %d: nothing to do", stage); break;
  }
  return 0;
}

void VelaportUpdater::InstallForUser() {
  const StageStore user = UserStore();
  VPLog("installing the release the user staged in %s", user.staging.c_str());
  // RunStage0 returns 0 on failure as well, so success is judged by the stage it left in P: only a
  // completed staging writes 1.
  if (RunStage0(FolderStore(), user.staging) != 0 ||
      UpdateSettings(paths_.settings).Stage() != 1) {
    VPLog("the release could not be staged in %s", paths_.staging.c_str());
    prompt_.ShowMessage(GetLangString(langkey::kUpdateTitle),
                        GetLangString(langkey::kUpdateFailed));
    actions_.start_launcher();
    return;
  }
  // Stage 2 is written first, so that a run interrupted during installation resumes at stage 2
  // after recovery.
  UpdateSettings(paths_.settings).WriteStage(2);
  RunStage2();
}

bool VelaportUpdater::StagedFilesInstalled(const std::string& staging) const {
  UpdatePaths user = paths_;
  user.staging = staging;
  // Installer gets a copy of paths_ whose staging points at the given folder, so StagedFiles lists
  // that folder's files.
  for (const std::string& rel : Installer(user).StagedFiles()) {
    std::string staged = FileMd5Hex(JoinPath(staging, rel));
    // An empty staging list gives true.
    if (staged.empty() || staged != FileMd5Hex(JoinPath(paths_.folder, rel))) return false;
  }
  return true;
}

int VelaportUpdater::RunStage0() { return RunStage0(FolderStore(), ""); }

int VelaportUpdater::RunStage0(const StageStore& store, const std::string& seed) {
  // The URL, version and limits always come from P's settings; only the stage goes into
  // store.settings.
  UpdateSettings settings(paths_.settings);
  ReleaseSource source(settings.BaseUrl(), settings.Limits());
  DeleteTree(store.staging);
  std::string release;
  // This is the only path that returns -1; every failure below returns 0 and leaves the stage
  // unchanged.
  if (!source.CheckForNewerRelease(settings.InstalledVersion(), &release)) return -1;
  VPLog("release %s is newer than %s", release.c_str(), settings.InstalledVersion().c_str());
  std::vector<ManifestEntry> list;
  if (!source.LoadManifest(paths_.folder, &list)) return 0;
  std::vector<ReleaseSource::FileToFetch> downloads;
  std::map<std::string, std::string> digests;
  for (const ManifestEntry& entry : list) {
    const std::string rel = EntryRelativePath(entry);
    // The map keeps one digest per path, and that digest is the one written to the list.
    digests[rel] = entry.md5;  // two entries for one file: the later one is staged
    std::string file = JoinPath(store.staging, rel);
    // A copy from seed is tried only for a file that still needs updating; when the copy fails,
    // the file falls through to a download.
    if (!seed.empty() && FileNeedsUpdate(file, entry.md5) &&
        CopyIfDigestMatches(JoinPath(seed, rel), file, entry.md5))
      continue;
    // This is checked again because the seed copy may have failed or may not have been tried.
    if (FileNeedsUpdate(file, entry.md5))
      downloads.push_back({source.FileUrl(entry), file.substr(0, file.rfind('/')), file, entry.md5});
  }
  if (!source.FetchFiles(downloads)) return 0;
  // The staged files are not synced here: stage 2 checks each against the
  // digest recorded now before it installs anything, so a file a power loss
  // emptied or cut off is never installed (see staged_digests.h).
  if (!WriteStagedDigests(store.staging, digests)) {
    VPLog("cannot write the list of staged files in %s", store.staging.c_str());
    return 0;
  }
  // The count is of manifest entries, not of downloads.
  VPLog("%zu changed files staged", list.size());
  // The stage becomes 1 only once the digest list exists.
  UpdateSettings(store.settings).WriteStage(1);
  return 0;
}

void VelaportUpdater::RunStage1() { RunStage1(FolderStore()); }

void VelaportUpdater::RunStage1(const StageStore& store) {
  // No, or a box closed without an answer, leaves the stage at 1, so the next run asks again.
  if (!prompt_.AskYesNo(GetLangString(langkey::kUpdateTitle), GetLangString(langkey::kUpdateConfirm)))
    return;
  UpdateSettings(store.settings).WriteStage(2);
  // Stage 2 is already written, so the elevated run goes straight to installing.
  actions_.relaunch_elevated();
}

void VelaportUpdater::RunStage2() {
  UpdateSettings settings(paths_.settings);
  if (!actions_.has_install_rights()) {
    settings.WriteStage(1);
    return;
  }
  Installer installer(paths_);
  const std::string damage = StagingDamage(paths_.staging, installer.StagedFiles());
  if (!damage.empty()) {
    // Damaged after staging (a power loss before the files reached the disk,
    // or anything else): nothing is installed, and the release is staged
    // again from the start.
    VPLog("the staged release is damaged, %s: nothing installed, staging again", damage.c_str());
    // With the staging gone and stage 0 written, the next run fetches the release again from the
    // start.
    DeleteTree(paths_.staging);
    settings.WriteStage(0);
    prompt_.ShowMessage(GetLangString(langkey::kUpdateTitle),
                        GetLangString(langkey::kUpdateFailed));
    actions_.start_launcher();
    return;
  }
  bool installed = installer.Install();
  // FinishCommitted is called only after a successful Install.
  if (installed) installer.FinishCommitted();
  VPLog(installed ? "installation done" : "installation failed, the previous files are back");
  prompt_.ShowMessage(GetLangString(langkey::kUpdateTitle),
                      GetLangString(installed ? langkey::kUpdateSuccess : langkey::kUpdateFailed));
  actions_.start_launcher();
}

// The lambdas capture folder by value. The launcher is read from the settings only when
// start_launcher is called, so it uses the value current at that time.
UpdaterActions ProgramActions(const std::string& folder) {
  return {
      [folder] { return HasInstallRights(folder); },
      [folder] { RelaunchElevated(folder); },
      [folder] { StartLauncher(folder, UpdateSettings(JoinPath(folder, "VelaportUpdate.ini")).Launcher()); },
  };
}
