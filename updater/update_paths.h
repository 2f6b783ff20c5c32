// Where the updater works: P, the folder of its own executable, and the
// files and folders it keeps there.
#pragma once

#include <string>

// a joined with b by one separator; an empty b adds nothing, an empty a
// gives b, and a separator that a already ends with is not doubled.
std::string JoinPath(const std::string& a, const std::string& b);

struct UpdatePaths {
  std::string folder;    // P, without a trailing separator
  std::string settings;  // P/VelaportUpdate.ini, section "GENERAL"
  std::string staging;   // P/$UpdateTemp: the release's changed files, laid out as under P
  std::string backup;    // P/$UpdateBackup: the installed files an installation displaced
  std::string journal;   // P/$UpdateJournal: present only while an installation is unfinished
  // A user who cannot write P keeps the stage and the staged files here
  // instead: <settings folder>/Velaport/VelaportUpdate/Pending, holding
  // VelaportUpdate.ini ("process", and "folder" = P) and $UpdateTemp.
  // Empty when the user has no settings folder.
  std::string user_state;

  static UpdatePaths InFolder(const std::string& folder);
};
