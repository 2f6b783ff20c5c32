// Slide shows from a paired device (act 4): start (optionally at a slide),
// stop, step, go to, black screen, bring the show to the front, the
// presentation's name, identity, slide count and current slide, thumbnails;
// reports of changes made at the PC through the event monitor; the
// whiteboard relays; the presenter's pointer (class 0xC0).
//
// The slide automation library is called through SlideBridgeCalls, each
// export looked up at the moment of the call; a missing library or export is
// tolerated. Commands and 0xC0 packets run on the packet-processing thread;
// the event callback reports from the monitor's threads and its own worker.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/hid_input_sink.h"
#include "common/presenter_pointer.h"
#include "ppt_event_callback.h"
#include "receiver/link/command_handler.h"
#include "slide_bridge_calls.h"

class ClientList;
class DeviceSender;
class NotificationCenter;
class WhiteboardLink;
class PacketProcessor;

struct PresenterEnvironment {
  SlideBridgeCalls* bridge = nullptr;          // the commands' library
  SlideBridgeCalls* monitor_bridge = nullptr;  // the event callback's own load of it
  SlideBridgeCalls* wps = nullptr;             // the other program's bridge (usually missing)
  DeviceSender* sender = nullptr;
  ClientList* clients = nullptr;
  NotificationCenter* notifications = nullptr;
  WhiteboardLink* whiteboard = nullptr;
  HIDInputSink* input = nullptr;
  // The virtual desk now (origin and size); refreshed at each show start.
  std::function<void(SlideArea* area)> read_virtual_desk;
  // Where thumbnails go: temporary folder + "Velaport/".
  std::string thumbnail_folder;
  // The event callback's pause between slide-change reports.
  std::chrono::milliseconds report_pause = PPTEventCallBack::kReportPause;
};

class VPPresenterActionProcessor : public JsonCommandHandler, public BytePacketHandler {
 public:
  static constexpr int kCmdStatus = 20;
  static constexpr int kCmdThumbnails = 21;
  static constexpr int kCmdSize = 22;
  static constexpr int kCmdWhiteboard = 23;
  static constexpr int kCmdWpsStarted = 24;
  static constexpr int kCmdWpsStopped = 25;

  // The product's processor; initialises the library once.
  static VPPresenterActionProcessor& Instance();

  explicit VPPresenterActionProcessor(PresenterEnvironment environment);
  // Stops the monitor and the callback.
  ~VPPresenterActionProcessor() override;

  // Act 4. Returns 0.
  int ProcessJsonCommand(const JsonCommand& command) override;
  // Class 0xC0. Returns 0.
  int ProcessBytePacket(const Packet& packet) override;

  // For the annotation overlay: the show runs full screen.
  bool IsFullScreen();
  SlideArea SlideRect();
  // The file download's thumbnail: slide page at width x height into the
  // thumbnail folder. Returns 0.
  int ExtractThumbnail(int page, int width, int height);

  const PresenterGates& Gates() const { return gates_; }

 private:
  void Start(const JsonCommand& command, int seq);
  void Stop(const JsonCommand& command, int seq);
  void Step(const JsonCommand& command, bool next, int seq);
  void GoTo(const JsonCommand& command, int seq);
  void SetBlack(const JsonCommand& command, int seq);
  void SendThumbnailInformation(const JsonCommand& command);
  void WpsStart(const JsonCommand& command);
  void MeasureSlideRect();
  void StopMonitor();

  Json::Value StatusReply(int error_code, int play_action, int seq);
  void Reply(const JsonCommand& command, const Json::Value& message);
  void Post(const char* name);

  PresenterEnvironment env_;
  PresenterGates gates_;
  std::mutex area_lock_;  // the area is read by the annotation and pointer users
  SlideArea area_;
  std::unique_ptr<PPTEventCallBack> callback_;
};

// Registers act 4 and class 0xC0 with the device link; called once at start-up.
void RegisterPresenterHandlers(PacketProcessor& processor);
