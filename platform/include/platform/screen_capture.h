// Whole-screen grabs of the X desktop ($DISPLAY) into packed BGRA rows, in
// place of desktop duplication. Two backends, tried in this order by
// OpenScreenGrabber: MIT-SHM (the server writes each screen into shared
// memory: the caller's FrameMemory itself, or the grabber's own segment that
// is then copied) and a plain GetImage request (every screen travels through
// the socket). Each grabber has a display connection of its own and is used
// by one thread.
//
// Screen size changes (XRandR) are reported by ScreenChanged; the caller then
// opens a new grabber, which takes the new size. Drawing on the screen is
// followed with the DAMAGE extension where the server has it, so that a
// caller can leave a still screen alone (MayHaveChanged).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Memory for one frame that a grabber may fill in place: a System V shared
// memory segment (marked for removal at once, so that it goes with the last
// detach however the process ends), or ordinary memory where the system has
// none. Owned by the caller; not copyable.
class FrameMemory {
 public:
  explicit FrameMemory(size_t bytes);
  FrameMemory(const FrameMemory&) = delete;
  FrameMemory& operator=(const FrameMemory&) = delete;
  ~FrameMemory();
  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // The segment's id, or -1 for ordinary memory.
  int SegmentId() const { return segment_id_; }
  // Distinct for every FrameMemory of the process (segment ids are reused).
  uint64_t Serial() const { return serial_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  int segment_id_ = -1;
  uint64_t serial_ = 0;
};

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
  // The same into dest (at least FrameBytes() long). The MIT-SHM grabber has
  // the server write a segment-backed dest directly, with no copy.
  virtual bool GrabInto(FrameMemory& dest) {
    return dest.Size() >= FrameBytes() && Grab(dest.Data());
  }
  // True once the screen has changed its size since the grabber opened.
  virtual bool ScreenChanged() = 0;
  // False only when the server has reported no drawing anywhere on the screen
  // since this grabber's last grab began: that grab is still the screen.
  // True before the first grab and wherever drawing cannot be followed.
  virtual bool MayHaveChanged() { return true; }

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
