// The one acceptor of the device ports, on loopback with free ports: caps per
// peer, in total and for unpaired addresses; paired-only ports; the read
// time-out; the bind retry; a stop that ends live and waiting connections.
// Clients connect from chosen loopback addresses (127.0.0.x) to stand for
// different devices.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "receiver/link/tcp_acceptor.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Each value of last gives a distinct source address, for example Loopback(2) is 127.0.0.2. The
// acceptor counts these as different peers although every client stays on loopback.
uint32_t Loopback(int last) {
  uint32_t ip = 0;
  platform::TextToIpv4("127.0.0." + std::to_string(last), &ip);
  return ip;
}

// Greets every connection it serves with one byte, then holds it until the
// peer closes, a read fails (time-out, stop) or it is released.
class HoldingHandler : public ConnectionHandler {
 public:
  // serving_ counts handlers inside this call and finished_ counts those that left it. release_ is
  // only checked between reads, so setting it does not end a Recv that is already blocked.
  void ServeConnection(platform::Socket& socket, const platform::SocketAddress&) override {
    ++serving_;
    const char hello = 'H';
    socket.SendAll(&hello, 1);
    char byte;
    while (!release_ && socket.Recv(&byte, 1) > 0) {
    }
    --serving_;
    ++finished_;
  }
  // These are atomics because acceptor threads write them while the test thread reads them.
  std::atomic<int> serving_{0};
  std::atomic<int> finished_{0};
  std::atomic<bool> release_{false};
};

enum class Seen { kGreeted, kClosed, kNothing };

// A client from 127.0.0.<from>. What it sees within wait_ms: the greeting
// (served), an end of stream (refused), or nothing (waiting for a worker).
class Client {
 public:
  Client(int from, uint16_t port) : socket_(platform::Socket::Tcp()) {
    socket_.Bind(Loopback(from), 0);
    connected_ = socket_.Connect(Loopback(1), port, 2000) == 0;
  }
  // The receive time-out is reset on every call. A time-out maps to kNothing, while a zero read or
  // any other error, such as a reset, maps to kClosed. One byte other than 'H' also falls through
  // to kNothing.
  Seen Look(uint32_t wait_ms = 2000) {
    socket_.SetReceiveTimeout(wait_ms);
    char byte = 0;
    const int got = socket_.Recv(&byte, 1);
    if (got == 1 && byte == 'H') return Seen::kGreeted;
    if (got == 0 || (got < 0 && platform::LastSocketError() != platform::kSockErrTimedOut))
      return Seen::kClosed;
    return Seen::kNothing;
  }
  bool connected_ = false;

 private:
  platform::Socket socket_;
};

// With 3 workers, a total of 5 and 2 per peer, every cap can be reached with a few clients. The 30
// s idle time-out keeps idle closes out of every test except the time-out one.
AcceptorPolicy SmallPolicy(AcceptorPolicy::Threads threads) {
  AcceptorPolicy policy;
  policy.name = "test";
  policy.threads = threads;
  policy.workers = 3;
  policy.idle_timeout_ms = 30000;
  policy.max_total = 5;
  policy.max_per_peer = 2;
  return policy;
}

// Every TEST_P runs once for each thread model given in INSTANTIATE_TEST_SUITE_P.
class TcpAcceptorTest : public testing::TestWithParam<AcceptorPolicy::Threads> {};

TEST_P(TcpAcceptorTest, ConnectionsOverThePerPeerCapAreClosedAtOnce) {
  HoldingHandler handler;
  TcpAcceptor acceptor(SmallPolicy(GetParam()), handler);
  ASSERT_TRUE(acceptor.Start(Loopback(1), 0));
  Client a(2, acceptor.Port()), b(2, acceptor.Port()), c(2, acceptor.Port());
  EXPECT_EQ(a.Look(), Seen::kGreeted);
  EXPECT_EQ(b.Look(), Seen::kGreeted);
  EXPECT_EQ(c.Look(), Seen::kClosed);
  Client other(3, acceptor.Port());  // another address still gets in
  EXPECT_EQ(other.Look(), Seen::kGreeted);
  EXPECT_EQ(acceptor.ConnectionCount(), 3u);
}

// Seven distinct addresses (2 to 8) keep the per-peer cap out of play, so only max_total of 5
// refuses the last 2. Look(500) is short so that waiting clients report kNothing quickly. The
// count of 5 includes the connections that are accepted but still waiting.
TEST_P(TcpAcceptorTest, ConnectionsOverTheTotalCapAreClosedAndNeverQueued) {
  HoldingHandler handler;
  TcpAcceptor acceptor(SmallPolicy(GetParam()), handler);
  ASSERT_TRUE(acceptor.Start(Loopback(1), 0));
  std::vector<std::unique_ptr<Client>> clients;
  for (int from = 2; from < 9; ++from)
    clients.push_back(std::make_unique<Client>(from, acceptor.Port()));
  std::vector<Seen> seen;
  for (auto& client : clients) seen.push_back(client->Look(500));
  const bool pool = GetParam() == AcceptorPolicy::Threads::kPool;
  // The pool serves 3 and keeps 2 waiting; a thread each serves all 5.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), Seen::kGreeted), pool ? 3 : 5);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), Seen::kNothing), pool ? 2 : 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), Seen::kClosed), 2);
  EXPECT_EQ(acceptor.ConnectionCount(), 5u);
}

