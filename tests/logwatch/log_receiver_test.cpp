/*
 * Tests LogReceiver end to end over loopback UDP. Each test takes a free port and starts the
 * receiver on it, giving it a RecordingSink. The receiver's thread calls into the sink, and the
 * test thread waits on the sink's condition variable for the expected state. Because the receiver
 * binds asynchronously, tests first call WaitUntilListening. They then judge only the lines after
 * the last marker, so early markers that arrive late do not count.
 */
#include "log_receiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace {

using namespace std::chrono_literals;
// Upper bound on every wait for a line, for a bind failure, or for the receiver to start
// listening.
constexpr auto kDeadline = 20s;

class RecordingSink : public LogLineSink {
 public:
  // Runs on the receiver's thread. Every change notifies all waiters, so each wait rechecks its
  // predicate.
  void OnLogLine(std::string line) override {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  void OnBindFailed() override {
    std::lock_guard<std::mutex> hold(lock_);
    bind_failed_ = true;
    changed_.notify_all();
  }

  // Waits until a received line equals text; true when it came.
  bool WaitForLine(const std::string& text) {
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate also covers a line that arrived before the wait began.
    return changed_.wait_for(hold, kDeadline, [&] { return IndexOfLocked(text) >= 0; });
  }
  bool WaitForAnyLine(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, timeout, [&] { return !lines_.empty(); });
  }
  bool WaitForBindFailure() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kDeadline, [&] { return bind_failed_; });
  }
  // The lines after the last one equal to marker.
  std::vector<std::string> LinesAfter(const std::string& marker) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> after;
    for (size_t i = 0; i < lines_.size(); ++i) {
      // WaitUntilListening may see several of its markers arrive. For example, {marker, a, marker,
      // b} yields {b}.
      if (lines_[i] == marker) after.clear();
      else after.push_back(lines_[i]);
    }
    return after;
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_.size();
  }

 private:
  // The caller must hold lock_.
  int IndexOfLocked(const std::string& text) {
    for (size_t i = 0; i < lines_.size(); ++i)
      if (lines_[i] == text) return static_cast<int>(i);
    return -1;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool bind_failed_ = false;
};

// A receiver on a loopback port of its own, and a sender aimed at it.
class LogReceiverTest : public testing::Test {
 protected:
  void SetUp() override {
    // A port the system just handed out is free; the receiver takes it over.
    platform::Socket probe = platform::Socket::Udp();
    // Port 0 lets the system pick a free port. The probe is closed so that the receiver can bind
    // that same port.
    ASSERT_TRUE(probe.Bind(0, 0));
    port_ = probe.LocalAddress().port;
    probe.Close();
    receiver_ = std::make_unique<LogReceiver>(port_);
    receiver_->Start(&sink_);
    sender_ = platform::Socket::Udp();
    ASSERT_TRUE(sender_.IsValid());
  }

  void Send(const std::string& bytes) {
    // The ASSERT only returns from Send. The calling test goes on after a short send.
    ASSERT_EQ(sender_.SendTo(bytes.data(), bytes.size(), platform::LoopbackIpv4(), port_),
              static_cast<int>(bytes.size()));
  }

  // The receiver binds on its own thread: repeat a marker until one arrives.
  void WaitUntilListening() {
    auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end) {
      // A datagram sent before the receiver binds has no taker, so a marker is resent every 50 ms
      // until one comes back.
      Send(kMarker);
      if (sink_.WaitForAnyLine(50ms)) return;
    }
    FAIL() << "the receiver never listened on port " << port_;
  }

  static constexpr const char* kMarker = "marker";
  uint16_t port_ = 0;
  RecordingSink sink_;
  std::unique_ptr<LogReceiver> receiver_;
  platform::Socket sender_;
};

TEST_F(LogReceiverTest, BurstArrivesWholeAndInOrder) {
  WaitUntilListening();
  std::vector<std::string> sent;
  for (int i = 0; i < 500; ++i) {
    sent.push_back("2026-12-9-18:5:3.45    burst line " + std::to_string(i));
    Send(sent.back());
  }
  ASSERT_TRUE(sink_.WaitForLine(sent.back()));
  EXPECT_EQ(sink_.LinesAfter(kMarker), sent);
}

TEST_F(LogReceiverTest, EmptyAndOversizedDatagramsAddNothing) {
  WaitUntilListening();
  Send("before");
  Send("");
  // One byte over kBufferSize is dropped whole, while exactly kBufferSize is kept. The empty
  // datagram adds nothing, but one starting with a NUL byte yields an empty line.
  Send(std::string(LogReceiver::kBufferSize + 1, 'x'));
  Send(std::string(LogReceiver::kBufferSize, 'y'));
  Send(std::string("\0zero first", 11));
  Send("after");
  ASSERT_TRUE(sink_.WaitForLine("after"));
  std::vector<std::string> expected = {"before", std::string(LogReceiver::kBufferSize, 'y'), "",
                                       "after"};
  EXPECT_EQ(sink_.LinesAfter(kMarker), expected);
}

TEST_F(LogReceiverTest, ListensOnTheLoopbackAddressOnly) {
  WaitUntilListening();
  uint32_t other_local = 0;
  ASSERT_TRUE(platform::TextToIpv4("127.0.0.2", &other_local));
  const std::string foreign = "from another address";
  ASSERT_EQ(sender_.SendTo(foreign.data(), foreign.size(), other_local, port_),
            static_cast<int>(foreign.size()));
  Send("after");
  ASSERT_TRUE(sink_.WaitForLine("after"));
  EXPECT_EQ(sink_.LinesAfter(kMarker), std::vector<std::string>{"after"});
}

TEST_F(LogReceiverTest, StopEndsAWaitingReceive) {
  WaitUntilListening();
  // The thread is blocked in its receive now; only the shutdown can wake it.
  EXPECT_TRUE(receiver_->Stop(10000));
}

TEST(LogReceiverBindTest, PortInUseReportsTheBindFailure) {
  platform::Socket holder = platform::Socket::Udp();
  // The holder keeps the port bound, so the receiver's bind must fail. Stop must still succeed,
  // and no line may reach the sink.
  ASSERT_TRUE(holder.Bind(0, 0));
  RecordingSink sink;
  LogReceiver receiver(holder.LocalAddress().port);
  receiver.Start(&sink);
  EXPECT_TRUE(sink.WaitForBindFailure());
  EXPECT_TRUE(receiver.Stop(10000));
  EXPECT_EQ(sink.Count(), 0u);
}

}  // namespace
