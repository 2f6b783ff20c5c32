// Removing and syncing folder trees, and ending the programs that run from them.
#pragma once

#include <string>

// Ends the first other running process whose executable is the file name in
// folder (an executable that has since been replaced or deleted counts by
// the path it was started from). The updater itself is never ended. True
// when nothing matched or a process was ended; false when only the updater
// itself matched. Programs of the same name elsewhere are left alone, so a
// release's file names cannot end unrelated programs.
bool KillProcessByImageName(const std::string& name, const std::string& folder);

// Ends every other process running from folder/name (see above), waiting
// until each is gone so that its file is no longer in use.
void EndProgramsRunningFrom(const std::string& folder, const std::string& name);

// Removes folder and everything in it. Symbolic links are removed, never
// followed. Each program running from a removed file is ended first.
// Failures are ignored: what cannot be removed stays. Nothing happens for an
// empty folder name.
void DeleteTree(const std::string& folder);

// Flushes path (a file or a folder) to the disk; false when it cannot be
// opened or synced.
bool SyncPath(const std::string& path);

// Flushes every file and folder under folder, and folder itself, to the
// disk, so that what they hold and the names in them outlive a power loss.
// Symbolic links are not followed. True when all were synced, or when
// folder does not exist (nothing to keep).
bool SyncTree(const std::string& folder);
