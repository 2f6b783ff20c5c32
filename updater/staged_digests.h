// The digests a staging recorded, kept in the staging folder as
// "$UpdateDigests" and checked by stage 2 before it installs anything:
//
//   VelaportUpdate staged 1
//   0123456789ABCDEF0123456789ABCDEF lang/lang_EN.ini
//   ...
//   end 2                      the number of files: a cut-off list never reads whole
//
// Stage 0 writes the list (through a temporary name) only after every file
// was staged with the manifest's digest. The staged files are not synced:
// whatever a power loss (or anything else) did to them between staging and
// installation, stage 2 finds it by the digests and installs nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

inline constexpr const char* kStagedDigestsName = "$UpdateDigests";

// Writes the list for the files (path relative to staging -> digest) into
// staging, which is created when missing. False, with no list left, on failure.
bool WriteStagedDigests(const std::string& staging,
                        const std::map<std::string, std::string>& digests);

// Why the staged files (relative to staging) cannot be installed: the list
// is missing or not whole, a file is missing or not listed, or its bytes do
// not have the recorded digest. Empty when every file is as staged.
std::string StagingDamage(const std::string& staging, const std::vector<std::string>& staged);
