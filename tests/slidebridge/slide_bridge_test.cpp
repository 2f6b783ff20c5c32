/*
 * Unit tests of SlideBridge over FakeSlideApp, with no office involved. Each test builds a bridge
 * through MakeBridge, sets switches on the fake, calls the bridge's exports and checks three
 * things: the return codes, the fake's counters and state, and the lines the bridge logged. The
 * fake's facts describe a 5-slide deck of 28000 by 15750 units, and the size and aspect checks
 * below are derived from those numbers.
 */
#include "slidebridge/slide_bridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_slide_app.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

class SlideBridgeTest : public ::testing::Test {
 protected:
  // The bridge gets the fixture's app, a logger that appends each line to log, and a clock that
  // returns ticks after incrementing it, so the first call gives 1001, the next 1002.
  SlideBridge MakeBridge() {
    return SlideBridge(
        app, [this](std::string_view line) { log.emplace_back(line); }, [this] { return ++ticks; });
  }
  // A line counts only on an exact, whole-line match, so a test must spell out the full logged
  // text.
  bool Logged(const std::string& line) const {
    for (const std::string& one : log)
      if (one == line) return true;
    return false;
  }

  FakeSlideApp app;
  std::vector<std::string> log;
  int64_t ticks = 1000;
};

TEST_F(SlideBridgeTest, WithoutTheOfficeEveryExportIsUnavailable) {
  app.installed = false;
  SlideBridge bridge = MakeBridge();
  char16_t name[kSlideNameChars] = {u'x', 0};
  char id[kSlideIdentityBytes] = "keep";
  double ratio = 0;
  int size = 0;
  int a, b, c, d;
  // The order of this list gives the index printed when a result is not -1.
  std::vector<int> results = {bridge.StartSlideShow(),
                              bridge.StopSlideShow(),
                              bridge.NextSlide(),
                              bridge.PrevSlide(),
                              bridge.JumpToSlide(2),
                              bridge.SetBlackScreen(1),
                              bridge.GetSlideCount(),
                              bridge.GetCurrentSlideNum(),
                              bridge.GetFileName(name),
                              bridge.GetIsFullScreen(),
                              bridge.GetIsBlackScreen(),
                              bridge.GetSlideShowUID(id),
                              bridge.GetSlideAspectRadio(&ratio),
                              bridge.ExtractSlideThumbnails(u"/tmp/", 1, 0, 420, id, &size),
                              bridge.ActiveSlideShowWindow(),
                              bridge.DrawLine(1, 2, 3, 4),
                              bridge.TestMethod(),
                              bridge.GetSlideShowWindowRect(&a, &b, &c, &d)};
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], -1) << "export " << i;
  // Both out-buffers keep their starting contents, which shows the bridge wrote nothing into them
  // when it failed.
  EXPECT_EQ(name[0], u'x') << "the buffer stays untouched";
  EXPECT_STREQ(id, "keep");
  EXPECT_TRUE(Logged("msppt.dll RetainAppDispatch() error"));
  EXPECT_FALSE(Logged("msppt.dll StartSlideShow() begin"));
  EXPECT_EQ(app.starts, 0);
}

TEST_F(SlideBridgeTest, WithoutAPresentationStartAnswersTheCodeAndQueriesTheirFailureValues) {
  app.has_presentation = false;
  SlideBridge bridge = MakeBridge();
  EXPECT_EQ(bridge.StartSlideShow(), kNoActivePresentation);
  // Pins the constant to its number, so a change in the header also fails here.
  EXPECT_EQ(kNoActivePresentation, -2147188160);
  EXPECT_EQ(bridge.GetSlideCount(), 0);
  EXPECT_EQ(bridge.GetCurrentSlideNum(), 1);
  EXPECT_EQ(bridge.GetIsFullScreen(), 0);
  EXPECT_EQ(bridge.GetIsBlackScreen(), -1);
  char id[kSlideIdentityBytes] = "stale";
  EXPECT_EQ(bridge.GetSlideShowUID(id), -1);
  EXPECT_STREQ(id, "");
  char16_t name[kSlideNameChars] = {u'x', 0};
  EXPECT_EQ(bridge.GetFileName(name), 0);
  EXPECT_EQ(name[0], u'\0');
  // NextSlide starts the show implicitly first. The fake's StartShow counts every call, so starts
  // staying 0 shows the bridge gave up on the missing presentation before asking to start.
  EXPECT_EQ(bridge.NextSlide(), -2) << "the implicit start failed";
  EXPECT_EQ(app.starts, 0);
}

