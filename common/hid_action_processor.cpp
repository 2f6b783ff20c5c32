/*
 * Turns device messages into input through an HIDInputSink. ProcessBytePacket checks a 5-byte
 * packet's class and sender. Packets from any address other than loopback are forwarded to the
 * service port or dropped. Loopback packets are decoded into SendMouseEvent or SendKeyAction.
 * ProcessJsonCommand handles text entry and the window-switch key. Text goes through EnterText,
 * which taps a lone letter or digit and pastes anything else via the clipboard.
 */
#include "hid_action_processor.h"

#include <charconv>

#include "command_sender.h"
#include "debug_log.h"
#include "device_json.h"
#include "platform/input.h"
#include "platform/screen_metrics.h"
#include "platform/socket.h"

namespace {

// Full codes of class 0xB0: low nibble 1 presses a key, 2 releases it, 3 enters text.
constexpr int kKeyDown = 0xB1;
constexpr int kKeyUp = 0xB2;
constexpr int kKeyText = 0xB3;
constexpr int kActionWheel = 8;

constexpr uint8_t kVkV = 0x56;

// Big-endian: bytes 0x01 0x2C give 300. Signed16 reads the same bits as signed, so 0xFF 0xFE gives
// -2, not 65534.
int32_t Unsigned16(const uint8_t* bytes) { return (bytes[0] << 8) | bytes[1]; }
int32_t Signed16(const uint8_t* bytes) { return static_cast<int16_t>(Unsigned16(bytes)); }

// Button flags of pointer actions 1..9 (8, the wheel, is built apart).
uint32_t ButtonFlags(int action) {
  using namespace platform;
  // Action 2 and unknown actions fall to 0, a plain move. Action 7 carries down and up, and
  // SendMouseEvent sends it twice.
  switch (action) {
    case 1: return kMouseEventLeftDown;
    case 3: return kMouseEventLeftUp;
    case 4: case 7: return kMouseEventLeftDown | kMouseEventLeftUp;
    case 5: return kMouseEventRightDown;
    case 6: return kMouseEventRightUp;
    case 9: return kMouseEventRightDown | kMouseEventRightUp;
    default: return 0;
  }
}

}  // namespace

VPHIDActionProcessor& VPHIDActionProcessor::Instance() {
  static VPHIDActionProcessor processor(PlatformInputSink::Instance(), ForeignInput::kForward);
  return processor;
}

VPHIDActionProcessor::VPHIDActionProcessor(HIDInputSink& sink, ForeignInput foreign,
                                           uint16_t service_port)
    : sink_(sink), foreign_(foreign), service_port_(service_port) {}

int VPHIDActionProcessor::ProcessBytePacket(const uint8_t* payload, size_t size,
                                            uint32_t source_ip) {
  // The fields sit at fixed offsets; a shorter packet has no values to read.
  if (size < kPacketSize) return 0;
  const int code = payload[0];
  const int packet_class = code & 0xF0;
  if (packet_class != kClassRelativePointer && packet_class != kClassAbsolutePointer &&
      packet_class != kClassKeys)
    return 0;
  if (source_ip != platform::LoopbackIpv4()) {
    if (foreign_ == ForeignInput::kForward)
      SendBytes(payload, size, "127.0.0.1", service_port_);
    return 0;
  }
  if (packet_class == kClassRelativePointer) {
    SendMouseEvent(code, Signed16(payload + 1), Signed16(payload + 3), false);
  } else if (packet_class == kClassAbsolutePointer) {
    // Positions are unsigned but wheel deltas are signed, so 0xFF88 is 65416 as a position and
    // -120 on the wheel.
    const bool wheel = (code & 0x0F) == kActionWheel;
    SendMouseEvent(code, wheel ? Signed16(payload + 1) : Unsigned16(payload + 1),
                   wheel ? Signed16(payload + 3) : Unsigned16(payload + 3), true);
  } else {
    SendKeyAction(code, std::to_string(payload[1]));
  }
  return 0;
}

