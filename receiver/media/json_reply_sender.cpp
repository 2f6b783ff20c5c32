/*
 * Hands each reply to the shared device sender as a JSON command over TCP to the device's port,
 * and returns that sender's result unchanged.
 */
#include "json_reply_sender.h"

#include "common/command_sender.h"
#include "common/device_protocol.h"
#include "receiver/link/device_sender.h"

int DeviceReplySender::SendReply(const std::string& json, const std::string& address) {
  return NetworkDeviceSender::Instance().SendJsonCommand(json, address, kDeviceTcpPort,
                                                        kTransportTcp);
}