TEST_F(SlideBridgeTest, StartRunsTheShowOnceAndLeavesABlackScreenWhenItRuns) {
  SlideBridge bridge = MakeBridge();
  EXPECT_EQ(bridge.StartSlideShow(), 0);
  EXPECT_TRUE(app.running);
  EXPECT_EQ(app.activations, 1);
  EXPECT_TRUE(Logged("msppt.dll StartSlideShow() begin"));
  EXPECT_TRUE(Logged("未处于播放状态"));
  EXPECT_TRUE(Logged("msppt.dll StartSlideShow() end"));

  // With the show already running, a second start leaves it running and clears the black screen
  // instead of starting again.
  app.black = true;
  EXPECT_EQ(bridge.StartSlideShow(), 0);
  EXPECT_EQ(app.starts, 1) << "a running show is not started again";
  EXPECT_TRUE(Logged("处于播放状态"));
  EXPECT_FALSE(app.black);

  // With the show stopped and start failing, the start returns -1.
  app.start_fails = true;
  app.running = false;
  EXPECT_EQ(bridge.StartSlideShow(), -1);
}

TEST_F(SlideBridgeTest, StepsStartTheShowAndAnswerThePositionAfterTheStep) {
  SlideBridge bridge = MakeBridge();
  // The answer is 1-based: slide 2 here is the fake's index 1.
  EXPECT_EQ(bridge.NextSlide(), 2) << "starts at slide 1, then steps";
  EXPECT_TRUE(Logged("msppt.dll NextSlide() end LastShowNumber =2"));
  EXPECT_EQ(bridge.JumpToSlide(5), 5);
  EXPECT_TRUE(Logged("msppt.dll JumpToSlide() begin Jump_page =5"));
  // The fake's Move ignores an index outside 0..4, so the show stays on slide 5.
  EXPECT_EQ(bridge.NextSlide(), 5) << "the last slide stays";
  EXPECT_EQ(bridge.PrevSlide(), 4);
  EXPECT_TRUE(Logged("msppt.dll PrevSlide() end LastShowNumber =4"));
  // Jumps are 1-based and must lie in 1..5, so both 6 and 0 are refused.
  EXPECT_EQ(bridge.JumpToSlide(6), -1) << "beyond the last slide";
  EXPECT_EQ(bridge.JumpToSlide(0), -1);
  EXPECT_EQ(bridge.GetCurrentSlideNum(), 4);
  EXPECT_EQ(bridge.GetSlideCount(), 5);
  EXPECT_TRUE(Logged("msppt.dll GetSlideCount() end TotalPage=5"));
  EXPECT_EQ(bridge.StopSlideShow(), 0);
  EXPECT_FALSE(app.running);
  EXPECT_EQ(bridge.StopSlideShow(), -1) << "no show to end";
  // Once the show has ended, the count reads 0 rather than the deck's 5.
  EXPECT_EQ(bridge.GetSlideCount(), 0) << "no show runs";
}

TEST_F(SlideBridgeTest, BlackScreenOnAndOffAndNothingWhenNotBlack) {
  SlideBridge bridge = MakeBridge();
  ASSERT_EQ(bridge.StartSlideShow(), 0);
  EXPECT_EQ(bridge.GetIsBlackScreen(), 0);
  // 0x100 has a low byte of 0, meaning off. The screen is already not black, so the app is never
  // asked, and black_calls stays 0.
  EXPECT_EQ(bridge.SetBlackScreen(0x100), 0) << "only the low byte counts";
  EXPECT_EQ(bridge.GetIsBlackScreen(), 0);
  EXPECT_EQ(app.black_calls, 0);
  EXPECT_EQ(bridge.SetBlackScreen(1), 0);
  EXPECT_EQ(bridge.GetIsBlackScreen(), 1);
  EXPECT_TRUE(Logged("msppt.dll GetIsBlackScreen() end mResult=1"));
  EXPECT_EQ(bridge.SetBlackScreen(0), 0);
  EXPECT_EQ(bridge.GetIsBlackScreen(), 0);
  EXPECT_EQ(app.black_calls, 2);
}

TEST_F(SlideBridgeTest, IdentityIsTheDigestOfNameAndTime) {
  // The high 32 bits hold 30000000 and the low 32 bits are all set, so every byte of the 64-bit
  // time feeds the digest.
  int64_t ticks = (int64_t{30000000} << 32) | 0xFFFFFFFFLL;
  EXPECT_EQ(SlideBridge::IdentityOf("/tmp/deck.odp", ticks), "e23111e3ae04f705014cac43b309cf65");
  EXPECT_EQ(SlideBridge::IdentityOf("", 1), "96a3be3cf272e017046d1b2674a52bd3");
}

