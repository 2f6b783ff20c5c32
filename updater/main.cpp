// Entry of the updater, VelaportUpdate: started by the helper service (with
// its version text, which the updater does not read) and by itself, with
// "-uac", for an installation. The stage to run comes from its settings file.
#include <cstdio>
#include <string>

#include "common/crash_handler.h"
#include "common/debug_log.h"
#include "common/language_table.h"
#include "common/product_version.h"
#include "platform/system.h"
#include "updater/update_paths.h"
#include "updater/velaport_updater.h"

int main() {
  DebugLog::StartProcessLog();
  std::string user_folder = JoinPath(platform::RoamingAppDataFolder(), "Velaport/VelaportUpdate");
  std::string error;
  if (InstallCrashHandler("Velaportupdate", ProductVersionText(), user_folder, &error) != 0)
    std::printf("%s\n", error.c_str());
  if (!platform::RoamingAppDataFolder().empty()) platform::CreateFolderTree(user_folder);

  auto prompt = MakeMessageBoxPrompt();
  // The receiver's table and the user's choice; a missing language file is
  // reported once and the updater goes on with "UNKNOWN" texts.
  LanguageTable::Instance().Load([&prompt](const std::string& text) {
    prompt->ShowMessage("", text);
  });

  UpdatePaths paths = UpdatePaths::InFolder(platform::ProgramFolder());
  int code = VelaportUpdater(paths, *prompt, ProgramActions(paths.folder)).Run();

  UninstallCrashHandler();
  if (DebugLog* log = DebugLog::Process()) log->Flush(1000);
  DebugLog::StopProcessLog();
  return code;
}
