/*
 * DirectDeviceSender passes each call to the free send functions of command_sender.h and makes a
 * TcpJsonSend for split sends. NetworkDeviceSender hands out one DeviceSendQueue over that direct
 * sender, so the process's TCP sends to devices go through lanes. Both are function-local statics,
 * made on first call.
 */
#include "device_sender.h"

#include "common/command_sender.h"
#include "device_send_queue.h"

DirectDeviceSender& DirectDeviceSender::Instance() {
  static DirectDeviceSender sender;
  return sender;
}

int DirectDeviceSender::SendJsonCommand(const std::string& json, const std::string& address,
                                        uint16_t port, int transport) {
  // The :: reaches the free function; without it the call would recurse into this member.
  return ::SendJsonCommand(json, address, port, transport);
}

int DirectDeviceSender::SendBytes(const void* payload, size_t size, const std::string& address,
                                  uint16_t port) {
  return ::SendBytes(payload, size, address, port);
}

std::unique_ptr<TcpJsonSend> DirectDeviceSender::StartJsonCommand(const std::string& json,
                                                                  const std::string& address,
                                                                  uint16_t port) {
  return std::make_unique<TcpJsonSend>(json, address, port);
}

DeviceSender& NetworkDeviceSender::Instance() {
  // Leaked on purpose: lanes may still be sending while the process exits.
  static DeviceSendQueue* queue = new DeviceSendQueue(DirectDeviceSender::Instance());
  return *queue;
}
