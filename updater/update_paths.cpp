#include "update_paths.h"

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
  return paths;
}
