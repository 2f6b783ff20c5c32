/*
 * Opens received files on the desktop: images in a viewer from the receiver's folder, other files
 * with the system's default handler, and documents and recordings through the whiteboard link. Ids
 * of started processes are kept and collected once ended at later starts.
 */
#include "file_opener.h"

#include <array>
#include <string_view>

#include "platform/process.h"
#include "platform/system.h"
#include "receiver/control/whiteboard_link.h"

bool IsImageFileName(const std::string& name) {
  // Matching is exact and case-sensitive, so ".Jpg" is not an image. The extension starts at the
  // last dot of the last element: "a.b/c" has none, and "photo.tar.jpg" counts.
  static constexpr std::array<std::string_view, 14> kExtensions{
      ".bmp", ".jpg", ".png", ".gif", ".jpeg", ".jpe", ".dib",
      ".BMP", ".JPG", ".PNG", ".GIF", ".JPEG", ".JPE", ".DIB"};
  const size_t slash = name.find_last_of('/');
  const std::string_view element =
      std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dot = element.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = element.substr(dot);
  for (std::string_view known : kExtensions)
    if (extension == known) return true;
  return false;
}

DesktopFileOpener::DesktopFileOpener(WhiteboardLink& whiteboard) : whiteboard_(whiteboard) {}

bool DesktopFileOpener::IsWhiteboardRunning() { return whiteboard_.IsWhiteboardRunning(); }

int DesktopFileOpener::OpenInWhiteboard(const std::string& path) {
  return whiteboard_.OpenInWhiteboard(path);
}

// This short-circuits: there is no query when the process is absent, and the play request goes out
// only after an answer of 1. Each step uses its own connection.
bool DesktopFileOpener::PlayInWhiteboard(const std::string& path) {
  return whiteboard_.IsWhiteboardRunning() && whiteboard_.QueryWhiteboard() == 1 &&
         whiteboard_.SendWhiteboardRequest(whiteboard::kCodePlayRecording, path);
}

bool DesktopFileOpener::ShowImage(const std::string& path) {
  const int pid = platform::StartProcess(platform::ProgramFolder() + "/" + kViewerName, {path});
  // Keep also runs after a failed start; the non-positive pid is not stored, but finished children
  // are still collected.
  Keep(pid);
  return pid > 0;
}

bool DesktopFileOpener::OpenWithDefault(const std::string& path) {
  const int pid = platform::ShellExecute("open", path);
  Keep(pid);
  return pid > 0;
}

// Programs the receiver does not wait for are collected at the next start
// once they have ended, so that they do not stay behind as zombies.
void DesktopFileOpener::Keep(int pid) {
  std::lock_guard lock(children_lock_);
  std::erase_if(children_, [](int child) { return platform::WaitProcess(child, 0); });
  if (pid > 0) children_.push_back(pid);
}
