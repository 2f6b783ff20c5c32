// The encoder library and the scaler behind the screen stream: packed BGRA of
// any size in, 1920 x 1080 H.264 out (x264 with the settings below; other
// sizes scaled by libswscale, bicubic; a 1920 x 1080 source only converted,
// by libyuv). Not thread-safe: VPH264Encoder guards it with its encoder lock.
//
// Settings (everything else keeps the library's defaults): one thread, no
// look-ahead, no B-frames, one reference, key-frame interval at most 200,
// no scene-cut detection, no partition analysis, no 8x8 transform, no
// weighted prediction, diamond search with sub-pixel refinement 0 and no
// mixed references, no trellis, no adaptive quantisation, no macroblock
// tree, average bit rate with the budget's three rate settings, parameter
// sets before every key frame, constant frame rate. The in-loop deblocking
// filter and CABAC stay at the library's defaults (on): see docs/screen.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "captured_frame_source.h"
#include "rate_control.h"

typedef struct x264_t x264_t;
struct SwsContext;

class H264ScreenCodec {
 public:
  static constexpr int kWidth = 1920;
  static constexpr int kHeight = 1080;
  // Frames above this size are refused: no screen comes near it, and it
  // bounds the slot buffers.
  static constexpr int kMaxSourceSide = 8192;

  H264ScreenCodec() = default;
  H264ScreenCodec(const H264ScreenCodec&) = delete;
  H264ScreenCodec& operator=(const H264ScreenCodec&) = delete;
  ~H264ScreenCodec() { Close(); }

  // Choices the screen benchmark compares; the product opens with the defaults.
  struct Options {
    bool deblocking = true;
    bool cabac = true;
  };

  // Opens the encoder with the budget (0 counts as 500 KB/s) and the scaler
  // for a source of width x height. False, with everything closed, on failure.
  bool Open(int source_width, int source_height, uint32_t bandwidth_kbps) {
    return Open(source_width, source_height, bandwidth_kbps, Options());
  }
  bool Open(int source_width, int source_height, uint32_t bandwidth_kbps, const Options& options);
  void Close();
  bool IsOpen() const { return encoder_ != nullptr; }
  int SourceWidth() const { return source_width_; }
  int SourceHeight() const { return source_height_; }

  // Closes the encoder and opens it again with its current parameters and
  // the new target and VBV maximum rates (VBV buffer unchanged). False when
  // the new encoder cannot be opened (the codec is then closed).
  bool ChangeRate(const RateSettings& rate);
  // The rate settings of the open encoder, as the library holds them.
  RateSettings CurrentRate() const;
  // Whether the open encoder filters in the loop and codes with CABAC.
  bool Deblocking() const;
  bool Cabac() const;

  // Scales a frame of the source size into the input picture.
  bool Convert(const CapturedFrame& frame);
  // Encodes the input picture and appends each NAL unit to units as
  // (offset, size) into bytes, which is cleared first. Both keep their
  // capacity, so the steady state allocates nothing. False on an encoder error.
  struct Span {
    size_t offset;
    size_t size;
  };
  // key asks for a key picture (with its parameter sets).
  bool Encode(std::vector<uint8_t>* bytes, std::vector<Span>* units, bool key = false);

  // The input picture's planes (for tests and measurements).
  const uint8_t* Plane(int i) const;
  int Stride(int i) const;

 private:
  bool OpenEncoder(const void* param);
  bool OpenScaler(int source_width, int source_height);
  void CloseEncoder();

  x264_t* encoder_ = nullptr;
  SwsContext* scaler_ = nullptr;
  struct Picture;
  Picture* picture_ = nullptr;  // the library's picture record and planes
  int source_width_ = 0;
  int source_height_ = 0;
  int64_t pts_ = 0;
};
