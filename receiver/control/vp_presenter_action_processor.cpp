/*
 * Turns the device's presenter commands into calls on the slide automation library and answers the
 * requesting peer over TCP. ProcessJsonCommand dispatches on cmd, and most paths end in
 * StatusReply, which queries file name, identity, counts and screen state afresh. Start measures
 * the slide's rectangle, which SlideRect later hands out under area_lock_ to pointer packets and
 * to annotation. Start may also begin an event monitor whose callback broadcasts reports to the
 * clients, gated by the shared gates_. The library's monitor is always told to stop before the
 * callback is released.
 */
#include "vp_presenter_action_processor.h"

#include "common/command_sender.h"
#include "common/debug_log.h"
#include "common/device_json.h"
#include "common/device_protocol.h"
#include "platform/screen_metrics.h"
#include "platform/system.h"
#include "platform/text.h"
#include "receiver/core/notification_center.h"
#include "receiver/link/client_broadcast.h"
#include "receiver/link/client_list.h"
#include "receiver/link/device_sender.h"
#include "receiver/link/packet_processor.h"
#include "whiteboard_link.h"

namespace {

// Page -1 asks the library for the identity and the size only.
constexpr int kThumbnailHeight = 420;

// A missing or non-integer seq reads as 0 and is echoed as such.
int SeqOf(const Json::Value& request) {
  const Json::Value& seq = request["seq"];
  return seq.isInt() ? seq.asInt() : 0;
}

// Only integers count; anything else a device sends reads as 0.
int IntOf(const Json::Value& request, const char* name) {
  if (!request.isObject()) return 0;
  const Json::Value& value = request[name];
  return value.isInt() ? value.asInt() : 0;
}

// Adds the virtual desktop's origin and size to an area whose slide bounds are already set.
void ReadVirtualDesk(SlideArea* area) {
  area->virtual_x = platform::GetSystemMetrics(platform::kSmXVirtualScreen);
  area->virtual_y = platform::GetSystemMetrics(platform::kSmYVirtualScreen);
  area->virtual_width = platform::GetSystemMetrics(platform::kSmCxVirtualScreen);
  area->virtual_height = platform::GetSystemMetrics(platform::kSmCyVirtualScreen);
}

}  // namespace

VPPresenterActionProcessor& VPPresenterActionProcessor::Instance() {
  static VPPresenterActionProcessor* processor = [] {
    // Two instances over the same library, one for commands and one for the event callback, so
    // each has its own handle and its own log-once flag.
    static LoadedSlideBridge bridge(kSlideBridgeLibrary);
    static LoadedSlideBridge monitor_bridge(kSlideBridgeLibrary);
    static LoadedSlideBridge wps(kWpsSlideBridgeLibrary);
    PresenterEnvironment environment;
    environment.bridge = &bridge;
    environment.monitor_bridge = &monitor_bridge;
    environment.wps = &wps;
    environment.sender = &NetworkDeviceSender::Instance();
    environment.clients = &ClientList::Instance();
    environment.notifications = &NotificationCenter::Instance();
    environment.whiteboard = &WhiteboardLink::Instance();
    environment.input = &PlatformInputSink::Instance();
    environment.read_virtual_desk = ReadVirtualDesk;
    environment.thumbnail_folder = platform::TempFolder() + "Velaport/";
    auto* made = new VPPresenterActionProcessor(std::move(environment));
    // initOle runs once, after the processor exists; a missing library logs -1.
    std::optional<int> init = bridge.Call("initOle");
    VPLog("SlideBridge initOle: %d", init.value_or(-1));
    return made;
  }();
  return *processor;
}

VPPresenterActionProcessor::VPPresenterActionProcessor(PresenterEnvironment environment)
    : env_(std::move(environment)) {}

VPPresenterActionProcessor::~VPPresenterActionProcessor() { StopMonitor(); }

