/*
 * Builds the updater's paths with JoinPath: settings, staging, backup and journal sit directly
 * under folder, and user_state sits under the roaming settings folder.
 */
#include "update_paths.h"

#include "platform/system.h"

std::string JoinPath(const std::string& a, const std::string& b) {
  if (b.empty()) return a;
  if (a.empty()) return b;  // a relative path joined below nothing stays relative
  if (!a.empty() && a.back() == '/') return a + b;
  return a + "/" + b;
}

UpdatePaths UpdatePaths::InFolder(const std::string& folder) {
  UpdatePaths paths;
  paths.folder = folder;
  paths.settings = JoinPath(folder, "VelaportUpdate.ini");
  paths.staging = JoinPath(folder, "$UpdateTemp");
  paths.backup = JoinPath(folder, "$UpdateBackup");
  paths.journal = JoinPath(folder, "$UpdateJournal");
  const std::string settings_folder = platform::RoamingAppDataFolder();
  // When the platform reports no settings folder, user_state stays empty, which the updater reads
  // as having no user store.
  if (!settings_folder.empty())
    paths.user_state = JoinPath(settings_folder, "Velaport/VelaportUpdate/Pending");
  return paths;
}
