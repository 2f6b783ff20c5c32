// The lanes to devices: a destination that does not answer costs only its
// own messages; each destination's messages keep their order and bytes; the
// bounds on a lane and on the number of lanes.
#include <gtest/gtest.h>

#include <poll.h>

#include "common/command_sender.h"
#include "link_fakes.h"
#include "platform/socket.h"
#include "receiver/link/device_send_queue.h"

namespace {

constexpr char kGone[] = "10.9.9.9";

// Records like RecordingSender; sends to kGone hang until released, as a
// connection to a device that has left the network waits for its time-out.
class HangingSender : public RecordingSender {
 public:
  int SendJsonCommand(const std::string& json, const std::string& address, uint16_t port,
                      int transport) override {
    if (address == kGone) {
      std::unique_lock lock(hang_lock_);
      ++hanging_;
      hang_wake_.notify_all();
      hang_wake_.wait(lock, [this] { return released_; });
      --hanging_;
    }
    return RecordingSender::SendJsonCommand(json, address, port, transport);
  }
  void Release() {
    std::lock_guard lock(hang_lock_);
    released_ = true;
    hang_wake_.notify_all();
  }
  bool WaitHanging() {
    std::unique_lock lock(hang_lock_);
    return hang_wake_.wait_for(lock, std::chrono::seconds(10), [this] { return hanging_ > 0; });
  }
  std::vector<std::string> TextsTo(const std::string& address) {
    std::vector<std::string> texts;
    for (const SentJson& sent : Json())
      if (sent.address == address) texts.push_back(sent.text);
    return texts;
  }

 private:
  std::mutex hang_lock_;
  std::condition_variable hang_wake_;
  int hanging_ = 0;
  bool released_ = false;
};

std::string Text(int n) { return "{\"n\":" + std::to_string(n) + "}"; }

TEST(DeviceSendQueueTest, DeviceThatDoesNotAnswerCostsOnlyItsOwnMessages) {
  HangingSender direct;
  DeviceSendQueue queue(direct);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(queue.SendJsonCommand(Text(0), kGone, 7991, kTransportTcp), 0);
  ASSERT_TRUE(direct.WaitHanging());
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(queue.SendJsonCommand(Text(i), kGone, 7991, kTransportTcp), 0);
    EXPECT_EQ(queue.SendJsonCommand(Text(i), "10.0.0.2", 7991, kTransportTcp), 0);
  }
  // The caller never waited, and the other device got all five in order.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_TRUE(WaitUntil([&] { return direct.TextsTo("10.0.0.2").size() == 5; }));
  EXPECT_EQ(direct.TextsTo("10.0.0.2"),
            (std::vector<std::string>{Text(1), Text(2), Text(3), Text(4), Text(5)}));
  EXPECT_TRUE(direct.TextsTo(kGone).empty());
  direct.Release();
  ASSERT_TRUE(queue.WaitIdle(10000));
  EXPECT_EQ(direct.TextsTo(kGone), (std::vector<std::string>{Text(0), Text(1), Text(2), Text(3),
                                                             Text(4), Text(5)}));
}

TEST(DeviceSendQueueTest, FullLaneDropsItsOldestWaitingMessage) {
  HangingSender direct;
  DeviceSendQueue queue(direct);
  queue.SendJsonCommand(Text(0), kGone, 7991, kTransportTcp);
  ASSERT_TRUE(direct.WaitHanging());  // 0 is being sent; the lane holds the rest
  const int extra = 5;
  for (int i = 1; i <= static_cast<int>(DeviceSendQueue::kLaneCapacity) + extra; ++i)
    EXPECT_EQ(queue.SendJsonCommand(Text(i), kGone, 7991, kTransportTcp), 0);
  direct.Release();
  ASSERT_TRUE(queue.WaitIdle(10000));
  std::vector<std::string> expected{Text(0)};
  for (int i = 1 + extra; i <= static_cast<int>(DeviceSendQueue::kLaneCapacity) + extra; ++i)
    expected.push_back(Text(i));
  EXPECT_EQ(direct.TextsTo(kGone), expected);
}

TEST(DeviceSendQueueTest, DestinationsBeyondTheLaneLimitAreDropped) {
  HangingSender direct;
  DeviceSendQueue queue(direct, 60000);
  for (size_t i = 0; i < DeviceSendQueue::kMaxLanes; ++i)
    EXPECT_EQ(queue.SendJsonCommand(Text(1), "10.1.0." + std::to_string(i + 1), 7991,
                                    kTransportTcp),
              0);
  EXPECT_EQ(queue.SendJsonCommand(Text(1), "10.1.1.1", 7991, kTransportTcp), -1);
  EXPECT_EQ(queue.LaneCount(), DeviceSendQueue::kMaxLanes);
}

TEST(DeviceSendQueueTest, DatagramsAndEmptyDestinationsDoNotUseALane) {
  HangingSender direct;
  DeviceSendQueue queue(direct);
  EXPECT_EQ(queue.SendJsonCommand(Text(1), "", 7991, kTransportTcp), 1);
  EXPECT_EQ(queue.SendJsonCommand(Text(2), "10.0.0.3", 7990, kTransportUdp), 0);
  const uint8_t keep_alive = 0;
  queue.SendBytes(&keep_alive, 1, "10.0.0.3", 7990);
  EXPECT_EQ(direct.Json().size(), 1u);  // sent before the call returned
  EXPECT_EQ(direct.Bytes().size(), 1u);
  EXPECT_EQ(queue.LaneCount(), 0u);
}

