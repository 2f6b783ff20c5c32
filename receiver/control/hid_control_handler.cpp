#include "hid_control_handler.h"

#include "common/device_protocol.h"
#include "receiver/link/packet_processor.h"
#include "window_switcher.h"

HIDControlHandler& HIDControlHandler::Instance() {
  static HIDControlHandler handler(VPHIDActionProcessor::Instance());
  return handler;
}

int HIDControlHandler::ProcessJsonCommand(const JsonCommand& command) {
  return processor_.ProcessJsonCommand(command.value, command.peer_ip);
}

int HIDControlHandler::ProcessBytePacket(const Packet& packet) {
  return processor_.ProcessBytePacket(packet.payload.data(), packet.payload.size(), packet.peer_ip);
}

void RegisterControlHandlers(PacketProcessor& processor) {
  HIDControlHandler& handler = HIDControlHandler::Instance();
  VPHIDActionProcessor::Instance().SetWindowSwitcher([] { WindowSwitcher::Instance().SwitchWindow(); });
  processor.RegisterJsonHandler(kActInput, &handler);
  for (uint8_t packet_class : {kClassRelativePointer, kClassAbsolutePointer, kClassKeys})
    processor.RegisterByteHandler(packet_class, &handler);
}
