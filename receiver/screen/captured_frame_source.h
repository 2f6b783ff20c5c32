// Role: where the encoder finds the newest captured desktop frame. The reader
// protocol of the capture slots: AcquireLatest marks the newest complete frame
// as in use (so that capture never writes it) and ReleaseFrame gives it back.
// One reader at a time (the encoder thread).
#pragma once

#include <chrono>
#include <cstdint>

// Packed BGRA rows: stride width x 4.
struct CapturedFrame {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  // When these pixels were last known to be the screen: the start of their
  // grab, or a later check that nothing was drawn since (measurements:
  // capture to socket).
  std::chrono::steady_clock::time_point captured_at{};
};

class CapturedFrameSource {
 public:
  virtual ~CapturedFrameSource() = default;
  // False while no frame has been captured; the frame stays valid until
  // ReleaseFrame.
  virtual bool AcquireLatest(CapturedFrame* frame) = 0;
  virtual void ReleaseFrame() = 0;
  // The reader says when it will next call AcquireLatest, so that the source
  // can have a fresh frame ready just before instead of one up to a capture
  // period old. A hint: the reader never waits for the source.
  virtual void AnnounceNextRead(std::chrono::milliseconds /*in*/) {}
};