TEST(DeviceSendQueueTest, IdleLaneEndsItsThread) {
  HangingSender direct;
  DeviceSendQueue queue(direct, 50);
  queue.SendJsonCommand(Text(1), "10.0.0.4", 7991, kTransportTcp);
  ASSERT_TRUE(queue.WaitIdle(10000));
  EXPECT_TRUE(WaitUntil([&] { return queue.LaneCount() == 0; }));
  // A later message starts a new lane.
  EXPECT_EQ(queue.SendJsonCommand(Text(2), "10.0.0.4", 7991, kTransportTcp), 0);
  ASSERT_TRUE(queue.WaitIdle(10000));
  EXPECT_EQ(direct.TextsTo("10.0.0.4"), (std::vector<std::string>{Text(1), Text(2)}));
}

// A device on this host, at one of the loopback addresses, each its own lane.
class LoopbackDevice {
 public:
  // backlog 0 and filled: the kernel drops further handshakes, as a device
  // behind a firewall that drops every connection attempt does.
  LoopbackDevice(const char* address, bool silent) : address_(address) {
    uint32_t ip = 0;
    platform::TextToIpv4(address_, &ip);
    listener_.Bind(ip, 0);
    listener_.Listen(silent ? 0 : 8);
    port_ = listener_.LocalAddress().port;
    if (!silent) return;
    for (int i = 0; i < 4; ++i) {
      fillers_.push_back(platform::Socket::Tcp());
      fillers_.back().Connect(ip, port_, 300);
    }
  }
  const std::string& Address() const { return address_; }
  uint16_t Port() const { return port_; }
  // True when a connection waits to be accepted, without waiting for one.
  bool HasConnectionNow() {
    pollfd pfd{listener_.Fd(), POLLIN, 0};
    return poll(&pfd, 1, 0) == 1;
  }
  // The bytes of the next connection that carries any, until it closes
  // (closed fillers carry none).
  std::string Receive() {
    for (;;) {
      platform::Socket peer = listener_.Accept();
      if (!peer.IsValid()) return "";
      peer.SetReceiveTimeout(10000);
      std::string bytes;
      char buffer[4096];
      for (int got; (got = peer.Recv(buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
      if (!bytes.empty()) return bytes;
    }
  }
  // Closes the fillers: once Receive has taken the queued one, the dropped
  // handshakes are answered on their client's next retry.
  void Wake() { fillers_.clear(); }

 private:
  std::string address_;
  platform::Socket listener_ = platform::Socket::Tcp();
  uint16_t port_ = 0;
  std::vector<platform::Socket> fillers_;
};

std::string Frame(const std::string& text) {
  const size_t total = text.size() + 3;
  return std::string{static_cast<char>(total >> 8), static_cast<char>(total & 0xFF), '\x01'} + text;
}

// The packet thread's usual case: a device that answers the handshake at once
// has its message when the call returns, without a lane thread. The kernel may
// defer a handshake to its own thread on a loaded machine, so one of several
// tries must show it.
TEST(DeviceSendQueueTest, DeviceThatAnswersAtOnceIsSentOnTheCallersThread) {
  LoopbackDevice device("127.0.0.1", false);
  DeviceSendQueue queue(DirectDeviceSender::Instance(), 20);
  bool at_once = false;
  for (int i = 0; i < 20 && !at_once; ++i) {
    ASSERT_TRUE(WaitUntil([&] { return queue.LaneCount() == 0; }));
    EXPECT_EQ(queue.SendJsonCommand(Text(i), device.Address(), device.Port(), kTransportTcp), 0);
    at_once = device.HasConnectionNow() && queue.LaneCount() == 0;
    EXPECT_EQ(device.Receive(), Frame(Text(i)));
  }
  EXPECT_TRUE(at_once);
}

// A device whose handshake is not answered: the caller returns at once, the
// lane waits for it, the device's later messages queue behind it in order,
// and another device is sent to meanwhile.
TEST(DeviceSendQueueTest, HandshakeNotAnsweredIsLeftToTheLaneInOrder) {
  LoopbackDevice silent("127.0.0.1", true);
  LoopbackDevice live("127.0.0.2", false);
  DeviceSendQueue queue(DirectDeviceSender::Instance());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(queue.SendJsonCommand(Text(1), silent.Address(), silent.Port(), kTransportTcp), 0);
  EXPECT_EQ(queue.SendJsonCommand(Text(2), silent.Address(), silent.Port(), kTransportTcp), 0);
  EXPECT_EQ(queue.SendJsonCommand(Text(3), live.Address(), live.Port(), kTransportTcp), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(live.Receive(), Frame(Text(3)));
  EXPECT_FALSE(queue.WaitIdle(200)) << "the silent device's messages are still waiting";
  silent.Wake();
  EXPECT_EQ(silent.Receive(), Frame(Text(1)));
  EXPECT_EQ(silent.Receive(), Frame(Text(2)));
  EXPECT_TRUE(queue.WaitIdle(10000));
}

}  // namespace
