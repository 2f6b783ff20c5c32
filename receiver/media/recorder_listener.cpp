/*
 * Builds the mirror stream's acceptor policy: a worker pool, the listener's limits on backlog,
 * idle time and connections (in total and per peer), and paired peers only.
 */
#include "recorder_listener.h"

namespace {

AcceptorPolicy StreamPolicy(PairedCheck is_paired) {
  AcceptorPolicy policy;
  policy.name = "mirror stream";
  policy.backlog = RecorderListener::kBacklog;
  policy.threads = AcceptorPolicy::Threads::kPool;
  policy.workers = RecorderListener::kWorkers;
  policy.idle_timeout_ms = RecorderListener::kIdleTimeoutMs;
  policy.max_total = RecorderListener::kMaxConnections;
  policy.max_per_peer = RecorderListener::kMaxPerPeer;
  policy.is_paired = std::move(is_paired);
  policy.paired_only = true;
  return policy;
}

}  // namespace

// work_ is declared before acceptor_, so it is constructed by the time the acceptor receives it.
RecorderListener::RecorderListener(ChunkSink& sink, PairedCheck is_paired)
    : work_(sink), acceptor_(StreamPolicy(std::move(is_paired)), work_) {}
