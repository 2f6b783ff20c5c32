// Slide shows from the phone on the real office suite: Velaport runs in the
// lab's receiver namespace on the test's desktop, an emulated device pairs
// from a namespace of its own, and the office (started by the test, with a
// deck it made through UNO) shows the slides. The show is checked on the
// screen's pixels and through the test's own UNO connection. One office
// serves every case, in order. Needs a desktop (scripts/with-desktop.sh) and root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "annotation_pen.h"
#include "common/device_json.h"
#include "common/slide_bridge_api.h"
#include "desktop_screen.h"
#include "jpeg_image.h"
#include "log_collector.h"
#include "platform/system.h"
#include "receiver_lab.h"
#include "slide_remote.h"
#include "support/temp_dir.h"
#include "test_office.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kAnswerMs = 15000;
constexpr uint32_t kStartMs = 20000;
// Above the bridge's own bound on starting a show (15 s) and its queries.
constexpr uint32_t kFirstShowMs = 40000;

// A key pressed on the show's window as the presenter at the PC does, until
// the show reacts: a show that has just come up may miss the first press.
bool PressOnShowUntil(const std::string& key, const std::function<bool()>& shown) {
  const std::string command =
      "xdotool search --sync --onlyvisible --name '^Presenting' "
      "windowfocus --sync %1 key --clearmodifiers " +
      key + " >/dev/null";
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (std::system(command.c_str()) != 0) return false;
    if (WaitUntil(shown, 1500ms)) return true;
  }
  return false;
}

std::string PipeName() { return "vp_slides_e2e_" + std::to_string(getpid()); }

// Everything the cases share, in the order they need it.
struct Stage {
  Stage() : office(PipeName()) { setenv("VELAPORT_OFFICE_PIPE", PipeName().c_str(), 1); }
  TestOffice office;
  TempDir folder;
  DesktopScreen screen;
  ReceiverLab lab{1};
  LogCollector log;
  NamespaceProcess receiver;
  std::unique_ptr<DeviceEmulator> phone;
  std::unique_ptr<SlideRemote> remote;

  Patch Middle() { return screen.PatchAt(960, 540); }
};

Stage* stage = nullptr;

class SlidesE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    stage = new Stage();
    ASSERT_TRUE(stage->lab.IsReady());
    ASSERT_TRUE(stage->screen.IsOpen());
    ASSERT_TRUE(stage->log.Start(stage->lab.ReceiverNs()));
    ASSERT_TRUE(
        stage->lab.StartReceiverOnDesktop(stage->receiver, stage->folder.File("receiver.log")));
    // One device: a pairing replaces the device paired before it.
    stage->phone = stage->lab.StartDevice(1);
    ASSERT_NE(stage->phone, nullptr);
    ASSERT_TRUE(WaitUntilDiscovered(*stage->phone, ReceiverLab::ReceiverAddress(1), kStartMs));
    ASSERT_EQ(stage->phone->PairAndWait("", kAnswerMs), "1");
    stage->remote = std::make_unique<SlideRemote>(*stage->phone);
  }
  static void TearDownTestSuite() {
    if (stage && ::testing::UnitTest::GetInstance()->failed_test_count() > 0) {
      fprintf(stderr, "receiver output:\n%s\n",
              ReadBytes(stage->folder.File("receiver.log")).c_str());
      for (const std::string& line : stage->log.Lines()) fprintf(stderr, "log: %s\n", line.c_str());
    }
    delete stage;
    stage = nullptr;
  }
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(stage->remote, nullptr);
  }

  SlideRemote& Remote() { return *stage->remote; }
  // The status reply to a command just sent.
  Json::Value Reply(int seq, uint32_t timeout_ms = kAnswerMs) {
    EXPECT_GT(seq, 0);
    std::optional<Json::Value> reply = Remote().WaitReply(20, seq, timeout_ms);
    EXPECT_TRUE(reply.has_value()) << "no reply to seq " << seq;
    return reply.value_or(Json::Value());
  }
};

