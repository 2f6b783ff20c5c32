/*
 * Carries out the device's annotation commands and pen packets against an AnnotationOverlay, and
 * sends the PC's own strokes back to the controlling device. ProcessJsonCommand records the
 * sender's address as the controller, then starts, stops or styles the overlay and replies over
 * TCP. ProcessBytePacket maps pen coordinates through the screen metrics captured at the last
 * start. The overlay reports local strokes through its callback as pen notifications, which return
 * through OnNotification to Echo and go out as UDP datagrams. The controller string is shared
 * between threads under controller_lock_, and the toolbar window id is atomic.
 */
#include "vp_hid_annotation_processor.h"

#include <cstdlib>

#include "common/command_sender.h"
#include "common/debug_log.h"
#include "common/device_json.h"
#include "common/device_protocol.h"
#include "receiver/link/device_sender.h"
#include "vp_presenter_action_processor.h"

using namespace annotation;

namespace {

// Colour values travel as decimal text; a device that sends numbers is read
// the same way. Text that is no number reads as 0, as the parse always did.
int DecimalMember(const Json::Value& command, const char* name) {
  if (!command.isObject()) return 0;
  const Json::Value& value = command[name];
  if (value.isInt()) return value.asInt();
  if (!value.isString()) return 0;
  // strtol reads leading digits and gives 0 for text with none, and values beyond plus or minus
  // one million become -1. For example, "255" gives 255, "abc" gives 0 and "2000000" gives -1.
  const long parsed = std::strtol(value.asCString(), nullptr, 10);
  return parsed < -1000000 || parsed > 1000000 ? -1 : static_cast<int>(parsed);
}

// The requested value as the reply echoes it: the device's own text.
std::string RequestedText(const Json::Value& command, const char* name) {
  if (!command.isObject()) return "0";
  const Json::Value& value = command[name];
  // A string is echoed as sent, so "0255" comes back as "0255" although the overlay received 255.
  if (value.isString()) return value.asString();
  return std::to_string(DecimalMember(command, name));
}

// Big-endian: bytes 0x12, 0x34 give 0x1234, that is 4660.
uint16_t Value16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

}  // namespace

VPHIDAnnotationProcessor& VPHIDAnnotationProcessor::Instance() {
  // Built once, on the first call, by thread-safe static initialisation. The lambdas look up the
  // other processors each time they run.
  static VPHIDAnnotationProcessor* processor = [] {
    AnnotationEnvironment environment;
    environment.sender = &NetworkDeviceSender::Instance();
    environment.notifications = &NotificationCenter::Instance();
    environment.read_metrics = [] {
      VPHIDActionProcessor& hid = VPHIDActionProcessor::Instance();
      hid.RefreshScreenMetrics();
      return hid.Metrics();
    };
    environment.slide_show_full_screen = [] {
      return VPPresenterActionProcessor::Instance().IsFullScreen();
    };
    environment.slide_rect = [] { return VPPresenterActionProcessor::Instance().SlideRect(); };
    return new VPHIDAnnotationProcessor(std::move(environment));
  }();
  return *processor;
}

VPHIDAnnotationProcessor::VPHIDAnnotationProcessor(AnnotationEnvironment environment)
    : env_(std::move(environment)),
      overlay_(
          [this](int action, uint32_t packed) {
            const char* name = action == kPenDown ? kVPAnnotationPenDown
                               : action == kPenUp ? kVPAnnotationPenUp
                                                  : kVPAnnotationPenMove;
            env_.notifications->Post(name, &packed);
          },
          env_.opener) {
  for (const char* name : {kVPToolbarAppearNotification, kVPToolbarDisappearNotification,
                           kVPToolbarStopNotification, kVPAnnotationPenDown, kVPAnnotationPenMove,
                           kVPAnnotationPenUp, kClientDisconnectedNotification})
    env_.notifications->Subscribe(name, this);
}

VPHIDAnnotationProcessor::~VPHIDAnnotationProcessor() {
  // Unsubscribing before closing the overlay keeps notifications from arriving while the object is
  // being torn down.
  env_.notifications->UnsubscribeAll(this);
  overlay_.Stop();
}

