/*
 * Wraps x264 and libswscale/libyuv for the screen stream. Open checks the source size, starts from
 * the library's default parameters plus the fixed screen settings and the budget's rates, then
 * opens the encoder, the input picture and, for sources not of the stream size, a scaler. Per
 * frame, Convert fills the input picture from a captured BGRA frame and Encode turns it into NAL
 * units copied into the caller's buffers. ChangeRate swaps in a new encoder with new rates but
 * keeps the picture; Close frees everything and zeroes the source size.
 */
#include "h264_screen_codec.h"

#include <cstring>

#include "common/debug_log.h"

#include <libyuv/convert_from_argb.h>

extern "C" {
#include <libswscale/swscale.h>
#include <x264.h>
}

struct H264ScreenCodec::Picture {
  x264_picture_t in;
  x264_picture_t out;
};

namespace {

// The settings table of the screen stream; see the header.
void ApplyScreenSettings(x264_param_t* p, const RateSettings& rate) {
  // The output is 1920 x 1080 whatever the source; the input picture is allocated at this size
  // too.
  p->i_width = H264ScreenCodec::kWidth;
  p->i_height = H264ScreenCodec::kHeight;
  p->i_csp = X264_CSP_I420;
  p->i_threads = 1;
  // With no look-ahead and, below, no B-frames, nothing asks the encoder to hold pictures back
  // before output.
  p->i_sync_lookahead = 0;
  p->rc.i_lookahead = 0;
  p->i_bframe = 0;
  p->i_bframe_adaptive = X264_B_ADAPT_NONE;
  p->i_frame_reference = 1;
  p->i_keyint_max = 200;
  p->i_scenecut_threshold = 0;
  p->analyse.intra = 0;
  p->analyse.inter = 0;
  p->analyse.b_transform_8x8 = 0;
  p->analyse.i_weighted_pred = X264_WEIGHTP_NONE;
  p->analyse.b_weighted_bipred = 0;
  p->analyse.i_me_method = X264_ME_DIA;
  p->analyse.i_subpel_refine = 0;
  p->analyse.b_mixed_references = 0;
  p->analyse.i_trellis = 0;
  p->rc.i_aq_mode = X264_AQ_NONE;
  p->rc.b_mb_tree = 0;
  p->rc.i_rc_method = X264_RC_ABR;
  p->rc.i_bitrate = rate.target_kbit;
  p->rc.i_vbv_max_bitrate = rate.vbv_max_kbit;
  p->rc.i_vbv_buffer_size = rate.vbv_buffer_kbit;
  // Parameter sets go out with every key frame, so a key frame asked for through Encode carries
  // what a decoder needs to start.
  p->b_repeat_headers = 1;
  p->b_vfr_input = 0;
  // The library's own messages would go to standard error; failures are
  // logged here instead.
  p->i_log_level = X264_LOG_NONE;
}

}  // namespace

bool H264ScreenCodec::Open(int source_width, int source_height, uint32_t bandwidth_kbps,
                           const Options& options) {
  Close();
  if (source_width <= 0 || source_height <= 0 || source_width > kMaxSourceSide ||
      source_height > kMaxSourceSide) {
    VPLog("screen encoder: refused source size %dx%d", source_width, source_height);
    return false;
  }
  x264_param_t param;
  x264_param_default(&param);
  ApplyScreenSettings(&param,
                      RateSettingsFor(bandwidth_kbps ? bandwidth_kbps : kDefaultBandwidthKBps));
  param.b_deblocking_filter = options.deblocking ? 1 : 0;
  param.b_cabac = options.cabac ? 1 : 0;
  // Close here frees whatever half opened, such as an encoder whose scaler failed.
  if (!OpenEncoder(&param) || !OpenScaler(source_width, source_height)) {
    Close();
    return false;
  }
  source_width_ = source_width;
  source_height_ = source_height;
  return true;
}

bool H264ScreenCodec::OpenEncoder(const void* param_record) {
  x264_param_t param;
  // The record travels as an untyped pointer so that the header need not include x264; a local
  // copy gives the library the non-const record it takes.
  std::memcpy(&param, param_record, sizeof param);
  encoder_ = x264_encoder_open(&param);
  if (!encoder_) {
    VPLog("screen encoder: x264 refused to open (%d kbit/s)", param.rc.i_bitrate);
    return false;
  }
  // The picture is made once per Open and survives ChangeRate, which reopens only the encoder.
  if (!picture_) {
    picture_ = new Picture;
    if (x264_picture_alloc(&picture_->in, X264_CSP_I420, kWidth, kHeight) < 0) {
      delete picture_;
      picture_ = nullptr;
      VPLog("screen encoder: no memory for the input picture");
      return false;
    }
    x264_picture_init(&picture_->out);
  }
  return true;
}

bool H264ScreenCodec::OpenScaler(int source_width, int source_height) {
  // A source of the stream's own size needs no scaling, only the colour
  // conversion: libyuv does it in a fraction of libswscale's time.
  if (source_width == kWidth && source_height == kHeight) return true;
  scaler_ = sws_getContext(source_width, source_height, AV_PIX_FMT_BGRA, kWidth, kHeight,
                           AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler_) VPLog("screen encoder: no scaler from %dx%d", source_width, source_height);
  return scaler_ != nullptr;
}

