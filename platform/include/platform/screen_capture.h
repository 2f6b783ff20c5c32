// Whole-screen grabs of the X desktop ($DISPLAY) into packed BGRA rows, in
// place of desktop duplication. Two backends, tried in this order by
// OpenScreenGrabber: MIT-SHM (one shared segment the server writes each
// screen into) and a plain GetImage request (every screen travels through
// the socket). Each grabber has a display connection of its own and is used
// by one thread.
//
// Screen size changes (XRandR) are reported by ScreenChanged; the caller then
// opens a new grabber, which takes the new size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class ScreenGrabber {
 public:
  virtual ~ScreenGrabber() = default;
  // "MIT-SHM" or "GetImage".
  virtual const char* Name() const = 0;
  int Width() const { return width_; }
  int Height() const { return height_; }
  size_t FrameBytes() const { return static_cast<size_t>(width_) * height_ * 4; }
  // Copies the whole screen into dest, FrameBytes() long, rows packed (stride
  // width x 4), bytes blue, green, red and the server's pad byte. False when
  // the server refuses (the screen shrank, the connection broke): open anew.
  virtual bool Grab(uint8_t* dest) = 0;
  // True once the screen has changed its size since the grabber opened.
  virtual bool ScreenChanged() = 0;

 protected:
  int width_ = 0;
  int height_ = 0;
};

enum class ScreenGrabberKind { SharedMemory, GetImage };

// What opening a backend gave: the grabber, or why not and whether the next
// backend is worth trying (false when there is no usable display at all).
struct ScreenGrabberResult {
  std::unique_ptr<ScreenGrabber> grabber;
  std::string reason;
  bool try_next = true;
};

ScreenGrabberResult OpenScreenGrabberOfKind(ScreenGrabberKind kind);

// Tries MIT-SHM, then GetImage. report tells which one won, or why none did.
std::unique_ptr<ScreenGrabber> OpenScreenGrabber(std::string* report);

}  // namespace platform