int VPPresenterActionProcessor::ProcessJsonCommand(const JsonCommand& command) {
  const Json::Value& request = command.value;
  const int seq = SeqOf(request);
  switch (IntOf(request, "cmd")) {
    case 0:
      Start(command, seq);
      break;
    case 1:
      Stop(command, seq);
      break;
    case 2:
      Step(command, false, seq);
      break;
    case 3:
      Step(command, true, seq);
      break;
    case 4:
      GoTo(command, seq);
      break;
    case 5:
      SetBlack(command, seq);
      break;
    case 6:
      // Only state 1 brings the show window forward; other states do nothing, and no case here
      // replies.
      if (IntOf(request, "state") == 1) env_.bridge->Call("ActiveSlideShowWindow");
      break;
    case 8:
      SendThumbnailInformation(command);
      break;
    case 9: {
      Json::Value answer = MakeCommand(kActPresenter, kCmdWhiteboard);
      answer["status"] = env_.whiteboard->QueryWhiteboard();
      Reply(command, answer);
      break;
    }
    case 10:
      env_.whiteboard->SendWhiteboardRequest(whiteboard::kCodePresenterNotice10, "Velaport");
      break;
    case 11:
      env_.whiteboard->SendWhiteboardRequest(whiteboard::kCodePresenterNotice11, "Velaport");
      break;
    case 12:
      WpsStart(command);
      break;
    case 13: {
      Json::Value answer = MakeCommand(kActPresenter, kCmdWpsStopped);
      // Without the WPS library or export, the status is 0.
      answer["status"] = env_.wps->Call("wps_StopSlideShow").value_or(0);
      Reply(command, answer);
      break;
    }
    case 14:
      env_.wps->Call("wps_PrevSlide");
      break;
    case 15:
      env_.wps->Call("wps_NextSlide");
      break;
    case 99:
      env_.bridge->Call("TestMethod");
      break;
    default:
      break;
  }
  return 0;
}

int VPPresenterActionProcessor::ProcessBytePacket(const Packet& packet) {
  SlideArea area = SlideRect();
  // The rectangle is copied under the lock once per packet; before any measurement it is a default
  // SlideArea.
  return ProcessPresenterPointer(packet.payload.data(), packet.payload.size(), area, *env_.input);
}

bool VPPresenterActionProcessor::IsFullScreen() {
  // Only an exact 1 counts; a missing library reads as -1, which gives false.
  return env_.bridge->Call("GetIsFullScreen").value_or(-1) == 1;
}

SlideArea VPPresenterActionProcessor::SlideRect() {
  std::lock_guard hold(area_lock_);
  return area_;
}

int VPPresenterActionProcessor::ExtractThumbnail(int page, int width, int height) {
  int size = 0;
  // The size and the result are discarded, and this always returns 0.
  env_.bridge->ExtractSlideThumbnails(platform::Utf8ToUtf16(env_.thumbnail_folder), page, width,
                                      height, nullptr, &size);
  return 0;
}

void VPPresenterActionProcessor::Start(const JsonCommand& command, int seq) {
  VPLog("VPPresenterActionProcessor::StartSlideShow begin");
  const int start_page = IntOf(command.value, "startpage");
  // begin_report is cleared on every start, whether or not a monitor is started.
  gates_.begin_report = 0;
  int result;
  // A startpage above 1 jumps straight there; 0, 1 or a missing value starts from the first slide.
  if (start_page > 1) {
    result = env_.bridge->Call("JumpToSlide", start_page).value_or(-1);
    VPLog("VPPresenterActionProcessor::JumpToSlide %d, ret=%d", start_page, result);
  } else {
    result = env_.bridge->Call("StartSlideShow").value_or(-1);
    VPLog("VPPresenterActionProcessor::startHeadSlide ret=%d", result);
  }
  // Measured before both replies so that the size reflects this show. If the measurement fails,
  // the previous rectangle is sent again.
  MeasureSlideRect();
  Reply(command, StatusReply(result, 0, seq));
  SlideArea area = SlideRect();
  Json::Value size = MakeCommand(kActPresenter, kCmdSize);
  size["width"] = area.right - area.left;
  size["height"] = area.bottom - area.top;
  Reply(command, size);
  Post(kModeStartNotification);
  // A jump answers the slide it reached; any non-negative result started the show.
  const bool started = start_page > 1 ? result > 0 : result == 0;
  if (!gates_.monitor_running && started) {
    // Releases any callback left from an earlier start whose monitor did not report 1.
    StopMonitor();
    // A step's cleared gate belongs to the show it stepped: its slide event
    // may never reach a worker that is gone, and must not swallow the first
    // change made at the PC in this one.
    gates_.change_report = 1;
    callback_ = std::make_unique<PPTEventCallBack>(
        *env_.monitor_bridge, gates_,
        [this](const Json::Value& report) {
          BroadcastToClients(*env_.clients, *env_.sender, report);
        },
        env_.report_pause);
    // The monitor is started through the command bridge, while the callback uses monitor_bridge.
    // Only a return of 1 marks it running; otherwise the callback stays held until the next start
    // or stop.
    const int monitor = env_.bridge->StartPPTMonitor(callback_.get()).value_or(-1);
    if (monitor == 1)
      gates_.monitor_running = 1;
    else
      VPLog("StartPPTMonitor ERROR %d", monitor);
  }
  VPLog("VPPresenterActionProcessor::StartSlideShow end");
}

