// The HID processor in the device link's roles: pointer and key packets
// (classes 0x90, 0xA0, 0xB0) and the text-entry and window-switching commands
// (act 2); the annotation commands (act 6) and pen packets (classes 0xD0,
// 0xE0) go to its annotation half. Runs on the packet-processing thread.
#pragma once

#include "common/hid_action_processor.h"
#include "receiver/link/command_handler.h"
#include "vp_hid_annotation_processor.h"

class PacketProcessor;

class HIDControlHandler : public JsonCommandHandler, public BytePacketHandler {
 public:
  // Over the receiver's processors, VPHIDActionProcessor::Instance() and
  // VPHIDAnnotationProcessor::Instance().
  static HIDControlHandler& Instance();

  HIDControlHandler(VPHIDActionProcessor& processor, VPHIDAnnotationProcessor& annotation)
      : processor_(processor), annotation_(annotation) {}

  int ProcessJsonCommand(const JsonCommand& command) override;
  int ProcessBytePacket(const Packet& packet) override;

 private:
  VPHIDActionProcessor& processor_;
  VPHIDAnnotationProcessor& annotation_;
};

// Registers the remote-control handlers with the device link; called once at
// start-up. A receiver without windows (headless) answers every annotation
// start "off".
void RegisterControlHandlers(PacketProcessor& processor, bool headless);
