/*
 * Writes and checks the list of digests a staging recorded. WriteStagedDigests writes a header,
 * one "digest path" line per entry in map order and an "end N" count line into a temporary name,
 * then renames it onto the list, so a reader finds either no list or a whole one. StagingDamage
 * reads the list back through ReadList and accepts it only when the header, every line's layout
 * and the end count all hold. It then requires each staged path to be listed and each listed file
 * to have its recorded digest.
 */
#include "staged_digests.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "file_digest.h"
#include "platform/system.h"
#include "update_paths.h"

namespace {

constexpr const char* kHeader = "VelaportUpdate staged 1";
constexpr size_t kDigestChars = 32;

bool ReadList(const std::string& path, std::map<std::string, std::string>* digests) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  while (std::getline(in, line)) {
    if (line.starts_with("end ")) {
      std::string trailing;
      // The count is of distinct paths in the map, so two lines for one path followed by "end 2"
      // read as not whole; any line after the end line fails as well.
      return line == "end " + std::to_string(digests->size()) && !std::getline(in, trailing);
    }
    // A line needs 32 digest characters, a space and a path of at least one character, so anything
    // under 34 characters is refused. The path is everything after the space and may itself hold
    // spaces.
    if (line.size() < kDigestChars + 2 || line[kDigestChars] != ' ') return false;
    (*digests)[line.substr(kDigestChars + 1)] = line.substr(0, kDigestChars);
  }
  return false;  // no end line: cut off
}

}  // namespace

bool WriteStagedDigests(const std::string& staging,
                        const std::map<std::string, std::string>& digests) {
  if (!platform::CreateFolderTree(staging)) return false;
  const std::string path = JoinPath(staging, kStagedDigestsName);
  // The temporary file sits beside the list, so the rename stays within one folder.
  const std::string temporary = path + ".vpnew";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << kHeader << '\n';
    for (const auto& [rel, md5] : digests) out << md5 << ' ' << rel << '\n';
    out << "end " << digests.size() << '\n';
    out.flush();
    // The flush comes before the check, so a write error shows while the file is still open.
    if (!out) {
      unlink(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::string StagingDamage(const std::string& staging, const std::vector<std::string>& staged) {
  std::map<std::string, std::string> digests;
  if (!ReadList(JoinPath(staging, kStagedDigestsName), &digests))
    return std::string("the list of staged files, ") + kStagedDigestsName +
           ", is missing or not whole";
  for (const std::string& rel : staged)
    if (!digests.contains(rel)) return rel + " was not staged";
  // This walks the list rather than staged, so a listed file outside staged is checked too.
  for (const auto& [rel, md5] : digests) {
    std::string found = FileMd5Hex(JoinPath(staging, rel));
    // An empty result from FileMd5Hex counts as a file that cannot be read. The comparison is of
    // text, so the recorded digest must use the letter case FileMd5Hex returns.
    if (found.empty()) return rel + " is missing";
    if (found != md5) return rel + " does not have the digest it was staged with";
  }
  return {};
}
