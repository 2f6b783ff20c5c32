// The TCP 7991 listener: device connections on the one acceptor
// (tcp_acceptor.h), served by a pool of 20 workers with SpecificWorkItem.
// Any address may connect (pairing arrives here), but unpaired addresses
// share at most 12 of the workers, so paired devices always find one free;
// a connection silent for 10 s is closed.
#pragma once

#include <cstdint>

#include "specific_work_item.h"
#include "tcp_acceptor.h"

class PacketQueue;

class FrameListener {
 public:
  static constexpr int kBacklog = 15;
  static constexpr unsigned kWorkers = 20;
  static constexpr unsigned kMaxConnections = 40;
  static constexpr unsigned kMaxPerPeer = 8;
  static constexpr unsigned kMaxUnpaired = 12;
  static constexpr uint32_t kIdleTimeoutMs = 10000;

  // is_paired tells paired addresses apart (null: all alike);
  // idle_timeout_ms as AcceptorPolicy.
  FrameListener(PacketQueue& queue, PairedCheck is_paired = nullptr,
                uint32_t idle_timeout_ms = kIdleTimeoutMs);
  FrameListener(const FrameListener&) = delete;
  FrameListener& operator=(const FrameListener&) = delete;
  ~FrameListener() { Stop(); }

  // As TcpAcceptor::Start.
  bool Start(uint32_t bind_ip, uint16_t port) { return acceptor_.Start(bind_ip, port); }
  // Closes the listening socket and every connection, waits for all threads.
  void Stop() { acceptor_.Stop(); }
  uint16_t Port() const { return acceptor_.Port(); }
  size_t ConnectionCount() { return acceptor_.ConnectionCount(); }

 private:
  SpecificWorkItem work_;
  TcpAcceptor acceptor_;
};
