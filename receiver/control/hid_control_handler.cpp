#include "hid_control_handler.h"

#include "common/device_json.h"
#include "common/device_protocol.h"
#include "receiver/link/packet_processor.h"
#include "window_switcher.h"

HIDControlHandler& HIDControlHandler::Instance() {
  static HIDControlHandler handler(VPHIDActionProcessor::Instance(),
                                   VPHIDAnnotationProcessor::Instance());
  return handler;
}

int HIDControlHandler::ProcessJsonCommand(const JsonCommand& command) {
  if (JsonInt(command.value, "act") == kActAnnotation)
    return annotation_.ProcessJsonCommand(command.value, command.peer_ip);
  return processor_.ProcessJsonCommand(command.value, command.peer_ip);
}

int HIDControlHandler::ProcessBytePacket(const Packet& packet) {
  const uint8_t packet_class = packet.payload[0] & 0xF0;
  if (packet_class == kClassScreenPen || packet_class == kClassSlidePen)
    return annotation_.ProcessBytePacket(packet.payload.data(), packet.payload.size());
  return processor_.ProcessBytePacket(packet.payload.data(), packet.payload.size(), packet.peer_ip);
}

void RegisterControlHandlers(PacketProcessor& processor, bool headless) {
  if (headless)
    VPHIDAnnotationProcessor::Instance().Overlay().SetOpener([](platform::OverlayClient*) {
      return platform::OverlayWindowResult{nullptr, platform::OverlayWindow::kErrorNoDisplay,
                                           "annotation overlay: none (the receiver runs headless)"};
    });
  HIDControlHandler& handler = HIDControlHandler::Instance();
  VPHIDActionProcessor::Instance().SetWindowSwitcher(
      [] { WindowSwitcher::Instance().SwitchWindow(); });
  processor.RegisterJsonHandler(kActInput, &handler);
  processor.RegisterJsonHandler(kActAnnotation, &handler);
  for (uint8_t packet_class : {kClassRelativePointer, kClassAbsolutePointer, kClassKeys,
                               kClassScreenPen, kClassSlidePen})
    processor.RegisterByteHandler(packet_class, &handler);
}
