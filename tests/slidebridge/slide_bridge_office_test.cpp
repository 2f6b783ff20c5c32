// libSlideBridge.so against the real office on the test's desktop: loaded
// like the receiver loads it, driving a deck the test made through UNO, with
// the show checked on the screen's pixels and through the test's own
// connection. One office serves every case, in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/slide_bridge_api.h"
#include "desktop_screen.h"
#include "jpeg_image.h"
#include "platform/shared_library.h"
#include "platform/system.h"
#include "platform/text.h"
#include "receiver/link/link_fakes.h"
#include "support/temp_dir.h"
#include "test_office.h"

namespace {

using namespace std::chrono_literals;

class CountingCallback : public PPTCallBackfunc {
 public:
  void OnSlideShowBegin() override { ++begins; }
  void OnSlideShowNextSlide() override { ++changes; }
  void OnSlideShowEnd() override { ++ends; }
  std::atomic<int> begins{0}, changes{0}, ends{0};
};

// The office, the deck and the library, shared by the cases.
struct Stage {
  Stage() : office("vp_bridge_test_" + std::to_string(getpid())) {
    setenv("VELAPORT_OFFICE_PIPE", ("vp_bridge_test_" + std::to_string(getpid())).c_str(), 1);
  }
  TestOffice office;
  TempDir folder;
  platform::SharedLibrary bridge;
  DesktopScreen screen;

  template <typename F>
  F Export(const char* name) {
    return reinterpret_cast<F>(bridge.Symbol(name));
  }
  int Call(const char* name) { return Export<slide_bridge_api::NoArgs>(name)(); }
  // The colour class at the middle of the screen.
  Patch Middle() { return screen.PatchAt(960, 540); }
};

Stage* stage = nullptr;

// A key pressed on the show's window, as the presenter's keyboard or clicker
// does, until it shows: a show that has just come up may miss the first one.
bool PressKeyOnShowUntil(const std::string& key, const std::function<bool()>& shown) {
  std::string command =
      "xdotool search --sync --onlyvisible --name '^Presenting' "
      "windowfocus --sync %1 key --clearmodifiers " +
      key + " >/dev/null";
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (std::system(command.c_str()) != 0) return false;
    if (WaitUntil(shown, std::chrono::milliseconds(1500))) return true;
  }
  return false;
}

class SlideBridgeOfficeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    stage = new Stage();
    ASSERT_TRUE(stage->screen.IsOpen()) << "needs a desktop (scripts/with-desktop.sh)";
    ASSERT_TRUE(stage->bridge.Open(platform::ProgramFolder() + "/" + kSlideBridgeLibrary))
        << stage->bridge.LastError();
    ASSERT_EQ(stage->Call("initOle"), 0);
    ASSERT_TRUE(stage->office.Start());
  }
  static void TearDownTestSuite() {
    delete stage;
    stage = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(stage->bridge.IsOpen());
  }
};

