// The one TCP acceptor of every device port (7991, 7992, 7994, the
// recording upload port, ...): bind and accept with one retry policy, who may
// connect, how many at once, a read time-out, and a stop that also ends the
// live connections. What a connection carries is the ConnectionHandler's job.
//
// Every accepted connection is checked before a byte is read:
//   1. admission: with paired_only, an address that is not paired at that
//      moment is closed at once;
//   2. caps: a connection over max_total, over max_per_peer for its address,
//      or (when addresses are told apart) over max_unpaired for unpaired
//      addresses, is closed at once. Nothing waits without bound: at most
//      max_total connections are served or wait for a worker.
// Refusals are logged once per address and minute, not per connection.
//
// Threads: the accept thread; then either a pool of `workers` threads (a
// connection waits for a free one) or one thread per connection (at most
// max_total). The handler runs on those threads, several at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "platform/sync.h"
#include "receiver/core/work_queue.h"

// Role: serves one accepted connection. Called on a worker (or the
// connection's own thread); the acceptor closes the socket when it returns.
// Reads fail once the read time-out passes without a byte, and when the
// acceptor stops.
class ConnectionHandler {
 public:
  virtual ~ConnectionHandler() = default;
  virtual void ServeConnection(platform::Socket& socket, const platform::SocketAddress& peer) = 0;
};

// True when the address (network byte order) belongs to a paired device now.
using PairedCheck = std::function<bool(uint32_t peer_ip)>;

struct AcceptorPolicy {
  enum class Threads { kPool, kThreadEach };

  std::string name;  // for the log: "tcp port <name>"
  int backlog = 15;
  Threads threads = Threads::kPool;
  unsigned workers = 20;  // pool size (kPool only)
  // A receive (and send) that waits longer than this fails and ends the
  // connection: a silent peer or a half-open connection frees its place.
  uint32_t idle_timeout_ms = 10000;
  unsigned max_total = 40;
  unsigned max_per_peer = 8;
  // Tells paired from unpaired addresses; null treats every address alike.
  PairedCheck is_paired;
  bool paired_only = false;   // refuse unpaired addresses
  unsigned max_unpaired = 0;  // 0: no separate cap for unpaired addresses
};

class TcpAcceptor {
 public:
  // Pause before a failed bind is tried again, and after a failed accept.
  static constexpr uint32_t kBindRetryMs = 1000;
  static constexpr uint32_t kAcceptRetryMs = 100;
  static constexpr auto kRefusalLogInterval = std::chrono::seconds(60);

  TcpAcceptor(AcceptorPolicy policy, ConnectionHandler& handler);
  TcpAcceptor(const TcpAcceptor&) = delete;
  TcpAcceptor& operator=(const TcpAcceptor&) = delete;
  ~TcpAcceptor() { Stop(); }

  // Binds (address 0: every interface; port 0: any free port), listens and
  // starts accepting. When the port cannot be bound the failure is logged,
  // false returned, and the accept thread tries to bind again every second
  // until the stop. May be called again after Stop.
  bool Start(uint32_t bind_ip, uint16_t port);
  // Closes the listening socket and shuts every live or waiting connection
  // down, without waiting: a handler blocked elsewhere (on a full queue) is
  // released by its own owner before Stop.
  void RequestStop();
  // RequestStop, then waits for every thread. Never call from a handler.
  void Stop();

  // The bound port (0 while unbound).
  uint16_t Port() const { return port_; }
  // Connections served or waiting now.
  size_t ConnectionCount();

 private:
  class Connection;
  friend class Connection;
  struct ConnectionThread {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  bool Bind();
  void AcceptLoop();
  std::string Admit(Connection& connection);
  void LogRefusal(uint32_t peer_ip, const std::string& reason);
  void Dispatch(std::unique_ptr<Connection> connection);
  void Serve(Connection& connection);
  void Release(Connection& connection);
  void JoinFinishedThreads(bool all);

  const AcceptorPolicy policy_;
  ConnectionHandler& handler_;
  uint32_t bind_ip_ = 0;
  uint16_t wanted_port_ = 0;
  platform::Socket listener_;
  std::atomic<uint16_t> port_{0};
  std::atomic<bool> stopping_{false};
  platform::Event stop_event_{true};
  std::thread accept_thread_;
  CWorkQueue pool_;

  std::mutex lock_;  // the connection set and the counts
  std::map<Connection*, uint32_t> connections_;  // live or waiting, with their address
  std::map<uint32_t, unsigned> per_peer_;
  unsigned unpaired_ = 0;
  bool closed_ = false;  // stopping: new connections are refused

  std::mutex threads_lock_;
  std::list<std::unique_ptr<ConnectionThread>> threads_;

  std::mutex refusals_lock_;
  std::map<uint32_t, std::chrono::steady_clock::time_point> last_refusal_log_;
};
