/*
 * Drives a SlideEventMonitor through a FakeSlideApp that it owns, and checks which show events
 * reach a recording callback and in what order. MonitorRig hands the fake to the monitor but keeps
 * a raw pointer to it, so each test can start or end the show and change slides. Events arrive
 * from the monitor's side while the test reads them, so the callback records under a mutex and the
 * tests wait with WaitUntil before comparing. The cases are a normal begin, change and end; a show
 * already running at Start; a replaced or stopped callback; a change only the poll sees; and a
 * missing installation.
 */
#include "slidebridge/slide_event_monitor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fake_slide_app.h"
#include "receiver/link/link_fakes.h"

namespace {

// Keeps each call as a short word under a lock, so the test can read Calls while the monitor is
// still adding to them.
class RecordingCallback : public PPTCallBackfunc {
 public:
  void OnSlideShowBegin() override { Add("begin"); }
  void OnSlideShowNextSlide() override { Add("next"); }
  void OnSlideShowEnd() override { Add("end"); }
  std::vector<std::string> Calls() {
    std::lock_guard hold(lock_);
    return calls_;
  }

 private:
  void Add(const char* call) {
    std::lock_guard hold(lock_);
    calls_.push_back(call);
  }
  std::mutex lock_;
  std::vector<std::string> calls_;
};

struct MonitorRig {
  MonitorRig() {
    // The raw pointer is taken before ownership moves into the monitor, and it stays usable only
    // while the monitor keeps the fake.
    auto owned = std::make_unique<FakeSlideApp>();
    app = owned.get();
    monitor = std::make_unique<SlideEventMonitor>(std::move(owned), [](std::string_view) {});
  }
  FakeSlideApp* app;
  std::unique_ptr<SlideEventMonitor> monitor;
};

using Calls = std::vector<std::string>;

TEST(SlideEventMonitorTest, BeginChangesAndEndReachTheCallbackInOrder) {
  MonitorRig rig;
  RecordingCallback callback;
  ASSERT_EQ(rig.monitor->Start(&callback), 1);
  EXPECT_EQ(rig.monitor->GetSlideIsFullScreen(), 0);
  EXPECT_EQ(rig.monitor->GetCurrentSlidePage(), 1) << "no show runs";

  rig.app->SetRunning(true);
  // The begin, then its first slide shown.
  ASSERT_TRUE(WaitUntil([&] { return callback.Calls().size() == 2; }));
  EXPECT_EQ(callback.Calls(), (Calls{"begin", "next"}));
  EXPECT_TRUE(rig.app->Watching());
  rig.app->ChangeSlideAtPc(1);
  rig.app->ChangeSlideAtPc(2);
  EXPECT_EQ(rig.monitor->GetCurrentSlidePage(), 3);
  EXPECT_EQ(rig.monitor->GetSlideIsFullScreen(), 1);
  rig.app->SetRunning(false);
  ASSERT_TRUE(WaitUntil([&] { return callback.Calls().size() == 5; }))
      << testing::PrintToString(callback.Calls());
  EXPECT_EQ(callback.Calls(), (Calls{"begin", "next", "next", "next", "end"}));
  EXPECT_FALSE(rig.app->Watching());
}

TEST(SlideEventMonitorTest, AShowRunningAtTheStartIsWatchedButNotReportedAsBegun) {
  MonitorRig rig;
  rig.app->SetRunning(true);
  RecordingCallback callback;
  ASSERT_EQ(rig.monitor->Start(&callback), 1);
  ASSERT_TRUE(WaitUntil([&] { return rig.app->Watching(); }));
  rig.app->ChangeSlideAtPc(3);
  EXPECT_EQ(callback.Calls(), (Calls{"next"}));
}

TEST(SlideEventMonitorTest, AfterStopOrARestartOnlyTheNewCallbackHears) {
  MonitorRig rig;
  RecordingCallback first, second;
  // Start refuses a null callback with 0. The second Start replaces the first callback, so first
  // must stay empty.
  EXPECT_EQ(rig.monitor->Start(nullptr), 0);
  ASSERT_EQ(rig.monitor->Start(&first), 1);
  ASSERT_EQ(rig.monitor->Start(&second), 1);
  rig.app->SetRunning(true);
  ASSERT_TRUE(WaitUntil([&] { return second.Calls().size() == 2; }));
  rig.monitor->Stop();
  rig.app->ChangeSlideAtPc(2);
  rig.app->SetRunning(false);
  EXPECT_TRUE(first.Calls().empty());
  EXPECT_EQ(second.Calls(), (Calls{"begin", "next"}));
  EXPECT_FALSE(rig.app->Watching());
}

TEST(SlideEventMonitorTest, AChangeTheListenerMissedIsReportedByThePollOnce) {
  MonitorRig rig;
  rig.app->SetRunning(true);
  RecordingCallback callback;
  ASSERT_EQ(rig.monitor->Start(&callback), 1);
  rig.app->ChangeSlideSilently(2);
  ASSERT_TRUE(WaitUntil([&] { return callback.Calls() == Calls{"next"}; }));
  rig.app->ChangeSlideAtPc(3);  // heard: the poll adds nothing
  // Gives the monitor's poll time to run again, so that a change it already reported would show up
  // as a third "next" if it were reported twice.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(callback.Calls(), (Calls{"next", "next"}));
}

TEST(SlideEventMonitorTest, WithoutTheOfficeTheMonitorDoesNotStart) {
  MonitorRig rig;
  rig.app->installed = false;
  RecordingCallback callback;
  EXPECT_EQ(rig.monitor->Start(&callback), 3);
}

}  // namespace