TEST_F(SlideBridgeOfficeTest, AnOfficeWithoutAPresentationAnswersAtOnce) {
  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(stage->Call("StartSlideShow"), kNoActivePresentation);
  EXPECT_EQ(stage->Call("GetSlideCount"), 0);
  EXPECT_EQ(stage->Call("GetIsFullScreen"), 0);
  EXPECT_EQ(stage->Call("GetCurrentSlideNum"), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
}

TEST_F(SlideBridgeOfficeTest, StartStepJumpBlackAndStopTheShow) {
  ASSERT_TRUE(stage->office.MakeDeck(stage->folder.File("deck.odp")));
  ASSERT_EQ(stage->Call("StartSlideShow"), 0);
  EXPECT_EQ(stage->Call("GetIsFullScreen"), 1);
  EXPECT_EQ(stage->Call("GetSlideCount"), 5);
  EXPECT_EQ(stage->Call("GetCurrentSlideNum"), 1);
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() == Patch::Red; }))
      << PatchName(stage->Middle());

  int left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_EQ(stage->Export<slide_bridge_api::GetSlideShowWindowRect>("GetSlideShowWindowRect")(
                &left, &top, &right, &bottom),
            0);
  EXPECT_EQ(right - left, 1920);
  EXPECT_EQ(bottom - top, 1080);

  EXPECT_EQ(stage->Call("NextSlide"), 2);
  EXPECT_EQ(stage->office.ShowIndex(), 1);
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() == Patch::Green; }));
  EXPECT_EQ(stage->Call("PrevSlide"), 1);
  EXPECT_EQ(stage->Export<slide_bridge_api::IntArg>("JumpToSlide")(4), 4);
  EXPECT_EQ(stage->office.ShowIndex(), 3);
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() == Patch::White; }));
  EXPECT_EQ(stage->Export<slide_bridge_api::IntArg>("JumpToSlide")(6), -1);

  EXPECT_EQ(stage->Export<slide_bridge_api::IntArg>("SetBlackScreen")(1), 0);
  EXPECT_EQ(stage->Call("GetIsBlackScreen"), 1);
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() == Patch::Black; }));
  EXPECT_EQ(stage->Export<slide_bridge_api::IntArg>("SetBlackScreen")(0), 0);
  EXPECT_EQ(stage->Call("GetIsBlackScreen"), 0);
  EXPECT_TRUE(WaitUntil([] { return stage->Middle() == Patch::White; }));

  char16_t name[kSlideNameChars] = {};
  EXPECT_EQ(stage->Export<slide_bridge_api::GetFileName>("GetFileName")(name), 0);
  EXPECT_EQ(platform::Utf16ToUtf8(name), "deck.odp");
  char first[kSlideIdentityBytes] = {}, second[kSlideIdentityBytes] = {};
  auto uid = stage->Export<slide_bridge_api::GetSlideShowUID>("GetSlideShowUID");
  EXPECT_EQ(uid(first), 0);
  EXPECT_EQ(stage->Call("ResetUUID"), 1);
  EXPECT_EQ(uid(second), 0);
  EXPECT_EQ(std::string(first).size(), 32u);
  EXPECT_STREQ(first, second) << "a saved, unchanged file keeps its identity";

  EXPECT_EQ(stage->Call("StopSlideShow"), 0);
  EXPECT_EQ(stage->Call("GetIsFullScreen"), 0);
  EXPECT_EQ(stage->office.ShowIndex(), -1);
}

TEST_F(SlideBridgeOfficeTest, ThumbnailOfSlideThreeIsAJpgOfTheAskedSizeAndItsColour) {
  std::string base = stage->folder.File("thumbs") + "/";
  std::u16string folder = platform::Utf8ToUtf16(base);
  auto extract = stage->Export<slide_bridge_api::ExtractSlideThumbnails>("ExtractSlideThumbnails");
  char id[kSlideIdentityBytes] = {};
  int size = 0;
  ASSERT_EQ(extract(folder.c_str(), -1, 0, 420, id, &size), 0);
  EXPECT_EQ(size & 0xFFFF, 746);
  EXPECT_EQ(size >> 16, 420);
  ASSERT_EQ(extract(folder.c_str(), 3, 746, 420, nullptr, &size), 0);
  JpegFacts jpeg;
  ASSERT_TRUE(ReadJpeg(base + id + "/0003_746w_420h.jpg", &jpeg));
  EXPECT_EQ(jpeg.width, 746);
  EXPECT_EQ(jpeg.height, 420);
  EXPECT_EQ(ClassifyPixel(jpeg.centre), Patch::Blue);
}

TEST_F(SlideBridgeOfficeTest, TheMonitorHearsShowsAndSlideChangesMadeAtThePc) {
  CountingCallback callback;
  ASSERT_EQ(stage->Export<slide_bridge_api::StartPPTMonitor>("StartPPTMonitor")(&callback), 1);
  // The monitor calls the callback until it is stopped, whatever fails here.
  std::shared_ptr<void> stop_monitor(nullptr, [](void*) { stage->Call("StopPPTMonitor"); });
  EXPECT_EQ(stage->Call("Get_SlideIsFullScreen"), 0);
  ASSERT_TRUE(stage->office.StartShowAtPc());
  ASSERT_TRUE(WaitUntil([&] { return callback.begins == 1; }));
  ASSERT_TRUE(WaitUntil([] { return stage->Middle() == Patch::Red; }));
  int changes_before = callback.changes;
  ASSERT_TRUE(PressKeyOnShowUntil("Right", [] { return stage->office.ShowIndex() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return callback.changes > changes_before; }));
  EXPECT_EQ(stage->Call("GetCurrentSlidePage"), 2);
  EXPECT_EQ(stage->Call("Get_SlideIsFullScreen"), 1);
  ASSERT_TRUE(stage->office.EndShowAtPc());
  EXPECT_TRUE(WaitUntil([&] { return callback.ends == 1; }));
  EXPECT_EQ(stage->Call("StopPPTMonitor"), 1);
  EXPECT_EQ(stage->Call("GetCurrentSlidePage"), 0);
  EXPECT_EQ(stage->Call("Get_SlideIsFullScreen"), 0);
}