void H264ScreenCodec::CloseEncoder() {
  if (encoder_) x264_encoder_close(encoder_);
  encoder_ = nullptr;
}

void H264ScreenCodec::Close() {
  if (scaler_) sws_freeContext(scaler_);
  scaler_ = nullptr;
  CloseEncoder();
  if (picture_) {
    x264_picture_clean(&picture_->in);
    delete picture_;
    picture_ = nullptr;
  }
  // Zero sizes match no frame, so Convert fails until the next successful Open.
  source_width_ = source_height_ = 0;
}

bool H264ScreenCodec::ChangeRate(const RateSettings& rate) {
  if (!encoder_) return false;
  x264_param_t param;
  // Starts from the open encoder's parameters, so every setting but the two rates carries over.
  x264_encoder_parameters(encoder_, &param);
  param.rc.i_bitrate = rate.target_kbit;
  param.rc.i_vbv_max_bitrate = rate.vbv_max_kbit;
  // The record's texts belong to the open encoder (closing it frees them):
  // the new encoder, which copies them, is opened before the old one goes.
  x264_t* old = encoder_;
  encoder_ = nullptr;
  const bool opened = OpenEncoder(&param);
  x264_encoder_close(old);
  if (opened) return true;
  // The old encoder is already gone, so a failed reopen leaves the codec fully closed rather than
  // half open.
  Close();
  return false;
}

RateSettings H264ScreenCodec::CurrentRate() const {
  RateSettings rate;
  if (!encoder_) return rate;
  x264_param_t param;
  x264_encoder_parameters(encoder_, &param);
  rate.target_kbit = param.rc.i_bitrate;
  rate.vbv_max_kbit = param.rc.i_vbv_max_bitrate;
  rate.vbv_buffer_kbit = param.rc.i_vbv_buffer_size;
  return rate;
}

bool H264ScreenCodec::Deblocking() const {
  if (!encoder_) return false;
  x264_param_t param;
  x264_encoder_parameters(encoder_, &param);
  return param.b_deblocking_filter != 0;
}

bool H264ScreenCodec::Cabac() const {
  if (!encoder_) return false;
  x264_param_t param;
  x264_encoder_parameters(encoder_, &param);
  return param.b_cabac != 0;
}

bool H264ScreenCodec::Convert(const CapturedFrame& frame) {
  // A frame must match the size the scaler was opened for; a resized screen needs a new Open.
  if (!encoder_ || !picture_ || frame.width != source_width_ ||
      frame.height != source_height_ || !frame.pixels)
    return false;
  uint8_t* const* planes = picture_->in.img.plane;
  const int* strides = picture_->in.img.i_stride;
  if (!scaler_) {
    // Same size: libyuv's ARGB is BGRA in memory; BT.601 limited range, as
    // libswscale's default.
    return libyuv::ARGBToI420(frame.pixels, frame.width * 4, planes[0], strides[0], planes[1],
                              strides[1], planes[2], strides[2], kWidth, kHeight) == 0;
  }
  // BGRA is one packed plane of width x 4 bytes per row; the destination is the three I420 planes.
  const uint8_t* source[1] = {frame.pixels};
  const int source_stride[1] = {frame.width * 4};
  uint8_t* dest[3] = {planes[0], planes[1], planes[2]};
  const int dest_stride[3] = {strides[0], strides[1], strides[2]};
  // sws_scale reports the output rows written; anything but the full 1080 counts as failure.
  return sws_scale(scaler_, source, source_stride, 0, frame.height, dest, dest_stride) == kHeight;
}

bool H264ScreenCodec::Encode(std::vector<uint8_t>* bytes, std::vector<Span>* units, bool key) {
  bytes->clear();
  units->clear();
  if (!encoder_ || !picture_) return false;
  picture_->in.i_pts = pts_++;
  picture_->in.i_type = key ? X264_TYPE_IDR : X264_TYPE_AUTO;
  x264_nal_t* nals = nullptr;
  int count = 0;
  const int size = x264_encoder_encode(encoder_, &nals, &count, &picture_->in, &picture_->out);
  // A zero size yields no units but still succeeds.
  if (size < 0) return false;
  // Copied out, so that the units may be sent after the lock is released:
  // a rate change closes the encoder that owns the payloads.
  for (int i = 0; size > 0 && i < count; ++i) {
    const size_t n = static_cast<size_t>(nals[i].i_payload);
    // Each span records where its unit will start in bytes, taken before the unit is appended.
    units->push_back({bytes->size(), n});
    bytes->insert(bytes->end(), nals[i].p_payload, nals[i].p_payload + n);
  }
  return true;
}

const uint8_t* H264ScreenCodec::Plane(int i) const {
  return picture_ ? picture_->in.img.plane[i] : nullptr;
}

int H264ScreenCodec::Stride(int i) const { return picture_ ? picture_->in.img.i_stride[i] : 0; }
