// The lanes to devices: a destination that does not answer costs only its
// own messages; each destination's messages keep their order and bytes; the
// bounds on a lane and on the number of lanes.
#include <gtest/gtest.h>

#include "common/command_sender.h"
#include "link_fakes.h"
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

}  // namespace
