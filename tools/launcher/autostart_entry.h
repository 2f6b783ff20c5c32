// The receiver's automatic start at log-in: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/Velaport.desktop (else ~/.config/autostart),
// that starts the receiver with "-toTray".
#pragma once

#include <string>

// The entry's path under the user's settings folder (RoamingAppDataFolder).
std::string AutoStartEntryPath(const std::string& config_home);

// The entry's text for the receiver at receiver_path. The path is quoted as
// the desktop entry format wants it, so any folder name starts the program.
std::string AutoStartEntryText(const std::string& receiver_path);

// Writes the entry (the folder made when missing; an old entry replaced at
// once, never left half written). False with a reason in error.
bool RegisterAutoStart(const std::string& config_home, const std::string& receiver_path,
                       std::string* error);
// Removes the entry; no entry is fine. False with a reason in error.
bool UnregisterAutoStart(const std::string& config_home, std::string* error);
