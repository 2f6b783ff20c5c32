#include "receiver/link/client_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <thread>

#include "link_fakes.h"
#include "notification_recorder.h"
#include "receiver/core/main_thread_dispatcher.h"

namespace {

class ClientListTest : public testing::Test {
 protected:
  // The watchdog has finished pass n and waits for the clock.
  bool AfterPass(int n) {
    return WaitUntil([&] { return clock_.WaitsBegun() == n; });
  }
  size_t KeepAlivesTo(const std::string& address) {
    size_t count = 0;
    for (const auto& sent : sender_.Bytes())
      if (sent.address == address && sent.port == 7990 && sent.payload == std::vector<uint8_t>{0})
        ++count;
    return count;
  }

  NotificationRecorder notifications_;
  ManualClock clock_;
  RecordingSender sender_;
  ClientList clients_{clock_, sender_, 7990};
};

TEST_F(ClientListTest, KeepAliveAtOnceAndEveryThreeSeconds) {
  clients_.Add("phone", "10.0.0.5");
  ASSERT_TRUE(AfterPass(1));
  EXPECT_EQ(KeepAlivesTo("10.0.0.5"), 1u);
  clients_.Add("tablet", "10.0.0.6");
  for (int pass = 2; pass <= 4; ++pass) {
    clock_.Advance(3000);
    ASSERT_TRUE(AfterPass(pass));
  }
  EXPECT_EQ(KeepAlivesTo("10.0.0.5"), 4u);
  EXPECT_EQ(KeepAlivesTo("10.0.0.6"), 3u);
}

TEST_F(ClientListTest, SilentDeviceIsRemovedAfterFiftySeconds) {
  clients_.Add("phone", "10.0.0.5");
  ASSERT_TRUE(AfterPass(1));
  int pass = 1;
  // Passes at 3, 6 ... 48 s keep it; the pass at 51 s is past the limit.
  while (clock_.NowSeconds() - clients_.Snapshot()[0].last_heard < 48) {
    clock_.Advance(3000);
    ASSERT_TRUE(AfterPass(++pass));
  }
  EXPECT_TRUE(clients_.Contains("10.0.0.5"));
  clock_.Advance(3000);
  ASSERT_TRUE(WaitUntil([&] { return !clients_.WatchdogRunning(); }));
  EXPECT_FALSE(clients_.Contains("10.0.0.5"));
  // Posted by the watchdog after it let go of the list.
  ASSERT_TRUE(WaitUntil([&] { return notifications_.Entries().size() == 4; }));
  EXPECT_EQ(notifications_.Entries(),
            (std::vector<std::string>{"kClientConnectedNotification phone(10.0.0.5)",
                                      "kFirstClientConnectedNotification",
                                      "kClientDisconnectedNotification phone(10.0.0.5)",
                                      "kAllClientsDisconnectedNotification"}));
}

TEST_F(ClientListTest, TouchKeepsADeviceAndOnlyTheSilentOneGoes) {
  clients_.Add("phone", "10.0.0.5");
  clients_.Add("tablet", "10.0.0.6");
  ASSERT_TRUE(AfterPass(1));
  for (int pass = 2; pass <= 18; ++pass) {  // 51 s
    clock_.Advance(3000);
    clients_.Touch("10.0.0.6");
    ASSERT_TRUE(AfterPass(pass));
  }
  EXPECT_FALSE(clients_.Contains("10.0.0.5"));
  EXPECT_TRUE(clients_.Contains("10.0.0.6"));
  EXPECT_TRUE(clients_.WatchdogRunning());
}

TEST_F(ClientListTest, RemovingTheLastDeviceEndsTheWatchdogAtOnce) {
  clients_.Add("phone", "10.0.0.5");
  ASSERT_TRUE(AfterPass(1));
  clients_.SetMirrorOwner("10.0.0.5");
  clients_.SetOwnerId("uid-1");
  clients_.Remove("10.0.0.5");
  // The pause ends without the clock moving.
  EXPECT_TRUE(WaitUntil([&] { return clock_.WaitsEnded() == 1; }));
  EXPECT_FALSE(clients_.WatchdogRunning());
  EXPECT_EQ(clients_.MirrorOwner(), "");
  EXPECT_EQ(clients_.OwnerId(), "");
  EXPECT_EQ(notifications_.Entries().back(), "kAllClientsDisconnectedNotification");

  // A new first device starts a new watchdog.
  clients_.Add("phone", "10.0.0.7");
  EXPECT_TRUE(AfterPass(2));
  EXPECT_EQ(KeepAlivesTo("10.0.0.7"), 1u);
}

TEST_F(ClientListTest, RemoveFirstTakesTheOldestAndEveryRecordOfItsAddress) {
  EXPECT_EQ(clients_.RemoveFirst(), "");
  clients_.Add("a", "10.0.0.5");
  clients_.Add("b", "10.0.0.6");
  clients_.Add("a again", "10.0.0.5");
  EXPECT_EQ(clients_.RemoveFirst(), "10.0.0.5");
  ASSERT_EQ(clients_.Count(), 1u);
  EXPECT_EQ(clients_.Snapshot()[0].name, "b");
}

TEST_F(ClientListTest, OwnerSwitchSavesAndRestoresTheOwner) {
  clients_.SetOwnerId("uid-1");
  clients_.SetOwnerExclusive(false);
  EXPECT_EQ(clients_.OwnerId(), "");
  EXPECT_EQ(clients_.SavedOwnerId(), "uid-1");
  clients_.SetOwnerExclusive(true);
  EXPECT_EQ(clients_.OwnerId(), "uid-1");

  clients_.SetOwnerExclusive(false);
  clients_.SetOwnerId("uid-2");  // another device paired meanwhile
  clients_.SetOwnerExclusive(true);
  EXPECT_EQ(clients_.OwnerId(), "uid-2");
}

}  // namespace

