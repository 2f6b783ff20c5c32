// How a received file is shown on the PC: images full screen in our own
// viewer, other files with the desktop's default program, or handed to the
// whiteboard program when it runs and the device asks for it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class WhiteboardLink;

class FileOpener {
 public:
  virtual ~FileOpener() = default;
  virtual bool IsWhiteboardRunning() = 0;
  // 1 handed over, 0 the whiteboard link was not reachable.
  virtual int OpenInWhiteboard(const std::string& path) = 0;
  // A recording handed to the whiteboard: true when it runs, answers the
  // query with 1 and was sent the recording (code 60).
  virtual bool PlayInWhiteboard(const std::string& path) = 0;
  // Starts the image viewer on the file; false when it could not be started.
  virtual bool ShowImage(const std::string& path) = 0;
  // The desktop's default program for the file; false when none could be started.
  virtual bool OpenWithDefault(const std::string& path) = 0;
};

// The product's opener: "vpimageview" beside the receiver, xdg-open, the
// whiteboard link. Neither program is waited for.
class DesktopFileOpener : public FileOpener {
 public:
  static constexpr const char* kViewerName = "vpimageview";

  explicit DesktopFileOpener(WhiteboardLink& whiteboard);
  bool IsWhiteboardRunning() override;
  int OpenInWhiteboard(const std::string& path) override;
  bool PlayInWhiteboard(const std::string& path) override;
  bool ShowImage(const std::string& path) override;
  bool OpenWithDefault(const std::string& path) override;

 private:
  void Keep(int pid);

  WhiteboardLink& whiteboard_;
  std::mutex children_lock_;
  std::vector<int> children_;
};

// Case-sensitive, as the photo viewer's own list: ".jpg" or ".JPG" is an
// image, ".Jpg" is not. The extension is taken from the last dot of the name.
bool IsImageFileName(const std::string& name);