void VPPresenterActionProcessor::StopMonitor() {
  if (!callback_) return;
  // The library calls the callback until the monitor has stopped.
  const int stopped = env_.bridge->Call("StopPPTMonitor").value_or(-1);
  if (stopped != 1) VPLog("StopPPTEventMonitor() ERROR %d", stopped);
  gates_.monitor_running = 0;
  callback_.reset();
}

void VPPresenterActionProcessor::Stop(const JsonCommand& command, int seq) {
  VPLog("VPPresenterActionProcessor::StopSlideShow begin");
  // The monitor is stopped even when no callback exists, and before the show ends; the callback is
  // released only after that.
  const int stopped = env_.bridge->Call("StopPPTMonitor").value_or(-1);
  if (stopped != 1) VPLog("StopPPTEventMonitor() ERROR %d", stopped);
  gates_.monitor_running = 0;
  callback_.reset();
  const int result = env_.bridge->Call("StopSlideShow").value_or(-1);
  Reply(command, StatusReply(result, 0, seq));
  Post(kModeStopNotification);
  VPLog("VPPresenterActionProcessor::StopSlideShow end");
}

void VPPresenterActionProcessor::Step(const JsonCommand& command, bool next, int seq) {
  const char* name = next ? "GotoNextSlide" : "GotoPrevSlide";
  VPLog("VPPresenterActionProcessor::%s begin", name);
  // Clears the change gate before the move, as GoTo does. The status reply carries error 0 and
  // playAction 2 whatever the step returned.
  gates_.change_report = 0;
  env_.bridge->Call(next ? "NextSlide" : "PrevSlide");
  Reply(command, StatusReply(0, 2, seq));
  VPLog("VPPresenterActionProcessor::%s end", name);
}

void VPPresenterActionProcessor::GoTo(const JsonCommand& command, int seq) {
  VPLog("VPPresenterActionProcessor::GotoSlide begin");
  const int slide = IntOf(command.value, "slide");
  // A slide above the count, or equal to the current one, is only logged and gets no reply. With
  // the library missing the count reads 0, so any positive slide is refused. For example, slide 3
  // with 10 slides and current slide 3 sends nothing.
  if (slide > env_.bridge->Call("GetSlideCount").value_or(0)) {
    VPLog("nSlideNum大于总页数");
  } else if (slide == env_.bridge->Call("GetCurrentSlideNum").value_or(0)) {
    VPLog("当前页和跳转页相同");
  } else {
    gates_.change_report = 0;
    const int result = env_.bridge->Call("JumpToSlide", slide).value_or(-1);
    // playAction 1 marks a jump, and the error code is JumpToSlide's result.
    Reply(command, StatusReply(result, 1, seq));
  }
  VPLog("VPPresenterActionProcessor::GotoSlide end");
}

void VPPresenterActionProcessor::SetBlack(const JsonCommand& command, int seq) {
  VPLog("VPPresenterActionProcessor::SetBlackScreen begin");
  // Any state other than 1 clears the black screen.
  const int black = IntOf(command.value, "state") == 1 ? 1 : 0;
  const int result = env_.bridge->Call("SetBlackScreen", black).value_or(-1);
  Reply(command, StatusReply(result, 0, seq));
  VPLog("VPPresenterActionProcessor::SetBlackScreen end");
}

void VPPresenterActionProcessor::SendThumbnailInformation(const JsonCommand& command) {
  std::string identity;
  int size = 0;
  env_.bridge->ExtractSlideThumbnails(platform::Utf8ToUtf16(env_.thumbnail_folder), -1, 0,
                                      kThumbnailHeight, &identity, &size);
  std::u16string name;
  env_.bridge->GetFileName("GetFileName", &name);
  Json::Value answer = MakeCommand(kActPresenter, kCmdThumbnails);
  answer["fuid"] = identity;
  answer["totalPage"] = env_.bridge->Call("GetSlideCount").value_or(0);
  answer["name"] = platform::Utf16ToUtf8(name);
  answer["width"] = size & 0xFFFF;
  answer["height"] = (size >> 16) & 0xFFFF;
  answer["seq"] = SeqOf(command.value);
  Reply(command, answer);
}

