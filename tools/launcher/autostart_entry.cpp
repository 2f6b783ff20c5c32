/*
 * Builds and installs the XDG autostart entry that starts the receiver with "-toTray".
 * AutoStartEntryText composes the entry's text and quotes the receiver's path through
 * ExecArgument. RegisterAutoStart writes that text beside the entry's final name and then renames
 * it into place, and UnregisterAutoStart deletes the entry. Both take the same settings folder,
 * from which AutoStartEntryPath derives the entry's one fixed location.
 */
#include "autostart_entry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/system.h"

std::string AutoStartEntryPath(const std::string& config_home) {
  return config_home + "/autostart/Velaport.desktop";
}

namespace {

// An Exec argument: in double quotes, with ", `, $ and \ escaped by a
// backslash; the key's value then escapes each backslash once more.
std::string ExecArgument(const std::string& argument) {
  // The path is escaped twice. For /opt/a"b the quoting gives "/opt/a\"b", and the doubling of
  // backslashes then gives "/opt/a\\"b". A backslash in the path itself ends up as four.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

}  // namespace

std::string AutoStartEntryText(const std::string& receiver_path) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Velaport\n"
         "Comment=Starts Velaport in the notification area at log-in\n"
         "Exec=" +
         ExecArgument(receiver_path) +
         " -toTray\n"
         "Icon=velaport\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool RegisterAutoStart(const std::string& config_home, const std::string& receiver_path,
                       std::string* error) {
  if (config_home.empty()) {
    *error = "no settings folder for this user";
    return false;
  }
  const std::string path = AutoStartEntryPath(config_home);
  // The entry's path always contains "/autostart/", so rfind always finds the slash before the
  // file name.
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!platform::CreateFolderTree(folder)) {
    *error = "cannot create \"" + folder + "\"";
    return false;
  }
  const std::string temporary = path + ".new";
  {
    // The text goes to a temporary file first. A crash or a full disk therefore never leaves a
    // truncated entry under the real name.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << AutoStartEntryText(receiver_path);
    // The stream is closed before the check, so a failure while flushing is caught as well.
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      *error = "cannot write \"" + temporary + "\"";
      return false;
    }
  }
  // Renaming within one folder replaces an existing entry in a single step. The message is built
  // before the temporary file is removed, so strerror still reports the rename's errno.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot replace \"" + path + "\": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool UnregisterAutoStart(const std::string& config_home, std::string* error) {
  if (config_home.empty()) return true;  // nowhere an entry could be
  const std::string path = AutoStartEntryPath(config_home);
  // ENOENT means there was no entry, so that case counts as removed.
  if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
    *error = "cannot remove \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  return true;
}
