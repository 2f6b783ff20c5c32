#include "tcp_acceptor.h"

#include "common/debug_log.h"

// One accepted connection, from the accept to the close. It is counted in
// the acceptor's set for its whole life, waiting or served, so that the
// stop reaches it; destroying it releases its place.
class TcpAcceptor::Connection {
 public:
  Connection(TcpAcceptor& owner, platform::Socket socket, platform::SocketAddress peer,
             bool paired)
      : owner_(owner), socket_(std::move(socket)), peer_(peer), paired_(paired) {}
  ~Connection() { owner_.Release(*this); }

  platform::Socket& Socket() { return socket_; }
  const platform::SocketAddress& Peer() const { return peer_; }
  bool Paired() const { return paired_; }

 private:
  TcpAcceptor& owner_;
  platform::Socket socket_;
  const platform::SocketAddress peer_;
  const bool paired_;
};

namespace {

// A connection waiting for a worker of the pool; one still waiting at the
// stop is dropped with the item.
class ConnectionWork : public WorkItemBase {
 public:
  explicit ConnectionWork(std::function<void()> serve) : serve_(std::move(serve)) {}
  void DoWork(uint32_t) override { serve_(); }

 private:
  std::function<void()> serve_;
};

}  // namespace

TcpAcceptor::TcpAcceptor(AcceptorPolicy policy, ConnectionHandler& handler)
    : policy_(std::move(policy)), handler_(handler) {}

bool TcpAcceptor::Start(uint32_t bind_ip, uint16_t port) {
  Stop();
  bind_ip_ = bind_ip;
  wanted_port_ = port;
  stopping_ = false;
  stop_event_.Reset();
  {
    std::lock_guard lock(lock_);
    closed_ = false;
  }
  const bool bound = Bind();
  if (!bound)
    VPLog("tcp port %s (%u) could not be opened, errcode = %d; trying again every second",
          policy_.name.c_str(), port, platform::LastSocketError());
  if (policy_.threads == AcceptorPolicy::Threads::kPool) pool_.Create(policy_.workers);
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return bound;
}

// Accept thread (or Start); Stop shuts the socket under the same lock.
bool TcpAcceptor::Bind() {
  std::lock_guard lock(lock_);
  listener_ = platform::Socket::Tcp();
  if (listener_.IsValid() && listener_.Bind(bind_ip_, wanted_port_) &&
      listener_.Listen(policy_.backlog)) {
    port_ = listener_.LocalAddress().port;
    return true;
  }
  listener_.Close();
  return false;
}

void TcpAcceptor::RequestStop() {
  stopping_ = true;
  stop_event_.Set();
  std::lock_guard lock(lock_);
  closed_ = true;
  listener_.Shutdown();  // wakes the accept
  for (auto& entry : connections_) entry.first->Socket().Shutdown();
}

void TcpAcceptor::Stop() {
  if (!accept_thread_.joinable()) return;
  RequestStop();
  accept_thread_.join();
  pool_.Destroy();  // waits for served connections, drops waiting ones
  JoinFinishedThreads(true);
  std::lock_guard lock(lock_);
  listener_.Close();
  port_ = 0;
}

size_t TcpAcceptor::ConnectionCount() {
  std::lock_guard lock(lock_);
  return connections_.size();
}

void TcpAcceptor::AcceptLoop() {
  bool bound = port_ != 0;
  while (!stopping_) {
    if (!bound) {
      if (stop_event_.Wait(kBindRetryMs)) break;
      bound = Bind();
      if (bound) VPLog("tcp port %s (%u) opened", policy_.name.c_str(), port_.load());
      continue;
    }
    platform::SocketAddress peer;
    platform::Socket socket = listener_.Accept(&peer);
    if (stopping_) break;
    JoinFinishedThreads(false);
    if (!socket.IsValid()) {
      // Out of descriptors, or an aborted handshake: pause instead of spinning.
      stop_event_.Wait(kAcceptRetryMs);
      continue;
    }
    const bool paired = policy_.is_paired && policy_.is_paired(peer.ip);
    auto connection = std::make_unique<Connection>(*this, std::move(socket), peer, paired);
    const std::string refusal = Admit(*connection);
    if (!refusal.empty()) {
      LogRefusal(peer.ip, refusal);
      continue;  // closed here, before a byte is read
    }
    connection->Socket().SetReceiveTimeout(policy_.idle_timeout_ms);
    connection->Socket().SetSendTimeout(policy_.idle_timeout_ms);
    Dispatch(std::move(connection));
  }
}

