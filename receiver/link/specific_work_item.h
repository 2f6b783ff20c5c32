// How one TCP 7991 connection is served, on a worker of the frame listener:
// receives up to 1500 bytes at a time, reassembles frames (frame_assembler.h)
// and pushes each as a packet carrying the connection's socket and peer. The
// connection ends when the peer closes, on a receive error or time-out, or on
// a frame of impossible length; a partial frame is then lost.
#pragma once

#include "tcp_acceptor.h"

class PacketQueue;

class SpecificWorkItem : public ConnectionHandler {
 public:
  explicit SpecificWorkItem(PacketQueue& queue) : queue_(queue) {}

  void ServeConnection(platform::Socket& socket, const platform::SocketAddress& peer) override;

 private:
  PacketQueue& queue_;
};