void VPPresenterActionProcessor::WpsStart(const JsonCommand& command) {
  int status = 0;
  std::u16string name;
  // The file name is read only when the start export exists, and a failed read leaves it empty. A
  // missing library also leaves the status at 0.
  if (std::optional<int> started = env_.wps->Call("wps_StartSlideShow")) {
    status = *started;
    if (!env_.wps->GetFileName("wps_GetFileName", &name)) name.clear();
  }
  Json::Value answer = MakeCommand(kActPresenter, kCmdWpsStarted);
  answer["status"] = status;
  answer["file_name"] = platform::Utf16ToUtf8(name);
  Reply(command, answer);
}

// The part of the show window the slide covers, from the window's area and
// the slide's aspect ratio; unchanged when either is unknown.
void VPPresenterActionProcessor::MeasureSlideRect() {
  int left = 0, top = 0, right = 0, bottom = 0;
  // Proceeds only when the window query returns exactly 0 and the ratio is positive; otherwise the
  // last rectangle stays.
  if (env_.bridge->GetSlideShowWindowRect(&left, &top, &right, &bottom).value_or(-1) != 0) return;
  double ratio = 0;
  if (env_.bridge->GetSlideAspectRadio(&ratio).value_or(-1) < 0 || ratio <= 0) return;
  const double w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return;
  // A window wider than the slide is trimmed left and right, otherwise top and bottom. For
  // 1920x1200 at 16:9, 1.6 < 1.78, so the margin is (1200 - 1080) / 2 = 60, giving top 60 and
  // bottom 1140. A 2560x1080 window gets a margin of 320 on each side.
  if (w / h > ratio) {
    // The gap is truncated to int before halving, so a gap of 121 gives a margin of 60 on each
    // side.
    const int margin = static_cast<int>(w - ratio * h) / 2;
    left += margin;
    right -= margin;
  } else {
    const int margin = static_cast<int>(h - w / ratio) / 2;
    top += margin;
    bottom -= margin;
  }
  SlideArea area{left, top, right, bottom};
  if (env_.read_virtual_desk) env_.read_virtual_desk(&area);
  std::lock_guard hold(area_lock_);
  area_ = area;
}

Json::Value VPPresenterActionProcessor::StatusReply(int error_code, int play_action, int seq) {
  Json::Value reply = MakeCommand(kActPresenter, kCmdStatus);
  int status = 0, current = 0, total = 0;
  std::string identity;
  std::u16string name;
  // kNoActivePresentation skips every query and reports status 0, an empty name and identity, and
  // zero pages.
  if (error_code != kNoActivePresentation) {
    env_.bridge->GetFileName("GetFileName", &name);
    env_.bridge->GetSlideShowUID(&identity);
    total = env_.bridge->Call("GetSlideCount").value_or(0);
    // The current page and status are filled in only in full screen, with status 2 when black and
    // 1 otherwise; outside full screen both stay 0.
    if (env_.bridge->Call("GetIsFullScreen").value_or(-1) == 1) {
      current = env_.bridge->Call("GetCurrentSlideNum").value_or(0);
      status = env_.bridge->Call("GetIsBlackScreen").value_or(-1) == 1 ? 2 : 1;
    }
  }
  reply["status"] = status;
  reply["fuid"] = identity;
  reply["name"] = platform::Utf16ToUtf8(name);
  reply["currentPage"] = current;
  reply["totalPage"] = total;
  reply["errorCode"] = error_code;
  reply["playAction"] = play_action;
  reply["seq"] = seq;
  return reply;
}

void VPPresenterActionProcessor::Reply(const JsonCommand& command, const Json::Value& message) {
  // Replies go to the TCP port of the peer that sent the command.
  env_.sender->SendJsonCommand(DeviceJsonText(message), command.PeerText(), kDeviceTcpPort,
                               kTransportTcp);
}

void VPPresenterActionProcessor::Post(const char* name) {
  const std::string mode = kModePresenterAction;
  // The payload points at a local string, which is valid only during Post.
  env_.notifications->Post(name, &mode);
}

void RegisterPresenterHandlers(PacketProcessor& processor) {
  // Creates the processor and runs initOle if that has not happened yet; the same object serves
  // the JSON act and the pointer byte class.
  VPPresenterActionProcessor& presenter = VPPresenterActionProcessor::Instance();
  processor.RegisterJsonHandler(kActPresenter, &presenter);
  processor.RegisterByteHandler(kClassPresenterPointer, &presenter);
}