TEST_F(SlidesE2E, WithoutAnOfficeTheStartAnswersAtOnceThatNothingIsOpen) {
  auto began = Clock::now();
  Json::Value reply = Reply(Remote().Start(), 5000);
  EXPECT_LT(Clock::now() - began, 2s);
  EXPECT_EQ(JsonInt(reply, "status"), 0);
  EXPECT_EQ(JsonInt(reply, "errorCode"), kNoActivePresentation);
  EXPECT_EQ(JsonString(reply, "fuid"), "");
  EXPECT_EQ(JsonInt(reply, "totalPage"), 0);
}

TEST_F(SlidesE2E, AnOfficeWithoutAPresentationAnswersTheSame) {
  ASSERT_TRUE(stage->office.Start());
  auto began = Clock::now();
  Json::Value reply = Reply(Remote().Start(), 5000);
  EXPECT_LT(Clock::now() - began, 2s);
  EXPECT_EQ(JsonInt(reply, "status"), 0);
  EXPECT_EQ(JsonInt(reply, "errorCode"), kNoActivePresentation);
}

TEST_F(SlidesE2E, TheDeviceStartsStepsJumpsBlacksAndStopsTheShow) {
  ASSERT_TRUE(stage->office.MakeDeck(stage->folder.File("lecture.odp")));
  const size_t from = stage->phone->MessageCount();
  Json::Value started = Reply(Remote().Start(), kFirstShowMs);
  EXPECT_EQ(JsonInt(started, "status"), 1) << started.toStyledString();
  EXPECT_EQ(JsonInt(started, "totalPage"), 5);
  EXPECT_EQ(JsonInt(started, "currentPage"), 1);
  EXPECT_EQ(JsonString(started, "name"), "lecture.odp");
  EXPECT_EQ(JsonString(started, "fuid").size(), 32u);
  std::optional<ReceivedMessage> size = stage->phone->WaitForCommand(4, 22, kAnswerMs, from);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(JsonInt(size->json, "width"), 1920);
  EXPECT_EQ(JsonInt(size->json, "height"), 1080);
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() == Patch::Red; }))
      << PatchName(stage->Middle());
  EXPECT_EQ(stage->screen.PatchAt(20, 20), Patch::Red) << "the show covers the screen";
  EXPECT_EQ(stage->screen.PatchAt(1900, 1060), Patch::Red);

  Json::Value next = Reply(Remote().Next());
  EXPECT_EQ(JsonInt(next, "currentPage"), 2);
  EXPECT_EQ(JsonInt(next, "playAction"), 2);
  EXPECT_EQ(stage->office.ShowIndex(), 1);
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() == Patch::Green; }));
  EXPECT_EQ(JsonInt(Reply(Remote().Previous()), "currentPage"), 1);
  EXPECT_EQ(stage->office.ShowIndex(), 0);
  Json::Value jumped = Reply(Remote().GoTo(4));
  EXPECT_EQ(JsonInt(jumped, "currentPage"), 4);
  EXPECT_EQ(JsonInt(jumped, "playAction"), 1);
  EXPECT_EQ(JsonInt(jumped, "errorCode"), 4);
  EXPECT_EQ(stage->office.ShowIndex(), 3);
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() == Patch::White; }));

  Json::Value black = Reply(Remote().Black(true));
  EXPECT_EQ(JsonInt(black, "status"), 2);
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() == Patch::Black; }));
  EXPECT_TRUE(stage->office.IsShowPaused());
  Json::Value again = Reply(Remote().Black(false));
  EXPECT_EQ(JsonInt(again, "status"), 1);
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() == Patch::White; }));

  Json::Value stopped = Reply(Remote().Stop());
  EXPECT_EQ(JsonInt(stopped, "status"), 0);
  EXPECT_EQ(JsonInt(stopped, "errorCode"), 0);
  EXPECT_TRUE(WaitUntil([] { return stage->office.ShowIndex() == -1; }));
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() != Patch::White; })) << "the show is gone";
}

