// The screen encoder with its real library: rate settings as the open
// encoder holds them, budget rules on a clock moved by hand, and pictures of
// a known frame decoded again by FFmpeg.
#include "receiver/screen/vp_h264_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "decode_stream.h"
#include "mirror_source.h"
#include "receiver/media/mirror_decoder.h"
#include "screen_fakes.h"
#include "support/wait_until.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using namespace std::chrono_literals;

struct Yuv {
  int y, u, v;
};
// BT.601 limited range, as libswscale converts by default.
constexpr Yuv kRed{81, 90, 240}, kGreen{145, 54, 34}, kBlue{41, 240, 110}, kWhite{235, 128, 128};

void ExpectColourAt(const AVFrame* f, int x, int y, Yuv want, const char* name) {
  const int py = f->data[0][y * f->linesize[0] + x];
  const int pu = f->data[1][(y / 2) * f->linesize[1] + x / 2];
  const int pv = f->data[2][(y / 2) * f->linesize[2] + x / 2];
  EXPECT_NEAR(py, want.y, 12) << name << " at " << x << "," << y;
  EXPECT_NEAR(pu, want.u, 12) << name << " at " << x << "," << y;
  EXPECT_NEAR(pv, want.v, 12) << name << " at " << x << "," << y;
}

class EncoderTest : public ::testing::Test {
 protected:
  ManualScreenClock clock_;
  FixedFrameSource frames_;
  RecordingNalSink sink_;
  VPH264Encoder encoder_{frames_, sink_, clock_};
};

// With no budget reported the encoder opens at 500 KB/s; the expected rates are 60% and 80% of
// that budget in kilobits: 500 × 8 = 4000 kbit, so a target of 2400 and a ceiling of 3200, with
// the buffer equal to the target.
TEST_F(EncoderTest, OpensAtFiveHundredWhenNoBudgetWasReported) {
  encoder_.StartEncoder();
  ASSERT_TRUE(WaitUntil([&] { return encoder_.IsEncoderOpen(); }));
  RateSettings rate = encoder_.CurrentRate();
  EXPECT_EQ(rate.target_kbit, 2400);
  EXPECT_EQ(rate.vbv_max_kbit, 3200);
  EXPECT_EQ(rate.vbv_buffer_kbit, 2400);
  EXPECT_EQ(encoder_.BandwidthKBps(), 500u);
  // StopEncoder returns true only when it stopped a running encoder; the second stop further down
  // returns false.
  EXPECT_TRUE(encoder_.StopEncoder());
  EXPECT_FALSE(encoder_.IsEncoderOpen());
}

// SetBandwidth reconfigures the open encoder before it returns, because CurrentRate is read at
// once without waiting: 1000 × 8 × 0.6 = 4800 and × 0.8 = 6400. The buffer keeps its opening size
// until the encoder is opened again.
TEST_F(EncoderTest, BandwidthReportReopensARunningEncoder) {
  encoder_.StartEncoder();
  ASSERT_TRUE(WaitUntil([&] { return encoder_.IsEncoderOpen(); }));
  encoder_.SetBandwidth(1000);
  RateSettings rate = encoder_.CurrentRate();
  EXPECT_EQ(rate.target_kbit, 4800);
  EXPECT_EQ(rate.vbv_max_kbit, 6400);
  EXPECT_EQ(rate.vbv_buffer_kbit, 2400);  // the buffer stays as opened
  encoder_.StopEncoder();
  // The budget survives into the next period.
  encoder_.StartEncoder();
  ASSERT_TRUE(WaitUntil([&] { return encoder_.IsEncoderOpen(); }));
  EXPECT_EQ(encoder_.CurrentRate().target_kbit, 4800);
  EXPECT_EQ(encoder_.CurrentRate().vbv_buffer_kbit, 4800);
}

