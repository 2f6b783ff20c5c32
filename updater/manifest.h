// The release's file list, "FileInfo.xml":
//
//   <Root>
//     <file>
//       <name>Velaport</name>            file name, no folder
//       <md5>0123...CDEF</md5>            32 upper-case hexadecimal characters
//       <urlpath>bin</urlpath>            folder on the server, "/"-separated
//       <locpath>lang</locpath>           folder under P, "/" or "\"-separated, empty for P
//     </file>
//     ...
//   </Root>
//
// Other elements are ignored; a missing or empty child gives an empty field;
// the order of the "file" elements is the order of the downloads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ManifestEntry {
  std::string name;
  std::string md5;
  std::string urlpath;
  std::string locpath;
};

// Parses the document. False (with a reason) when it is no XML, has no
// "Root", or any entry would lead outside P: a name that is empty, ".", ".."
// or holds a separator; a locpath that is absolute or has a ".." part; a
// control character in either; or a first folder that is one of the
// updater's own ("$UpdateTemp", "$UpdateBackup", "$UpdateJournal"). One such
// entry refuses the whole release, since installing the rest would leave a
// mixture of versions.
bool ParseManifest(std::string_view xml, std::vector<ManifestEntry>* entries, std::string* error);

// The entry's path relative to P (or to the staging folder): locpath with
// every "\" turned into "/", joined with name. Only for entries that
// ParseManifest accepted.
std::string EntryRelativePath(const ManifestEntry& entry);