// Counts the connection in when it may come in; otherwise the reason. The
// checks and the counting happen under one lock, so the caps hold whatever
// the timing.
std::string TcpAcceptor::Admit(Connection& connection) {
  const uint32_t ip = connection.Peer().ip;
  const bool told_apart = static_cast<bool>(policy_.is_paired);
  if (policy_.paired_only && !connection.Paired()) return "not paired";
  std::lock_guard lock(lock_);
  if (closed_) return "stopping";
  if (connections_.size() >= policy_.max_total) return "too many connections";
  auto peer_count = per_peer_.find(ip);
  if (peer_count != per_peer_.end() && peer_count->second >= policy_.max_per_peer)
    return "too many connections from this address";
  if (told_apart && !connection.Paired() && policy_.max_unpaired > 0 &&
      unpaired_ >= policy_.max_unpaired)
    return "too many connections from unpaired addresses";
  connections_.emplace(&connection, ip);
  ++per_peer_[ip];
  if (told_apart && !connection.Paired()) ++unpaired_;
  return {};
}

void TcpAcceptor::LogRefusal(uint32_t peer_ip, const std::string& reason) {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(refusals_lock_);
    auto it = last_refusal_log_.find(peer_ip);
    if (it != last_refusal_log_.end() && now - it->second < kRefusalLogInterval) return;
    last_refusal_log_[peer_ip] = now;
    // Forget addresses not seen for a while, so the map stays small.
    for (auto entry = last_refusal_log_.begin(); entry != last_refusal_log_.end();) {
      if (now - entry->second >= kRefusalLogInterval)
        entry = last_refusal_log_.erase(entry);
      else
        ++entry;
    }
  }
  VPLog("tcp port %s (%u): connection from %s refused, %s", policy_.name.c_str(), port_.load(),
        platform::Ipv4ToText(peer_ip).c_str(), reason.c_str());
}

void TcpAcceptor::Dispatch(std::unique_ptr<Connection> connection) {
  // Shared, so the work item or thread that serves it owns it, and a
  // connection dropped unserved releases its place all the same.
  std::shared_ptr<Connection> shared(std::move(connection));
  if (policy_.threads == AcceptorPolicy::Threads::kPool) {
    pool_.InsertWorkItem(std::make_unique<ConnectionWork>([this, shared] { Serve(*shared); }));
    return;
  }
  auto entry = std::make_unique<ConnectionThread>();
  ConnectionThread* raw = entry.get();
  try {
    raw->thread = std::thread([this, raw, shared] {
      Serve(*shared);
      raw->done = true;
    });
  } catch (const std::system_error&) {
    // No thread to be had: this connection is closed, the acceptor goes on.
    VPLog("tcp port %s (%u): no thread for a connection", policy_.name.c_str(), port_.load());
    return;
  }
  std::lock_guard lock(threads_lock_);
  threads_.push_back(std::move(entry));
}

void TcpAcceptor::Serve(Connection& connection) {
  if (stopping_) return;
  handler_.ServeConnection(connection.Socket(), connection.Peer());
}

void TcpAcceptor::Release(Connection& connection) {
  std::lock_guard lock(lock_);
  auto it = connections_.find(&connection);
  if (it == connections_.end()) return;
  const uint32_t ip = it->second;
  connections_.erase(it);
  if (--per_peer_[ip] == 0) per_peer_.erase(ip);
  if (policy_.is_paired && !connection.Paired() && unpaired_ > 0) --unpaired_;
}

// Finished connection threads are joined as new connections come, so they
// do not pile up over the life of the process.
void TcpAcceptor::JoinFinishedThreads(bool all) {
  std::list<std::unique_ptr<ConnectionThread>> finished;
  {
    std::lock_guard lock(threads_lock_);
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& entry : finished) entry->thread.join();
}
