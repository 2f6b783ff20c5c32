// Drawing over the PC's screen from a device: the annotation commands (act 6)
// and the pen packets (classes 0xD0 and 0xE0) that VPHIDActionProcessor hands
// on in the receiver, the echo of the PC's own strokes to the controlling
// device, and the toolbar's side of the notifications. The service program
// never annotates, so this half of the processor lives here, beside the
// notification center, and owns the AnnotationOverlay.
//
// Annotation commands (replies to the controller's TCP 7991):
//   cmd 0 {"option"}       start; option 2 annotates the running slide show only
//                          -> {"act":6,"cmd":20,"state":"on"|"off"}
//   cmd 1                  stop -> {"act":6,"cmd":20,"state":"off"}
//   cmd 2 {"r","g","b"}    colour, width back to 8 -> {"act":6,"cmd":21,"r","g","b"}
//   cmd 3                  eraser -> {"act":6,"cmd":22,"state":"on"}
//   cmd 4 {"width"}        width 1..100 -> {"act":6,"cmd":23,"width"}
// Pen packet: | 0xD1..0xD3 or 0xE1..0xE3 | x hi | x lo | y hi | y lo |, 0..65535
// over the primary screen (0xD0) or the slide (0xE0); 1 down, 2 move, 3 up.
// Echo of a local stroke: the same 5 bytes with 0xD1..0xD3, normalised to the
// active rectangle, as a datagram to the controller's UDP 7990.
//
// Threads: commands and pen packets on the packet-processing thread; toolbar
// notifications on the main thread; the echo on the overlay's window thread;
// a disconnection on the client list's. The controller address is shared
// under a lock of its own.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "annotation_overlay.h"
#include "common/hid_action_processor.h"
#include "common/presenter_pointer.h"
#include "receiver/core/notification_center.h"

class DeviceSender;

struct AnnotationEnvironment {
  DeviceSender* sender = nullptr;
  NotificationCenter* notifications = nullptr;
  // The screen metrics, read at each start (VPHIDActionProcessor's refresh).
  std::function<VPHIDActionProcessor::ScreenMetrics()> read_metrics;
  std::function<bool()> slide_show_full_screen;  // the presenter's IsFullScreen
  std::function<SlideArea()> slide_rect;         // the presenter's SlideRect
  AnnotationOverlay::Opener opener;              // empty: the platform's factory
};

class VPHIDAnnotationProcessor : public SWINotificationObserver {
 public:
  static constexpr int kCmdStart = 0, kCmdStop = 1, kCmdColour = 2, kCmdEraser = 3, kCmdWidth = 4;
  static constexpr int kCmdState = 20, kCmdColourReply = 21, kCmdEraserReply = 22,
                       kCmdWidthReply = 23;
  static constexpr int kOptionSlideShow = 2;
  static constexpr uint8_t kEchoDown = 0xD1, kEchoMove = 0xD2, kEchoUp = 0xD3;

  // The receiver's processor, over VPHIDActionProcessor::Instance() and the
  // presenter's slide show.
  static VPHIDAnnotationProcessor& Instance();

  // Subscribes to the toolbar, pen-echo and disconnection notifications.
  explicit VPHIDAnnotationProcessor(AnnotationEnvironment environment);
  // Unsubscribes and closes the overlay.
  ~VPHIDAnnotationProcessor() override;

  // Act 6 from source_ip (network byte order). Returns 0.
  int ProcessJsonCommand(const Json::Value& command, uint32_t source_ip);
  // Classes 0xD0 and 0xE0; shorter than 5 bytes is ignored. Returns 0.
  int ProcessBytePacket(const uint8_t* payload, size_t size);
  void OnNotification(const std::string& name, const void* payload) override;

  AnnotationOverlay& Overlay() { return overlay_; }
  // The toolbar window now kept above the overlay (0: none).
  unsigned long ToolbarWindow() const { return toolbar_; }

 private:
  void Start(int option);
  // The stop command's path: the toolbar goes, the overlay closes, the
  // controller hears "off", statistics hear the mode's end.
  void Stop();
  // The toolbar's stop button: the toolbar is already gone.
  void StopFromToolbar();
  void Reply(const Json::Value& message);
  void ReplyState(bool on);
  void PostMode(const char* name);
  void Echo(const char* name, const void* payload);
  std::string Controller();

  AnnotationEnvironment env_;
  std::mutex controller_lock_;
  std::string controller_;
  std::atomic<unsigned long> toolbar_{0};
  VPHIDActionProcessor::ScreenMetrics metrics_;  // packet-processing thread
  AnnotationOverlay overlay_;
};