int VPHIDActionProcessor::ProcessJsonCommand(const Json::Value& command, uint32_t /*source_ip*/) {
  // source_ip plays no part here. The switch key does nothing until SetWindowSwitcher has
  // installed a callback.
  if (JsonInt(command, "act") != kActInput) return 0;
  const int cmd = JsonInt(command, "cmd");
  if (cmd == kCmdInputText) {
    EnterText(JsonString(command, "string"));
  } else if (cmd == kCmdInputKey && JsonString(command, "key") == kSwitchWindowKey && switcher_) {
    switcher_();
  }
  return 0;
}

void VPHIDActionProcessor::SendMouseEvent(int code, int32_t value1, int32_t value2,
                                          bool absolute) {
  const int action = code & 0x0F;
  // The wheel gets no move or button flags, and the absolute flag is ignored.
  if (action == kActionWheel) {
    sink_.SendMouse(platform::kMouseEventWheel, 0, value1, value2);
    return;
  }
  // Actions 0 and 10..15 do nothing. Every other action includes the move flag, so the pointer is
  // placed before any button changes.
  if (action < 1 || action > 9) return;
  const uint32_t flags = platform::kMouseEventMove | ButtonFlags(action) |
                         (absolute ? platform::kMouseEventAbsolute : 0);
  sink_.SendMouse(flags, value1, value2, 0);
  if (action == 7) sink_.SendMouse(flags, value1, value2, 0);  // double click: the same again
}

void VPHIDActionProcessor::SendKeyAction(int code, const std::string& text) {
  if (code == kKeyText) {
    EnterText(text);
    return;
  }
  if (code != kKeyDown && code != kKeyUp) return;
  unsigned key = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
  // Rejects non-numbers, trailing characters ("65x") and values above 255, so "300" is dropped
  // rather than cast to 44.
  if (error != std::errc() || end != text.data() + text.size() || key > 0xFF) return;
  sink_.SendKey(static_cast<uint8_t>(key), 0, code == kKeyUp ? platform::kKeyEventKeyUp : 0);
}

VPHIDActionProcessor::ScreenMetrics VPHIDActionProcessor::ReadScreenMetrics() {
  ScreenMetrics m;
  platform::ScreenRect primary, desk;
  if (!platform::GetScreenAreas(&primary, &desk)) return m;
  m.screen_width = primary.width;
  m.screen_height = primary.height;
  m.virtual_x = desk.x;
  m.virtual_y = desk.y;
  m.virtual_width = desk.width;
  m.virtual_height = desk.height;
  return m;
}

// A single lower-case letter or digit is typed as its key; anything else is
// pasted, which reaches every character a keyboard layout may lack.
void VPHIDActionProcessor::EnterText(const std::string& utf8) {
  // Lower-case letters become virtual keys by upper-casing: 'a' (97) minus 32 is 65. A digit's
  // character code is its virtual key.
  if (utf8.size() == 1 && utf8[0] >= 'a' && utf8[0] <= 'z') {
    TapKey(static_cast<uint8_t>(utf8[0] - 32));
    return;
  }
  if (utf8.size() == 1 && utf8[0] >= '0' && utf8[0] <= '9') {
    TapKey(static_cast<uint8_t>(utf8[0]));
    return;
  }
  // When the clipboard cannot be set, no keys are sent, so earlier clipboard contents are not
  // pasted.
  if (!sink_.SetClipboardText(utf8)) {
    VPLog("clipboard not available, text of %zu bytes dropped", utf8.size());
    return;
  }
  // V is pressed and released inside the Ctrl press, so the target sees Ctrl+V.
  sink_.SendKey(platform::kVkControl, 0, 0);
  sink_.SendKey(kVkV, 0, 0);
  sink_.SendKey(kVkV, 0, platform::kKeyEventKeyUp);
  sink_.SendKey(platform::kVkControl, 0, platform::kKeyEventKeyUp);
}

void VPHIDActionProcessor::TapKey(uint8_t virtual_key) {
  sink_.SendKey(virtual_key, 0, 0);
  sink_.SendKey(virtual_key, 0, platform::kKeyEventKeyUp);
}
