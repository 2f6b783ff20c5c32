/*
 * Builds the 7991 acceptor policy (worker pool, connection limits, paired check and unpaired cap)
 * and gives the acceptor work_ to serve each connection.
 */
#include "frame_listener.h"

namespace {

AcceptorPolicy FramePolicy(PairedCheck is_paired, uint32_t idle_timeout_ms) {
  AcceptorPolicy policy;
  policy.name = "7991";
  policy.backlog = FrameListener::kBacklog;
  policy.threads = AcceptorPolicy::Threads::kPool;
  policy.workers = FrameListener::kWorkers;
  policy.idle_timeout_ms = idle_timeout_ms;
  policy.max_total = FrameListener::kMaxConnections;
  policy.max_per_peer = FrameListener::kMaxPerPeer;
  policy.is_paired = std::move(is_paired);
  policy.max_unpaired = FrameListener::kMaxUnpaired;
  return policy;
}

}  // namespace

// work_ is declared before acceptor_, so it is built first.
FrameListener::FrameListener(PacketQueue& queue, PairedCheck is_paired, uint32_t idle_timeout_ms)
    : work_(queue), acceptor_(FramePolicy(std::move(is_paired), idle_timeout_ms), work_) {}