TEST_F(SlideBridgeTest, ASavedFileKeepsItsIdentityAnUnsavedOneGetsANewOneEachTime) {
  TempDir folder;
  std::string path = folder.File("deck.odp");
  WriteBytes(path, "deck");
  app.facts.full_name = path;
  SlideBridge bridge = MakeBridge();
  char first[kSlideIdentityBytes], second[kSlideIdentityBytes];
  ASSERT_EQ(bridge.GetSlideShowUID(first), 0);
  ASSERT_EQ(bridge.GetSlideShowUID(second), 0);
  EXPECT_EQ(strlen(first), 32u);
  EXPECT_STREQ(first, second);
  int64_t file_ticks = 0;
  ASSERT_TRUE(SlideBridge::FileTicks(path, &file_ticks));
  // A saved file's identity is the digest of its path and its file time, so repeated reads agree.
  EXPECT_EQ(first, SlideBridge::IdentityOf(path, file_ticks));

  // Once the deck is marked modified, two reads in a row must give different identities.
  app.facts.modified = true;
  ASSERT_EQ(bridge.GetSlideShowUID(first), 0);
  ASSERT_EQ(bridge.GetSlideShowUID(second), 0);
  EXPECT_STRNE(first, second);

  // A show started here keeps its identity until it ends or is reset.
  ASSERT_EQ(bridge.StartSlideShow(), 0);
  ASSERT_EQ(bridge.GetSlideShowUID(first), 0);
  ASSERT_EQ(bridge.GetSlideShowUID(second), 0);
  EXPECT_STREQ(first, second);
  // ResetUUID answers 1 and drops the running show's identity, so the next read differs.
  EXPECT_EQ(bridge.ResetUUID(), 1);
  ASSERT_EQ(bridge.GetSlideShowUID(second), 0);
  EXPECT_STRNE(first, second);
}

// Every question is a round trip the office answers between drawing slides:
// a step asks about the show once before it moves and once after, and a
// running show keeps the identity it started with (an unsaved one too).
TEST_F(SlideBridgeTest, AStepAsksTheOfficeOnceBeforeAndOnceAfterAndKeepsTheIdentity) {
  app.facts.full_name.clear();
  app.facts.modified = true;
  SlideBridge bridge = MakeBridge();
  ASSERT_EQ(bridge.StartSlideShow(), 0);
  char before[kSlideIdentityBytes], after[kSlideIdentityBytes];
  ASSERT_EQ(bridge.GetSlideShowUID(before), 0);
  // Counters are cleared here so that only the step's own questions are counted.
  app.presentation_reads = app.show_reads = 0;
  EXPECT_EQ(bridge.NextSlide(), 2);
  // Two show reads: one before the move and one after it; the presentation itself is not asked.
  EXPECT_EQ(app.show_reads, 2);
  EXPECT_EQ(app.presentation_reads, 0);
  ASSERT_EQ(bridge.GetSlideShowUID(after), 0);
  EXPECT_STREQ(before, after);

  // The status reply's queries each ask once, with nothing kept between them,
  // and the name needs no slides.
  char16_t name[kSlideNameChars];
  app.presentation_reads = 0;
  ASSERT_EQ(bridge.GetFileName(name), 0);
  EXPECT_EQ(app.presentation_reads, 1);
  EXPECT_EQ(app.slide_reads, 0);
  app.show_reads = 0;
  EXPECT_EQ(bridge.GetCurrentSlideNum(), 2);
  EXPECT_EQ(app.show_reads, 1);
  // The index moves with no listener call. The next read still sees it (index 3 is slide 4), which
  // shows the position is read from the show on each call.
  app.ChangeSlideSilently(3);
  EXPECT_EQ(bridge.GetCurrentSlideNum(), 4);
  EXPECT_EQ(app.show_reads, 2);
}

