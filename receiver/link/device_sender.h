// The sending role of the device link's handlers: the stateless send
// operations, behind an interface so that tests capture what would go to a
// device instead of opening sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/command_sender.h"

class DeviceSender {
 public:
  virtual ~DeviceSender() = default;
  // As SendJsonCommand: 0 sent, 1 empty destination, -1 failure.
  virtual int SendJsonCommand(const std::string& json, const std::string& address, uint16_t port,
                              int transport) = 0;
  // As SendBytes: bytes sent (size + 1) or -1.
  virtual int SendBytes(const void* payload, size_t size, const std::string& address,
                        uint16_t port) = 0;
  // For a caller that must not wait: starts a JSON message over TCP and
  // sends what goes at once (TcpJsonSend). nullptr when this sender cannot
  // split a send: SendJsonCommand on a thread that may wait does it all.
  virtual std::unique_ptr<TcpJsonSend> StartJsonCommand(const std::string& /*json*/,
                                                        const std::string& /*address*/,
                                                        uint16_t /*port*/) {
    return nullptr;
  }
};

// The stateless send operations themselves: each call waits for its
// connection (up to 5 s for a device that does not answer).
class DirectDeviceSender : public DeviceSender {
 public:
  static DirectDeviceSender& Instance();

  int SendJsonCommand(const std::string& json, const std::string& address, uint16_t port,
                      int transport) override;
  int SendBytes(const void* payload, size_t size, const std::string& address,
                uint16_t port) override;
  std::unique_ptr<TcpJsonSend> StartJsonCommand(const std::string& json,
                                                const std::string& address,
                                                uint16_t port) override;
};

// The process's sender to devices: TCP messages go through a lane per
// device (device_send_queue.h), so no caller waits on the network. Created
// on first use, never destroyed.
class NetworkDeviceSender {
 public:
  static DeviceSender& Instance();
};
