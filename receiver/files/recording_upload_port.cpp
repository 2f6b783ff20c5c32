/*
 * Opens a fresh listening port for each upload announcement and hands its first accepted
 * connection to the serve callback. Open replaces any earlier acceptor under lock_. accepting_ is
 * a one-shot ticket that Open sets and ServeConnection takes.
 */
#include "recording_upload_port.h"

AcceptorUploadPort::AcceptorUploadPort(uint32_t bind_ip, PairedCheck is_paired)
    : bind_ip_(bind_ip), is_paired_(std::move(is_paired)) {}

AcceptorUploadPort::~AcceptorUploadPort() {
  std::lock_guard lock(lock_);
  if (acceptor_) acceptor_->Stop();
}

uint16_t AcceptorUploadPort::Open(uint32_t device_ip, Serve serve) {
  std::lock_guard lock(lock_);
  // Cleared before the old acceptor stops, so a connection still arriving on it finds no ticket
  // and is not served.
  accepting_ = false;
  if (acceptor_) acceptor_->Stop();
  acceptor_.reset();
  serve_ = std::move(serve);

  AcceptorPolicy policy;
  policy.name = "recording upload";
  policy.backlog = kBacklog;
  policy.threads = AcceptorPolicy::Threads::kThreadEach;
  policy.idle_timeout_ms = kIdleTimeoutMs;
  policy.max_total = 4;
  policy.max_per_peer = 4;
  policy.paired_only = true;
  // Admission needs both the announcing device's address and a current pairing; starting at port 0
  // below lets the system pick a free port.
  policy.is_paired = [device_ip, check = is_paired_](uint32_t peer_ip) {
    return peer_ip == device_ip && check(peer_ip);
  };
  acceptor_ = std::make_unique<TcpAcceptor>(std::move(policy), *this);
  if (!acceptor_->Start(bind_ip_, 0)) {
    acceptor_->Stop();
    acceptor_.reset();
    return 0;
  }
  accepting_ = true;
  return acceptor_->Port();
}

// The first connection is the upload; later ones are closed at once.
void AcceptorUploadPort::ServeConnection(platform::Socket& socket, const platform::SocketAddress&) {
  // exchange lets exactly one connection take the ticket, even when two arrive at once on their
  // own threads (kThreadEach).
  if (!accepting_.exchange(false)) return;
  serve_(socket);
}