TEST_F(SlideBridgeTest, ThumbnailsLandInThePresentationsFolderOnceEach) {
  TempDir folder;
  std::u16string base = platform::Utf8ToUtf16(folder.Path() + "/Velaport/");
  app.facts.full_name = folder.File("deck.odp");  // saved: one identity throughout
  WriteBytes(app.facts.full_name, "deck");
  SlideBridge bridge = MakeBridge();
  char id[kSlideIdentityBytes] = {};
  int size = 0;
  // Page -1: nothing exported; the folder and the size for height 420.
  ASSERT_EQ(bridge.ExtractSlideThumbnails(base.c_str(), -1, 0, 420, id, &size), 0);
  // size packs the width into the low 16 bits and the height into the high 16 bits.
  EXPECT_EQ(size & 0xFFFF, 746);
  EXPECT_EQ(size >> 16, 420);
  EXPECT_EQ(strlen(id), 32u);
  std::string presentation = folder.Path() + "/Velaport/" + id + "/";
  EXPECT_TRUE(std::filesystem::is_directory(presentation));
  EXPECT_TRUE(app.exported.empty());

  // Images are named by a four-digit page, then width and height, inside the identity's folder.
  ASSERT_EQ(bridge.ExtractSlideThumbnails(base.c_str(), 3, 746, 420, nullptr, &size), 0);
  ASSERT_EQ(app.exported.size(), 1u);
  EXPECT_EQ(app.exported[0], presentation + "0003_746w_420h.jpg");
  // The second request for the same page and size finds the file, and the app is not asked to
  // export again.
  ASSERT_EQ(bridge.ExtractSlideThumbnails(base.c_str(), 3, 746, 420, nullptr, &size), 0);
  EXPECT_EQ(app.exported.size(), 1u) << "an existing image is reused";

  // Width and height 0: height 720. Page 0: every slide.
  ASSERT_EQ(bridge.ExtractSlideThumbnails(base.c_str(), 0, 0, 0, nullptr, &size), 0);
  EXPECT_EQ(app.exported.size(), 6u);
  EXPECT_EQ(app.exported.back(), presentation + "0005_1280w_720h.jpg");
  // The packed size is 720 in the high half and 1280 in the low half.
  EXPECT_EQ(size, (720 << 16) | 1280);
}

TEST_F(SlideBridgeTest, ThumbnailRequestsOutsideTheDeckOrTooLargeFail) {
  TempDir folder;
  std::u16string base = platform::Utf8ToUtf16(folder.Path() + "/");
  SlideBridge bridge = MakeBridge();
  int size = 0;
  // Refused, in order: page 6 of 5, width 5000, height 65535 and a negative width. None of them
  // reaches the app's export.
  EXPECT_EQ(bridge.ExtractSlideThumbnails(base.c_str(), 6, 746, 420, nullptr, &size), -1);
  EXPECT_EQ(bridge.ExtractSlideThumbnails(base.c_str(), 1, 5000, 420, nullptr, &size), -1);
  EXPECT_EQ(bridge.ExtractSlideThumbnails(base.c_str(), 1, 0, 65535, nullptr, &size), -1);
  EXPECT_EQ(bridge.ExtractSlideThumbnails(base.c_str(), 1, -5, 420, nullptr, &size), -1);
  EXPECT_TRUE(app.exported.empty());
  app.has_presentation = false;
  // Without a presentation, even a valid request fails.
  EXPECT_EQ(bridge.ExtractSlideThumbnails(base.c_str(), 1, 746, 420, nullptr, &size), -1);
}

TEST_F(SlideBridgeTest, FileNameAspectAndShowWindow) {
  app.facts.name = "Präsentation.odp";
  SlideBridge bridge = MakeBridge();
  char16_t name[kSlideNameChars];
  ASSERT_EQ(bridge.GetFileName(name), 0);
  EXPECT_EQ(std::u16string(name), u"Präsentation.odp");
  app.facts.name = std::string(400, 'a');
  ASSERT_EQ(bridge.GetFileName(name), 0);
  // A 400-character name comes back cut to 259 characters.
  EXPECT_EQ(std::u16string(name).size(), 259u) << "cut to the buffer";
  double ratio = 0;
  ASSERT_EQ(bridge.GetSlideAspectRadio(&ratio), 0);
  // 28000 / 15750 reduces to 16/9.
  EXPECT_NEAR(ratio, 16.0 / 9.0, 1e-9);
  int l = 0, t = 0, r = 0, b = 0;
  // The fake reports a show window only while the show runs.
  EXPECT_EQ(bridge.GetSlideShowWindowRect(&l, &t, &r, &b), -1) << "no show";
  ASSERT_EQ(bridge.StartSlideShow(), 0);
  ASSERT_EQ(bridge.GetSlideShowWindowRect(&l, &t, &r, &b), 0);
  EXPECT_EQ(r, 1920);
  EXPECT_EQ(b, 1080);
  // DrawLine answers -1 even with a show running.
  EXPECT_EQ(bridge.DrawLine(0, 0, 10, 10), -1) << "the show cannot draw a line";
}

}  // namespace