TEST_F(SlidesE2E, ChangesAtThePcReachEveryPairedDeviceAtMostOnceASecond) {
  ASSERT_EQ(JsonInt(Reply(Remote().Start()), "status"), 1);
  ASSERT_TRUE(WaitUntil([] { return stage->Middle() == Patch::Red; }));
  const size_t from = stage->phone->MessageCount();
  ASSERT_TRUE(PressOnShowUntil("Right", [] { return stage->office.ShowIndex() == 1; }));
  const auto changed = Clock::now();
  auto report = Remote().WaitEvent(5, 5000, from);
  ASSERT_TRUE(report.has_value());
  EXPECT_LT(Clock::now() - changed, 1500ms);
  EXPECT_EQ(JsonInt(*report, "currentPage"), 2);
  EXPECT_EQ(JsonInt(*report, "errorCode"), 2);
  EXPECT_EQ(JsonInt(*report, "playAction"), 1);

  // Three quick changes: one report now or at the end of the pause, of the latest page.
  std::this_thread::sleep_for(1100ms);
  const size_t quick_from = stage->phone->MessageCount();
  // One press at a time: a show busy with the previous change may drop a
  // press sent at once, and the case is about the reports, not the keys.
  // A press taken late may come on top of the next one: past the slide counts.
  for (int index = 2; index <= 4; ++index)
    ASSERT_TRUE(PressOnShowUntil("Right", [index] { return stage->office.ShowIndex() >= index; }));
  std::this_thread::sleep_for(2500ms);
  std::vector<Clock::time_point> times;
  int last_page = 0;
  std::vector<ReceivedMessage> messages = stage->phone->Messages();
  for (size_t i = quick_from; i < messages.size(); ++i) {
    if (JsonInt(messages[i].json, "act") == 4 && JsonInt(messages[i].json, "status") == 5) {
      times.push_back(messages[i].at);
      last_page = JsonInt(messages[i].json, "currentPage");
    }
  }
  ASSERT_FALSE(times.empty());
  EXPECT_LE(times.size(), 3u);
  for (size_t i = 1; i < times.size(); ++i)
    EXPECT_GE(times[i] - times[i - 1], 900ms) << "at most one report a second";
  EXPECT_EQ(last_page, 5) << "the latest page";

  // The show ends and begins again at the PC.
  const size_t end_from = stage->phone->MessageCount();
  ASSERT_TRUE(stage->office.EndShowAtPc());
  auto ended = Remote().WaitEvent(7, 5000, end_from);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(JsonInt(*ended, "currentPage"), 1);
  ASSERT_TRUE(stage->office.StartShowAtPc());
  auto began = Remote().WaitEvent(6, 5000, end_from);
  ASSERT_TRUE(began.has_value());
  EXPECT_EQ(JsonInt(*began, "totalPage"), 5);
  EXPECT_EQ(JsonInt(*began, "currentPage"), 1);
  ASSERT_TRUE(stage->office.EndShowAtPc());
  size_t begin_index = 0;
  ASSERT_TRUE(Remote().WaitEvent(6, 100, end_from, &begin_index).has_value());
  EXPECT_TRUE(Remote().WaitEvent(7, 5000, begin_index + 1).has_value());
}

TEST_F(SlidesE2E, AThumbnailOfSlideThreeComesThroughTheFilePort) {
  // No show runs, whatever the case before left behind.
  if (stage->office.ShowIndex() != -1) {
    ASSERT_TRUE(stage->office.EndShowAtPc());
  }
  ASSERT_TRUE(WaitUntil([] { return stage->office.ShowIndex() == -1; }));
  const int seq = Remote().Thumbnails();
  std::optional<Json::Value> facts = Remote().WaitReply(21, seq, kAnswerMs);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(JsonInt(*facts, "width"), 746);
  EXPECT_EQ(JsonInt(*facts, "height"), 420);
  EXPECT_EQ(JsonInt(*facts, "totalPage"), 0) << "the count comes from the running show";
  const std::string identity = JsonString(*facts, "fuid");
  ASSERT_EQ(identity.size(), 32u);
  const std::string path = stage->folder.File("slide3.jpg");
  ASSERT_GT(Remote().DownloadThumbnail(identity, 3, 746, 420, path), 0);
  JpegFacts jpeg;
  ASSERT_TRUE(ReadJpeg(path, &jpeg));
  EXPECT_EQ(jpeg.width, 746);
  EXPECT_EQ(jpeg.height, 420);
  EXPECT_EQ(ClassifyPixel(jpeg.centre), Patch::Blue);
  std::error_code ignored;
  std::filesystem::remove_all(platform::TempFolder() + "Velaport/" + identity, ignored);
}