int VPHIDAnnotationProcessor::ProcessJsonCommand(const Json::Value& command, uint32_t source_ip) {
  if (JsonInt(command, "act") != kActAnnotation) return 0;
  {
    std::lock_guard hold(controller_lock_);
    // Every act-6 command makes its sender the controller, so replies and echoes go to whichever
    // device spoke last.
    controller_ = platform::Ipv4ToText(source_ip);
  }
  switch (JsonInt(command, "cmd")) {
    case kCmdStart:
      Start(JsonInt(command, "option"));
      break;
    case kCmdStop:
      Stop();
      break;
    case kCmdColour: {
      const int r = DecimalMember(command, "r"), g = DecimalMember(command, "g"),
                b = DecimalMember(command, "b");
      // A refused colour is only logged; the reply still carries the requested values, not the
      // colour in effect.
      if (overlay_.SetColour(r, g, b) != 0)
        VPLog("annotation colour %d,%d,%d refused, the colour stays", r, g, b);
      Json::Value reply = MakeCommand(kActAnnotation, kCmdColourReply);
      reply["r"] = RequestedText(command, "r");
      reply["g"] = RequestedText(command, "g");
      reply["b"] = RequestedText(command, "b");
      Reply(reply);
      break;
    }
    case kCmdEraser: {
      overlay_.SetEraser();
      Json::Value reply = MakeCommand(kActAnnotation, kCmdEraserReply);
      reply["state"] = "on";
      Reply(reply);
      break;
    }
    case kCmdWidth: {
      const int width = JsonInt(command, "width");
      // The reply echoes the width as received, whatever the overlay does with it.
      overlay_.SetWidth(width);
      Json::Value reply = MakeCommand(kActAnnotation, kCmdWidthReply);
      reply["width"] = width;
      Reply(reply);
      break;
    }
    default:
      break;
  }
  return 0;
}

int VPHIDAnnotationProcessor::ProcessBytePacket(const uint8_t* payload, size_t size) {
  if (size < VPHIDActionProcessor::kPacketSize) return 0;
  // The high nibble is the class and the low nibble is the action, so 0xE2 is a slide-pen move.
  const int packet_class = payload[0] & 0xF0, action = payload[0] & 0x0F;
  if (action < kPenDown || action > kPenUp) return 0;
  const uint16_t value1 = Value16(payload + 1), value2 = Value16(payload + 3);
  // The metrics come from the last Start and are not refreshed for each packet.
  const VPHIDActionProcessor::ScreenMetrics& metrics = metrics_;
  if (packet_class == kClassScreenPen) {
    overlay_.DevicePen(action, ScreenPenPoint(value1, value2, metrics));
  } else if (packet_class == kClassSlidePen) {
    const SlideArea slide = env_.slide_rect ? env_.slide_rect() : SlideArea{};
    overlay_.DevicePen(action, SlidePenPoint(value1, value2, slide, metrics));
  }
  return 0;
}

void VPHIDAnnotationProcessor::Start(int option) {
  // Refreshed here so that pen packets and the active rectangle use the current screen geometry.
  if (env_.read_metrics) metrics_ = env_.read_metrics();
  const VPHIDActionProcessor::ScreenMetrics& m = metrics_;
  const bool slide_show = option == kOptionSlideShow;
  // A slide-show start needs a full-screen show. Without one, or without the callback, the device
  // hears "off" and the overlay stays closed.
  if (slide_show && !(env_.slide_show_full_screen && env_.slide_show_full_screen())) {
    ReplyState(false);
    return;
  }
  toolbar_ = 0;
  const int opened = overlay_.Start();
  if (opened != 0) {
    // Nothing shows on the PC: the device must not draw into nothing.
    VPLog("annotation overlay not opened (%d)", opened);
    ReplyState(false);
    return;
  }
  if (slide_show) {
    const SlideArea slide = env_.slide_rect ? env_.slide_rect() : SlideArea{};
    // Overlay coordinates start at the virtual desktop's top-left, so screen rectangles are
    // shifted by its origin. With virtual_x at -1920, a slide at left 0 becomes 1920.
    overlay_.SetActiveRect({slide.left - m.virtual_x, slide.top - m.virtual_y,
                            slide.right - m.virtual_x, slide.bottom - m.virtual_y});
  } else {
    overlay_.SetActiveRect(
        {-m.virtual_x, -m.virtual_y, m.screen_width - m.virtual_x, m.screen_height - m.virtual_y});
    // Only the whole-screen mode posts the start notification.
    env_.notifications->Post(kAnnotationStartNotification);
  }
  ReplyState(true);
  PostMode(kModeStartNotification);
}

