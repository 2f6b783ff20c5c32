// The recording upload port on the device link's acceptor: a free port for
// each announcement, admitting only the device that asked for it while it is
// paired, one upload per announcement; 5 s without a byte ends the upload.
// A keep does not close the port before the upload has come: a device that
// sent its recording and asked to keep it at once would otherwise lose it to
// the race between its connection and its command.
//
// A new announcement stops the previous port, which also ends an upload
// still streaming into it (that upload is converted with what arrived).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "receiver/link/tcp_acceptor.h"
#include "vp_record_action_processor.h"

class AcceptorUploadPort : public RecordingUploadPort, public ConnectionHandler {
 public:
  static constexpr uint32_t kIdleTimeoutMs = 5000;
  static constexpr int kBacklog = 15;

  // bind_ip in network byte order (0: every interface); is_paired tells
  // whether an address is paired now.
  AcceptorUploadPort(uint32_t bind_ip, PairedCheck is_paired);
  ~AcceptorUploadPort() override;

  uint16_t Open(uint32_t device_ip, Serve serve) override;

  void ServeConnection(platform::Socket& socket, const platform::SocketAddress& peer) override;

 private:
  const uint32_t bind_ip_;
  const PairedCheck is_paired_;
  std::mutex lock_;  // Open and the destructor
  std::unique_ptr<TcpAcceptor> acceptor_;
  Serve serve_;
  std::atomic<bool> accepting_{false};
};