// Drawing over the running show (annotation option 2): pen points of class
// 0xE0 span the slide; without a show the start is refused.
TEST_F(SlidesE2E, TheDeviceDrawsOverTheRunningShowsSlide) {
  AnnotationPen pen(*stage->phone);
  size_t from = stage->phone->MessageCount();
  ASSERT_EQ(pen.Start(2), 0);
  EXPECT_EQ(pen.WaitState(kAnswerMs, from), "off") << "no show runs";

  ASSERT_EQ(JsonInt(Reply(Remote().Start()), "status"), 1);
  ASSERT_TRUE(WaitUntil([] { return stage->Middle() == Patch::Red; }));
  from = stage->phone->MessageCount();
  ASSERT_EQ(pen.Start(2), 0);
  ASSERT_EQ(pen.WaitState(kAnswerMs, from), "on");
  from = stage->phone->MessageCount();
  ASSERT_EQ(pen.SetColour(0, 0, 255), 0);
  ASSERT_TRUE(pen.WaitAnswer(21, kAnswerMs, from));  // commands by TCP, points by UDP
  // Across the slide's middle, from its left edge to its right edge.
  ASSERT_TRUE(pen.Stroke(AnnotationPen::Line({0, 32768}, {65535, 32768}, 32), kClassSlidePen));
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() == Patch::Blue; }))
      << PatchName(stage->Middle());
  EXPECT_EQ(stage->screen.PatchAt(10, 540), Patch::Blue) << "the slide's left edge";
  EXPECT_EQ(stage->screen.PatchAt(960, 500), Patch::Red) << "above the stroke";

  from = stage->phone->MessageCount();
  ASSERT_EQ(pen.Stop(), 0);
  EXPECT_EQ(pen.WaitState(kAnswerMs, from), "off");
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() == Patch::Red; })) << "no trace on the slide";
  EXPECT_EQ(JsonInt(Reply(Remote().Stop()), "status"), 0);
  EXPECT_TRUE(WaitUntil([] { return stage->office.ShowIndex() == -1; }));
}

TEST_F(SlidesE2E, AKilledOfficeFailsTheNextCommandAndARestartedOneIsFoundAgain) {
  ASSERT_EQ(JsonInt(Reply(Remote().Start()), "status"), 1);
  stage->office.Kill();
  auto began = Clock::now();
  Json::Value next = Reply(Remote().Next(), 10000);
  EXPECT_EQ(JsonInt(next, "status"), 0);
  EXPECT_LT(Clock::now() - began, 6s);
  EXPECT_TRUE(WaitUntilDiscovered(*stage->phone, ReceiverLab::ReceiverAddress(1), 5000))
      << "the receiver runs on";
  ASSERT_TRUE(stage->office.Start());
  ASSERT_TRUE(stage->office.MakeDeck(stage->folder.File("again.odp")));
  // The first show of a fresh office loads the show's machinery: on a busy
  // machine that takes seconds.
  Json::Value started = Reply(Remote().Start(), kFirstShowMs);
  EXPECT_EQ(JsonInt(started, "status"), 1) << started.toStyledString();
  EXPECT_EQ(JsonString(started, "name"), "again.odp");
  EXPECT_EQ(JsonInt(Reply(Remote().Stop()), "status"), 0);
}

}  // namespace