// Three delays of 150 at 0, 3 and 6 seconds of process time count as high. Each reduction takes
// 80% (500 → 400 → 320 → 256) and stops at the 256 floor, where 320 × 0.8 = 256 and the target is
// 256 × 8 × 0.6 = 1228.8, truncated. The one-minute spacing follows calendar_s, not process_ms: 59
// seconds is too early and 60 is enough.
TEST_F(EncoderTest, ReductionsAtMostOnceAMinuteAndNeverBelow256) {
  encoder_.StartEncoder();
  ASSERT_TRUE(WaitUntil([&] { return encoder_.IsEncoderOpen(); }));
  for (uint64_t at : {0, 3000, 6000}) {
    clock_.process_ms = at;
    encoder_.AddDelaySample(150);
  }
  EXPECT_EQ(encoder_.HighDelayCount(), 3u);
  encoder_.ReduceBandwidth();
  EXPECT_EQ(encoder_.BandwidthKBps(), 400u);
  EXPECT_EQ(encoder_.CurrentRate().target_kbit, 1920);
  EXPECT_EQ(encoder_.CurrentRate().vbv_max_kbit, 2560);
  clock_.calendar_s += 59;
  encoder_.ReduceBandwidth();
  EXPECT_EQ(encoder_.BandwidthKBps(), 400u) << "second reduction within a minute";
  clock_.calendar_s += 1;
  encoder_.ReduceBandwidth();
  EXPECT_EQ(encoder_.BandwidthKBps(), 320u);
  clock_.calendar_s += 60;
  encoder_.ReduceBandwidth();
  EXPECT_EQ(encoder_.BandwidthKBps(), 256u);
  clock_.calendar_s += 60;
  encoder_.ReduceBandwidth();
  EXPECT_EQ(encoder_.BandwidthKBps(), 256u);
  EXPECT_EQ(encoder_.CurrentRate().target_kbit, 1228);
}

// The minute rule holds with no encoder open: the first call takes 500 to 400 and the second, in
// the same calendar second, is refused.
TEST_F(EncoderTest, ReductionWithoutEncoderStillCountsForTheMinute) {
  encoder_.SetBandwidth(500);
  encoder_.ReduceBandwidth();
  encoder_.ReduceBandwidth();
  EXPECT_EQ(encoder_.BandwidthKBps(), 400u);
}

class EncoderSourceSizeTest : public EncoderTest,
                              public ::testing::WithParamInterface<std::pair<int, int>> {};

// 1366 x 768 goes through the scaler, 1920 x 1080 through the conversion only.
TEST_P(EncoderSourceSizeTest, TheScreenArrivesAt1080pWithItsColours) {
  // The source size varies, but the decoded picture is always 1920 × 1080. The points checked are
  // the quadrant centres (1920 / 4 = 480, 3 × 480 = 1440, 1080 / 4 = 270, 810), so chroma blended
  // at the quadrant edges never reaches them.
  const auto [width, height] = GetParam();
  frames_.SetFrame(QuadrantFrame(width, height), width, height);
  encoder_.StartEncoder();
  ASSERT_TRUE(WaitUntil([&] { return encoder_.PicturesEncoded() >= 3; }));
  // Stopping before decoding leaves the sink's stream complete and no longer growing while
  // DecodeAll reads it.
  encoder_.StopEncoder();
  std::vector<PicturePtr> pictures = DecodeAll(sink_.Stream());
  ASSERT_FALSE(pictures.empty());
  // The last picture is the one furthest into the stream. The first ones may still be settling at
  // their low starting quality.
  const AVFrame* f = pictures.back().get();
  ASSERT_EQ(f->width, 1920);
  ASSERT_EQ(f->height, 1080);
  ExpectColourAt(f, 480, 270, kRed, "red");
  ExpectColourAt(f, 1440, 270, kGreen, "green");
  ExpectColourAt(f, 480, 810, kBlue, "blue");
  ExpectColourAt(f, 1440, 810, kWhite, "white");
}

// One run goes through the scaler (1366 × 768) and one through the unscaled conversion (1920 ×
// 1080), as the comment above the test says.
INSTANTIATE_TEST_SUITE_P(Sizes, EncoderSourceSizeTest,
                         ::testing::Values(std::make_pair(1366, 768), std::make_pair(1920, 1080)));

