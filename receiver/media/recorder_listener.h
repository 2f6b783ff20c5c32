// The mirror stream listener: stream connections on one port (7994 in the
// product) on the one acceptor (receiver/link/tcp_acceptor.h), from addresses
// paired at that moment only, each served by a RecorderWorkItem on a pool of
// 20 workers. Several connections may feed the sink at once; their chunks
// interleave in arrival order. A stream silent for 60 s is closed.
#pragma once

#include <cstdint>

#include "chunk_sink.h"
#include "receiver/link/tcp_acceptor.h"
#include "recorder_work_item.h"

class RecorderListener {
 public:
  static constexpr unsigned kWorkers = 20;
  static constexpr int kBacklog = 15;
  static constexpr unsigned kMaxConnections = 20;
  static constexpr unsigned kMaxPerPeer = 4;
  static constexpr uint32_t kIdleTimeoutMs = 60000;

  // Only addresses for which is_paired answers true are served.
  RecorderListener(ChunkSink& sink, PairedCheck is_paired);
  RecorderListener(const RecorderListener&) = delete;
  RecorderListener& operator=(const RecorderListener&) = delete;
  ~RecorderListener() { acceptor_.Stop(); }

  // Binds every interface on the port (0: any free port) and starts
  // accepting. False (logged) when the port cannot be bound; the caller
  // then stops the listener.
  bool Start(uint16_t port) { return acceptor_.Start(0, port); }
  // Shuts the listening socket and every open connection down. Readers
  // blocked on a full sink are released by the sink's own stop.
  void RequestStop() { acceptor_.RequestStop(); }
  // Waits for the accept thread and the workers.
  void Join() { acceptor_.Stop(); }
  // The bound port while started (0 when binding failed).
  uint16_t Port() const { return acceptor_.Port(); }

 private:
  RecorderWorkItem work_;
  TcpAcceptor acceptor_;
};
