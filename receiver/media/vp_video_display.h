// The mirror display: decodes the device's H.264 chunks and shows the pictures
// in one of two SDL windows, landscape for device rotations 0 and 2, portrait
// for 1 and 3, turning each picture to match.
//
// The process-wide object keeps what outlives a session (size, rotation, the
// seams, the headless switch); Start builds a MirrorSession, which owns the
// queues, the decoder, the windows, SDL's video and the threads, and Stop
// destroys it after joining them (mirror_session.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chunk_sink.h"
#include "encoded_chunk.h"
#include "mirror_display.h"
#include "mirror_session.h"
#include "platform/display_adapters.h"
#include "receiver/core/notification_center.h"

class DisplayProbe;

class VPVideoDisplay : public SWINotificationObserver, public MirrorDisplay, public ChunkSink {
 public:
  using AdapterSource = std::function<std::vector<platform::DisplayAdapter>()>;
  using DriverWarning = std::function<void(const std::string& language_key)>;
  using StopRequest = std::function<void()>;

  // Created on first use (the receiver does so at start-up), never destroyed.
  // Construction starts nothing: SDL starts with a session.
  static VPVideoDisplay& Instance();

  // A headless receiver shows no window: Start refuses (logged), so a mirror
  // request gets no answer and the stream port stays closed. Set at start-up.
  void SetHeadless(bool headless) { headless_ = headless; }

  void SetConfiguredSize(int32_t width, int32_t height) override;
  void SetRotation(int32_t rotation) override;
  int32_t Rotation() const { return rotation_.load(); }
  bool Start() override;
  void Stop() override;
  bool IsRunning() const;

  int PushChunk(std::unique_ptr<EncodedChunk> chunk) override;

  // "kClientDisconnectedNotification" makes a stop request.
  void OnNotification(const std::string& name, const void* payload) override;

  // Seams for the receiver's wiring and for tests; set them while stopped.
  // The adapter list defaults to this machine's; the warning defaults to a
  // message box; the stop request (a mirror window closed, a device gone)
  // does nothing until the receiver wires it to the main window.
  void SetAdapterSource(AdapterSource source);
  void SetDriverWarning(DriverWarning warning);
  void SetStopRequest(StopRequest request);
  void SetProbe(DisplayProbe* probe) { probe_ = probe; }

 private:
  VPVideoDisplay();

  std::shared_ptr<MirrorSession> CurrentSession() const;

  std::atomic<int32_t> width_{1280};
  std::atomic<int32_t> height_{720};
  std::atomic<int32_t> rotation_{0};
  std::atomic<bool> headless_{false};

  // Start and Stop come from the packet thread and the main thread.
  std::mutex start_stop_lock_;
  mutable std::mutex session_lock_;  // guards the pointer, not the session
  std::shared_ptr<MirrorSession> session_;

  std::mutex seams_lock_;
  AdapterSource adapter_source_;
  DriverWarning driver_warning_;
  StopRequest stop_request_;
  DisplayProbe* probe_ = nullptr;
};