TEST_P(TcpAcceptorTest, UnpairedAddressesShareTheirCapAndPairedOnesStillGetIn) {
  HoldingHandler handler;
  AcceptorPolicy policy = SmallPolicy(GetParam());
  policy.max_per_peer = 5;
  policy.max_unpaired = 2;
  policy.is_paired = [](uint32_t ip) { return ip == Loopback(9); };
  TcpAcceptor acceptor(policy, handler);
  ASSERT_TRUE(acceptor.Start(Loopback(1), 0));
  Client s1(2, acceptor.Port()), s2(3, acceptor.Port()), s3(2, acceptor.Port());
  EXPECT_EQ(s1.Look(), Seen::kGreeted);
  EXPECT_EQ(s2.Look(), Seen::kGreeted);
  EXPECT_EQ(s3.Look(), Seen::kClosed);
  Client paired(9, acceptor.Port());
  EXPECT_EQ(paired.Look(), Seen::kGreeted);
}

TEST_P(TcpAcceptorTest, PairedOnlyPortClosesOthersBeforeReadingAByte) {
  HoldingHandler handler;
  AcceptorPolicy policy = SmallPolicy(GetParam());
  std::atomic<bool> paired{false};
  // The predicate reads an atomic so the test can flip the pairing while the acceptor is running.
  policy.is_paired = [&paired](uint32_t) { return paired.load(); };
  policy.paired_only = true;
  TcpAcceptor acceptor(policy, handler);
  ASSERT_TRUE(acceptor.Start(Loopback(1), 0));
  for (int i = 0; i < 3; ++i) {
    Client stranger(2, acceptor.Port());
    EXPECT_EQ(stranger.Look(), Seen::kClosed);
  }
  // No stranger reached the handler at all: it was neither served nor finished.
  EXPECT_EQ(handler.finished_ + handler.serving_, 0);
  paired = true;  // the address pairs: asked again at its next connection
  // The same address as the refused strangers is now greeted, so is_paired is asked for each new
  // connection rather than remembered.
  Client device(2, acceptor.Port());
  EXPECT_EQ(device.Look(), Seen::kGreeted);
}

// idle_timeout_ms of 300 lets the handler's Recv time out during the second Look, which waits up
// to 5000 ms. The count then drops to 0 once the handler returns.
TEST_P(TcpAcceptorTest, SilentConnectionIsClosedAfterTheReadTimeOut) {
  HoldingHandler handler;
  AcceptorPolicy policy = SmallPolicy(GetParam());
  policy.idle_timeout_ms = 300;
  TcpAcceptor acceptor(policy, handler);
  ASSERT_TRUE(acceptor.Start(Loopback(1), 0));
  Client silent(2, acceptor.Port());
  EXPECT_EQ(silent.Look(), Seen::kGreeted);
  EXPECT_EQ(silent.Look(5000), Seen::kClosed);
  EXPECT_TRUE(WaitUntil([&] { return acceptor.ConnectionCount() == 0; }));
}

// Five distinct addresses fill the total cap exactly. The pool serves 3 and holds 2 waiting, and
// waiting for a count of 5 makes sure all of them are admitted before Stop.
TEST_P(TcpAcceptorTest, StopEndsServedAndWaitingConnections) {
  HoldingHandler handler;
  TcpAcceptor acceptor(SmallPolicy(GetParam()), handler);
  ASSERT_TRUE(acceptor.Start(Loopback(1), 0));
  std::vector<std::unique_ptr<Client>> clients;
  for (int from = 2; from < 7; ++from)
    clients.push_back(std::make_unique<Client>(from, acceptor.Port()));
  ASSERT_TRUE(WaitUntil([&] { return acceptor.ConnectionCount() == 5; }));
  acceptor.Stop();
  // Both checks run right after Stop returns, so Stop has already waited for every handler to
  // leave and emptied the count.
  EXPECT_EQ(handler.serving_, 0);
  EXPECT_EQ(acceptor.ConnectionCount(), 0u);
  for (auto& client : clients) {
    Seen seen = client->Look(1000);
    // A served client first reads the greeting, so it needs a second Look to see the close. A
    // waiting client sees the close at once.
    if (seen == Seen::kGreeted) seen = client->Look(1000);
    EXPECT_EQ(seen, Seen::kClosed);
  }
  // It can start again.
  ASSERT_TRUE(acceptor.Start(Loopback(1), 0));
  Client again(2, acceptor.Port());
  EXPECT_EQ(again.Look(), Seen::kGreeted);
}

INSTANTIATE_TEST_SUITE_P(Threads, TcpAcceptorTest,
                         testing::Values(AcceptorPolicy::Threads::kPool,
                                         AcceptorPolicy::Threads::kThreadEach),
                         [](const auto& info) {
                           return info.param == AcceptorPolicy::Threads::kPool ? "Pool"
                                                                               : "ThreadEach";
                         });

// The squatter's bound and listening socket makes Start fail with Port() left at 0. Closing it and
// then seeing Port() become that port within 5000 ms shows that the acceptor keeps retrying the
// bind after Start returned false.
TEST(TcpAcceptorBindTest, TakenPortIsReportedAndBoundOnceItIsFree) {
  platform::Socket squatter = platform::Socket::Tcp();
  ASSERT_TRUE(squatter.Bind(Loopback(1), 0) && squatter.Listen(1));
  const uint16_t port = squatter.LocalAddress().port;
  HoldingHandler handler;
  TcpAcceptor acceptor(SmallPolicy(AcceptorPolicy::Threads::kPool), handler);
  EXPECT_FALSE(acceptor.Start(Loopback(1), port));
  EXPECT_EQ(acceptor.Port(), 0);
  squatter.Close();
  ASSERT_TRUE(WaitUntil([&] { return acceptor.Port() == port; }, 5000ms));
  Client device(2, port);
  EXPECT_EQ(device.Look(), Seen::kGreeted);
}

}  // namespace