namespace {

// An observer as the main window has one: the device link's thread waits
// until the main thread has handled the change, and the main thread's handler
// asks the list about its devices.
class MainThreadAsker : public SWINotificationObserver {
 public:
  MainThreadAsker(MainThreadDispatcher& dispatcher, ClientList& clients)
      : dispatcher_(dispatcher), clients_(clients) {
    NotificationCenter::Instance().Subscribe(kClientConnectedNotification, this);
    NotificationCenter::Instance().Subscribe(kClientDisconnectedNotification, this);
  }
  ~MainThreadAsker() override { NotificationCenter::Instance().UnsubscribeAll(this); }

  void OnNotification(const std::string& name, const void*) override {
    const bool connected = name == kClientConnectedNotification;
    dispatcher_.Send([this, connected] {
      const size_t count = clients_.Count();
      const bool present = clients_.Contains("10.0.0.5") && !clients_.Snapshot().empty();
      if (connected)
        ++connects_;
      else
        ++disconnects_;
      // The list answers with its state at the time it is asked, which may
      // already be one change further on.
      if (count > 1 || present != (count == 1)) ++inconsistent_;
    });
  }

  int connects_ = 0, disconnects_ = 0, inconsistent_ = 0;  // main thread only

 private:
  MainThreadDispatcher& dispatcher_;
  ClientList& clients_;
};

}  // namespace

TEST_F(ClientListTest, MainThreadHandlerAsksTheListWhileADeviceComesAndGoes200Times) {
  MainThreadDispatcher dispatcher;
  dispatcher.BindToCurrentThread();
  MainThreadAsker asker(dispatcher, clients_);
  std::mutex lock;
  std::condition_variable done_changed;
  bool done = false;
  // A deadlock never returns: the guard reports it and ends the test program.
  std::thread guard([&] {
    std::unique_lock hold(lock);
    if (!done_changed.wait_for(hold, std::chrono::seconds(60), [&] { return done; })) {
      std::fprintf(stderr, "deadlock: the cycles did not end within 60 s\n");
      std::fflush(stderr);
      std::_Exit(3);
    }
  });
  std::thread device([&] {
    for (int i = 0; i < 200; ++i) {
      clients_.Add("phone", "10.0.0.5");
      clients_.Remove("10.0.0.5");
    }
    dispatcher.Post([&] { dispatcher.Quit(0); });
  });
  EXPECT_EQ(dispatcher.Run(), 0);
  device.join();
  {
    std::lock_guard hold(lock);
    done = true;
  }
  done_changed.notify_all();
  guard.join();
  EXPECT_EQ(asker.connects_, 200);
  EXPECT_EQ(asker.disconnects_, 200);
  EXPECT_EQ(asker.inconsistent_, 0);
  EXPECT_EQ(clients_.Count(), 0u);
}