void VPHIDAnnotationProcessor::Stop() {
  // Runs even when no overlay is open, so the device always hears "off".
  env_.notifications->Post(kAnnotationStopNotification);
  overlay_.Stop();
  ReplyState(false);
  PostMode(kModeStopNotification);
}

void VPHIDAnnotationProcessor::StopFromToolbar() {
  toolbar_ = 0;
  if (!overlay_.IsRunning()) return;  // a device's stop came first and said "off" already
  overlay_.Stop();
  ReplyState(false);
  PostMode(kModeStopNotification);
}

void VPHIDAnnotationProcessor::OnNotification(const std::string& name, const void* payload) {
  if (name == kVPToolbarAppearNotification) {
    if (!payload) return;
    // A null payload leaves the current toolbar in place.
    toolbar_ = *static_cast<const ToolbarWindowId*>(payload);
    overlay_.KeepAbove(toolbar_);
  } else if (name == kVPToolbarDisappearNotification) {
    toolbar_ = 0;
    overlay_.KeepAbove(0);
  } else if (name == kVPToolbarStopNotification) {
    StopFromToolbar();
  } else if (name == kVPAnnotationPenDown || name == kVPAnnotationPenMove ||
             name == kVPAnnotationPenUp) {
    Echo(name.c_str(), payload);
  } else if (name == kClientDisconnectedNotification) {
    Stop();
  }
}

void VPHIDAnnotationProcessor::Echo(const char* name, const void* payload) {
  if (!payload) return;
  // packed holds x in its low half and y in its high half, each sent big-endian. For example,
  // 0x00640032 goes out as code, 0x00, 0x32, 0x00, 0x64, which is x 50 and y 100.
  const uint32_t packed = *static_cast<const uint32_t*>(payload);
  const std::string_view which = name;
  const uint8_t code = which == kVPAnnotationPenDown ? kEchoDown
                       : which == kVPAnnotationPenUp ? kEchoUp
                                                     : kEchoMove;
  const uint8_t packet[5] = {code, static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed),
                             static_cast<uint8_t>(packed >> 24),
                             static_cast<uint8_t>(packed >> 16)};
  const std::string controller = Controller();
  // No echo is sent before any device has sent a command.
  if (!controller.empty())
    env_.sender->SendBytes(packet, sizeof packet, controller, kDeviceUdpPort);
}

void VPHIDAnnotationProcessor::Reply(const Json::Value& message) {
  const std::string controller = Controller();
  env_.sender->SendJsonCommand(DeviceJsonText(message), controller, kDeviceTcpPort, kTransportTcp);
}

void VPHIDAnnotationProcessor::ReplyState(bool on) {
  Json::Value reply = MakeCommand(kActAnnotation, kCmdState);
  reply["state"] = on ? "on" : "off";
  Reply(reply);
}

void VPHIDAnnotationProcessor::PostMode(const char* name) {
  const std::string mode = kModeHIDAction;
  // The payload points at a local string, which is valid only while Post runs.
  env_.notifications->Post(name, &mode);
}

std::string VPHIDAnnotationProcessor::Controller() {
  // Returns a copy taken under the lock, since the packet thread writes the address while the
  // overlay's window thread reads it.
  std::lock_guard hold(controller_lock_);
  return controller_;
}
