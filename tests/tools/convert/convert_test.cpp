// The recording converter as the receiver runs it: a separate program, paths
// with blanks, the result checked by FFmpeg's own probe.
#include <filesystem>
#include <gtest/gtest.h>

#include "mirror_source.h"
#include "platform/system.h"
#include "support/program_output.h"
#include "support/temp_dir.h"

namespace {

std::string ConvertPath() { return platform::ProgramFolder() + "/convert"; }

// frames pictures of the x264 test pattern at fps, as an elementary stream.
void WritePatternStream(const std::string& path, int frames, int fps) {
  device::TestPatternEncoder encoder;
  ASSERT_TRUE(encoder.Open(320, 240, fps));
  std::string bytes;
  for (int i = 0; i < frames; ++i) {
    device::Chunk chunk;
    ASSERT_TRUE(encoder.EncodeNext(&chunk));
    bytes.append(chunk.begin(), chunk.end());
  }
  WriteBytes(path, bytes);
}

TEST(Convert, RemuxesStreamWithItsFrameCountAndDuration) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("a user/record"));
  const std::string in = dir.File("a user/record/2026129_1857.h264");
  const std::string out = dir.File("a user/record/2026129_1857.mp4");
  WritePatternStream(in, 45, 30);

  ProgramRun run = RunProgram({ConvertPath(), "-add", in, out});
  ASSERT_EQ(run.exit_code, 0);
  VideoProbe probe = ProbeVideo(out);
  EXPECT_EQ(probe.frames, 45);
  EXPECT_NEAR(probe.duration, 1.5, 0.05);
  EXPECT_EQ(probe.rate, "30/1");
  EXPECT_FALSE(std::filesystem::exists(dir.File("a user/record/2026129_1857.converting")));
}

TEST(Convert, TakesThePictureRateOfTheStream) {
  TempDir dir;
  WritePatternStream(dir.File("in.h264"), 24, 12);
  ASSERT_EQ(RunProgram({ConvertPath(), "-add", dir.File("in.h264"), dir.File("out.mp4")}).exit_code,
            0);
  VideoProbe probe = ProbeVideo(dir.File("out.mp4"));
  EXPECT_EQ(probe.frames, 24);
  EXPECT_NEAR(probe.duration, 2.0, 0.1);
}

// A colon in a name is a file name, not a protocol.
TEST(Convert, NamesWithColonsAreFiles) {
  TempDir dir;
  WritePatternStream(dir.File("a:b.h264"), 10, 25);
  ASSERT_EQ(RunProgram({ConvertPath(), "-add", dir.File("a:b.h264"), dir.File("c:d.mp4")}).exit_code,
            0);
  EXPECT_EQ(ProbeVideo(dir.File("c:d.mp4")).frames, 10);
}

// Nothing usable: no output file at all, not a broken one.
TEST(Convert, FailuresLeaveNoOutput) {
  TempDir dir;
  WriteBytes(dir.File("noise.h264"), std::string(5000, '\x5a'));
  WriteBytes(dir.File("empty.h264"), "");
  for (const char* name : {"missing.h264", "noise.h264", "empty.h264"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunProgram({ConvertPath(), "-add", dir.File(name), dir.File("out.mp4")}).exit_code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.mp4")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.converting")));
  }
}

TEST(Convert, RefusesOtherCommandLines) {
  EXPECT_EQ(RunProgram({ConvertPath()}).exit_code, 2);
  EXPECT_EQ(RunProgram({ConvertPath(), "-x", "a", "b"}).exit_code, 2);
  EXPECT_EQ(RunProgram({ConvertPath(), "-add", "a"}).exit_code, 2);
}

}  // namespace