// A 1920 x 1080 desktop is converted by libyuv instead of libswscale: the
// planes must match what the scaler makes of the same frame (smooth colour
// ramps, so that the two libraries' chroma filters agree).
TEST(H264ScreenCodecTest, TheUnscaledConversionMatchesTheScaler) {
  // The pixels are BGRA, as AV_PIX_FMT_BGRA below expects: byte 0 blue, 1 green, 2 red, 3 alpha.
  // Since x < kW and y < kH, each ramp stays below 255 and never wraps; at x = kW / 2 the red byte
  // is 127.
  constexpr int kW = H264ScreenCodec::kWidth, kH = H264ScreenCodec::kHeight;
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kW + x) * 4];
      p[0] = static_cast<uint8_t>((x + y) * 255 / (kW + kH));
      p[1] = static_cast<uint8_t>(y * 255 / kH);
      p[2] = static_cast<uint8_t>(x * 255 / kW);
      p[3] = 255;
    }
  }
  H264ScreenCodec codec;
  ASSERT_TRUE(codec.Open(kW, kH, 0));
  // Convert fills the codec's own planes, which Plane and Stride expose below.
  ASSERT_TRUE(codec.Convert({pixels.data(), kW, kH}));

  // The reference is libswscale at the same size, BGRA to YUV420P with bicubic filtering, written
  // into tightly packed planes.
  SwsContext* scaler = sws_getContext(kW, kH, AV_PIX_FMT_BGRA, kW, kH, AV_PIX_FMT_YUV420P,
                                      SWS_BICUBIC, nullptr, nullptr, nullptr);
  ASSERT_NE(scaler, nullptr);
  std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(static_cast<size_t>(kW) * kH),
                                    std::vector<uint8_t>(static_cast<size_t>(kW / 2) * (kH / 2)),
                                    std::vector<uint8_t>(static_cast<size_t>(kW / 2) * (kH / 2))};
  const uint8_t* source[1] = {pixels.data()};
  const int source_stride[1] = {kW * 4};
  uint8_t* dest[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  const int dest_stride[3] = {kW, kW / 2, kW / 2};
  // sws_scale returns the height of the slice it wrote, so a full conversion returns kH.
  ASSERT_EQ(sws_scale(scaler, source, source_stride, 0, kH, dest, dest_stride), kH);
  sws_freeContext(scaler);

  for (int i = 0; i < 3; ++i) {
    // Plane 0 is full-size luma; planes 1 and 2 are chroma at half width and half height. The
    // codec's planes are read through their stride, because its rows may be padded. The reference
    // planes have none.
    const int w = i ? kW / 2 : kW, h = i ? kH / 2 : kH;
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        worst = std::max(worst, std::abs(codec.Plane(i)[y * codec.Stride(i) + x] -
                                         planes[i][static_cast<size_t>(y) * w + x]));
    EXPECT_LE(worst, 2) << "plane " << i;
  }
}

// The new 1366 × 768 source still decodes as 1920 × 1080 quadrants: white is checked at the
// bottom-right centre of the last picture, after the encoder has been started again for the new
// size.
TEST_F(EncoderTest, ASizeChangeStartsTheEncoderAgainForTheNewSource) {
  frames_.SetFrame(QuadrantFrame(1920, 1080), 1920, 1080);
  encoder_.StartEncoder();
  ASSERT_TRUE(WaitUntil([&] { return encoder_.PicturesEncoded() >= 2; }));
  frames_.SetFrame(QuadrantFrame(1366, 768), 1366, 768);
  const uint64_t before = encoder_.PicturesEncoded();
  ASSERT_TRUE(WaitUntil([&] { return encoder_.PicturesEncoded() >= before + 3; }));
  encoder_.StopEncoder();
  std::vector<PicturePtr> pictures = DecodeAll(sink_.Stream());
  ASSERT_GE(pictures.size(), 5u);
  ExpectColourAt(pictures.back().get(), 1440, 810, kWhite, "white");
}

TEST_F(EncoderTest, UnitsCarryStartCodesAndKeyPicturesTheirParameterSets) {
  frames_.SetFrame(QuadrantFrame(640, 360), 640, 360);
  encoder_.StartEncoder();
  ASSERT_TRUE(WaitUntil([&] { return encoder_.PicturesEncoded() >= 2; }));
  encoder_.StopEncoder();
  std::vector<std::vector<uint8_t>> units = sink_.Units();
  ASSERT_GE(units.size(), 3u);
  std::vector<int> types;
  for (const auto& u : units) {
    ASSERT_GE(u.size(), 4u);
    // A unit starts with either 00 00 01 or 00 00 00 01. The low five bits of the byte after the
    // start code are the H.264 NAL type: 7 is the sequence parameter set, 8 the picture parameter
    // set and 5 an IDR slice.
    const size_t header = (u[2] == 1) ? 3 : 4;  // 00 00 01 or 00 00 00 01
    ASSERT_EQ(u[header - 1], 1);
    types.push_back(u[header] & 0x1F);
  }
  auto sps = std::find(types.begin(), types.end(), 7);
  auto pps = std::find(types.begin(), types.end(), 8);
  auto idr = std::find(types.begin(), types.end(), 5);
  ASSERT_NE(sps, types.end());
  ASSERT_NE(idr, types.end());
  EXPECT_LT(sps, pps);
  EXPECT_LT(pps, idr);
}