TEST_F(SlideBridgeOfficeTest, AMonitorStartedDuringAShowHearsItsChanges) {
  ASSERT_EQ(stage->Call("StartSlideShow"), 0);
  // The office starts the show on its own thread: the monitor comes once it runs.
  ASSERT_TRUE(WaitUntil([] { return stage->office.ShowIndex() == 0; }));
  CountingCallback callback;
  ASSERT_EQ(stage->Export<slide_bridge_api::StartPPTMonitor>("StartPPTMonitor")(&callback), 1);
  std::shared_ptr<void> stop_monitor(nullptr, [](void*) { stage->Call("StopPPTMonitor"); });
  ASSERT_TRUE(PressKeyOnShowUntil("Right", [] { return stage->office.ShowIndex() == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return callback.changes > 0; }));
  EXPECT_EQ(stage->Call("NextSlide"), 3);
  EXPECT_TRUE(WaitUntil([&] { return callback.changes > 1; }));
  EXPECT_EQ(callback.begins, 0) << "the show ran before the monitor";
  EXPECT_EQ(stage->Call("StopSlideShow"), 0);
  EXPECT_TRUE(WaitUntil([&] { return callback.ends == 1; }));
}

TEST_F(SlideBridgeOfficeTest, AKilledOfficeFailsTheNextCallAndARestartedOneIsFoundAgain) {
  ASSERT_EQ(stage->Call("StartSlideShow"), 0);
  stage->office.Kill();
  auto began = std::chrono::steady_clock::now();
  EXPECT_LT(stage->Call("NextSlide"), 0);
  EXPECT_EQ(stage->Call("StartSlideShow"), kNoActivePresentation) << "no office runs";
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  ASSERT_TRUE(stage->office.Start());
  ASSERT_TRUE(stage->office.MakeDeck(stage->folder.File("again.odp")));
  EXPECT_EQ(stage->Call("StartSlideShow"), 0);
  EXPECT_EQ(stage->Call("GetSlideCount"), 5);
  EXPECT_EQ(stage->Call("StopSlideShow"), 0);
}

// The user's office runs without our pipe (started from the menu, say): the
// library asks the running instance to listen, and the same office, with
// the presentation the user has open, answers. Nothing restarts.
TEST_F(SlideBridgeOfficeTest, AnOfficeWithoutOurPipeIsAskedToListenAndKeepsItsWork) {
  stage->office.Kill();
  const auto killed = std::chrono::steady_clock::now();
  // This office listens only where the test's own connection reaches it.
  TestOffice quiet("vp_bridge_test_own_" + std::to_string(getpid()));
  ASSERT_TRUE(quiet.Start());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(quiet.MakeDeck(stage->folder.File("own.odp")));
  // The library leaves an office alone while it starts (its first seconds),
  // and asks one office at most every 10 s.
  std::this_thread::sleep_until(std::max(started + 6s, killed + 11s));

  EXPECT_EQ(stage->Call("StartSlideShow"), 0);
  EXPECT_EQ(stage->Call("GetSlideCount"), 5) << "the presentation that was open";
  EXPECT_EQ(quiet.ShowIndex(), 0) << "the same office: the test's connection still reaches it";
  EXPECT_EQ(stage->Call("NextSlide"), 2);
  EXPECT_EQ(quiet.ShowIndex(), 1);
  EXPECT_EQ(stage->Call("StopSlideShow"), 0);
  EXPECT_TRUE(WaitUntil([&] { return quiet.ShowIndex() == -1; }));
}

}  // namespace
