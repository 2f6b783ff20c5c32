#include "manifest.h"

#include <tinyxml2.h>

#include "staged_digests.h"
#include "update_paths.h"

namespace {

std::string ChildText(const tinyxml2::XMLElement* file, const char* name) {
  const tinyxml2::XMLElement* child = file->FirstChildElement(name);
  const char* text = child ? child->GetText() : nullptr;
  return text ? text : "";
}

bool HasControlByte(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

std::string Slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Why the entry would write outside P, or empty when it stays inside.
std::string Refusal(const ManifestEntry& entry) {
  const std::string& name = entry.name;
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string::npos)
    return "file name";
  if (HasControlByte(name) || HasControlByte(entry.locpath)) return "control character";
  std::string loc = Slashes(entry.locpath);
  if (!loc.empty() && loc.front() == '/') return "absolute folder";
  size_t start = 0;
  bool first = true;
  while (start <= loc.size()) {
    size_t end = loc.find('/', start);
    if (end == std::string::npos) end = loc.size();
    std::string part = loc.substr(start, end - start);
    if (part == "..") return "parent folder";
    if (first && (part == "$UpdateTemp" || part == "$UpdateBackup" || part == "$UpdateJournal"))
      return "the updater's own folder";
    if (!part.empty() && part != ".") first = false;
    start = end + 1;
  }
  if (first && (name == "$UpdateJournal" || name == "$UpdateTemp" || name == "$UpdateBackup" ||
                name == kStagedDigestsName))
    return "the updater's own file";
  return {};
}

}  // namespace

bool ParseManifest(std::string_view xml, std::vector<ManifestEntry>* entries,
                   std::string* error) {
  entries->clear();
  // Blanks around a text are dropped and runs of them collapse, as the
  // manifest's writers expect of an XML reader.
  tinyxml2::XMLDocument document(true, tinyxml2::COLLAPSE_WHITESPACE);
  if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
    *error = "the manifest is no XML document";
    return false;
  }
  const tinyxml2::XMLElement* root = document.FirstChildElement("Root");
  if (!root) {
    *error = "the manifest has no Root";
    return false;
  }
  for (const tinyxml2::XMLElement* file = root->FirstChildElement("file"); file;
       file = file->NextSiblingElement("file")) {
    ManifestEntry entry{ChildText(file, "name"), ChildText(file, "md5"),
                        ChildText(file, "urlpath"), ChildText(file, "locpath")};
    std::string why = Refusal(entry);
    if (!why.empty()) {
      *error = "refused entry \"" + entry.locpath + "\" \"" + entry.name + "\": " + why;
      entries->clear();
      return false;
    }
    entries->push_back(std::move(entry));
  }
  return true;
}

std::string EntryRelativePath(const ManifestEntry& entry) {
  std::string loc = Slashes(entry.locpath);
  while (!loc.empty() && loc.back() == '/') loc.pop_back();
  return loc.empty() ? entry.name : JoinPath(loc, entry.name);
}