// The measurement hook: each picture's age counts from the grab of its frame,
// and only the first picture of a frame is marked new.
TEST_F(EncoderTest, StageTimesCountEachPictureFromTheGrabOfItsFrame) {
  // The observer may be called from the encoder's thread while the test reads the records, so they
  // are kept under a lock.
  struct Seen {
    std::mutex lock;
    std::vector<VPH264Encoder::StageTimes> times;
  } seen;
  // The observer is a plain function plus a context pointer. The lambda captures nothing, so it
  // converts to that function, and it reaches the records through the context.
  encoder_.SetStageObserver(
      [](const VPH264Encoder::StageTimes& t, void* context) {
        auto* s = static_cast<Seen*>(context);
        std::lock_guard<std::mutex> lock(s->lock);
        s->times.push_back(t);
      },
      &seen);
  // Backdating the grab by 30 ms makes the first picture's age at least 30000 µs.
  const auto grabbed = std::chrono::steady_clock::now() - 30ms;
  frames_.SetFrame(QuadrantFrame(640, 360), 640, 360, grabbed);
  encoder_.StartEncoder();
  ASSERT_TRUE(WaitUntil([&] { return encoder_.PicturesEncoded() >= 3; }));
  // A second SetFrame with a fresh grab time counts as a new frame, so exactly two pictures carry
  // new_frame. The pictures between them re-encode the first frame, each older than the last.
  frames_.SetFrame(QuadrantFrame(640, 360), 640, 360, std::chrono::steady_clock::now());
  const uint64_t before = encoder_.PicturesEncoded();
  ASSERT_TRUE(WaitUntil([&] { return encoder_.PicturesEncoded() >= before + 2; }));
  encoder_.StopEncoder();
  std::lock_guard<std::mutex> lock(seen.lock);
  ASSERT_GE(seen.times.size(), 5u);
  EXPECT_TRUE(seen.times[0].new_frame);
  EXPECT_FALSE(seen.times[1].new_frame);
  EXPECT_FALSE(seen.times[2].new_frame);
  int new_frames = 0;
  for (const auto& t : seen.times) new_frames += t.new_frame;
  EXPECT_EQ(new_frames, 2);
  // The same frame encoded again is older each time.
  EXPECT_GE(seen.times[0].frame_age_us, 30000u);
  EXPECT_GT(seen.times[1].frame_age_us, seen.times[0].frame_age_us);
}

// Both stay on in the product; the options exist for the benchmark's comparison.
TEST(H264ScreenCodecTest, DeblockingAndCabacFollowTheOptions) {
  struct Case {
    bool deblocking, cabac;
  } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const Case& c : cases) {
    H264ScreenCodec codec;
    H264ScreenCodec::Options options;
    options.deblocking = c.deblocking;
    options.cabac = c.cabac;
    ASSERT_TRUE(codec.Open(640, 360, 0, options));
    EXPECT_EQ(codec.Deblocking(), c.deblocking);
    EXPECT_EQ(codec.Cabac(), c.cabac);
  }
  H264ScreenCodec product;
  ASSERT_TRUE(product.Open(640, 360, 0));
  EXPECT_TRUE(product.Deblocking());
  EXPECT_TRUE(product.Cabac());
}

// Traced on the cases, with previous at 1000 the next slot is 1040. That slot is kept while now is
// before 1080 (1039, 1055), even when it is already past. Once now reaches 1080 or later, now
// itself is returned (1080, 1500), and a clock behind previous gives now + 40 (900 → 940).
TEST(EncoderPacing, PicturesKeepToAGridOfFortyMilliseconds) {
  struct Case {
    uint64_t previous, now, next;
    const char* why;
  } cases[] = {
      {1000, 1000, 1040, "on time: one period later"},
      {1000, 1039, 1040, "encoding took most of the period"},
      {1000, 1055, 1040, "late by less than a period: at once, grid kept"},
      {1000, 1080, 1080, "late by a period: the grid starts again from now"},
      {1000, 1500, 1500, "long stall: no burst of pictures to catch up"},
      {1000, 900, 940, "clock behind the grid: one period from now"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VPH264Encoder::NextPictureMs(c.previous, c.now), c.next) << c.why;
}

// Before each picture the encoder tells the frame source how long until it is due. The manual
// clock never moves, so each announcement is a whole period: more than 0 and at most 40 ms.
TEST_F(EncoderTest, EachPictureTellsTheFrameSourceWhenTheNextIsDue) {
  frames_.SetFrame(QuadrantFrame(640, 360), 640, 360);
  encoder_.StartEncoder();
  ASSERT_TRUE(WaitUntil([&] { return frames_.announced.load() >= 3; }));
  encoder_.StopEncoder();
  EXPECT_GE(frames_.acquired.load(), frames_.announced.load());
  EXPECT_LE(frames_.longest_announced_ms.load(), 40);
  EXPECT_GT(frames_.longest_announced_ms.load(), 0);  // the clock stands still: a whole period
}

// With no frame set, the encoder thread sends nothing, yet StopEncoder still ends it and reports
// true. A second stop reports false.
TEST_F(EncoderTest, NoFrameMeansNothingIsSentAndStopStillEnds) {
  encoder_.StartEncoder();
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(encoder_.StopEncoder());
  EXPECT_EQ(sink_.UnitCount(), 0u);
  EXPECT_FALSE(encoder_.StopEncoder());
}

}  // namespace
