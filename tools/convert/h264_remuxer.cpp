/*
 * Rewraps a raw H.264 stream into an MP4 file with libavformat, without re-encoding the pictures.
 * RemuxH264ToMp4 opens the input with the h264 demuxer forced. Remux then checks that it holds
 * exactly one H.264 stream, picks a picture rate, writes every packet with timestamps it makes up,
 * and writes the trailer. Output goes to a ".converting" file beside the target, is renamed over
 * it only on success, and is removed otherwise. Input, Output and Packet free their FFmpeg objects
 * in their destructors, so each early return in Remux releases them.
 */
#include "h264_remuxer.h"

#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace {

constexpr AVRational kFallbackRate{25, 1};
constexpr int kMaxRate = 240;

// The "file:" prefix keeps a name such as "a:b.h264" from being read as a
// protocol.
std::string FileUrl(const std::string& path) { return "file:" + path; }

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The picture rate the stream's own timing information gives, when sensible.
AVRational PictureRate(const AVStream* stream) {
  // avg_frame_rate is tried first, then r_frame_rate, and a rate must lie between 1/1 and 240/1
  // inclusive. With avg 0/0 and r 30/1 the result is 30/1. With both at 1000/1 it is
  // kFallbackRate, 25/1.
  for (AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
    if (rate.num > 0 && rate.den > 0 && av_cmp_q(rate, AVRational{kMaxRate, 1}) <= 0 &&
        av_cmp_q(rate, AVRational{1, 1}) >= 0)
      return rate;
  }
  return kFallbackRate;
}

struct Input {
  AVFormatContext* context = nullptr;
  ~Input() { avformat_close_input(&context); }
};

struct Output {
  AVFormatContext* context = nullptr;
  bool opened = false;
  // The muxer context exists before avio_open succeeds, so pb is closed only once opened is set.
  ~Output() {
    if (context && opened) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};

struct Packet {
  AVPacket* packet = av_packet_alloc();
  ~Packet() { av_packet_free(&packet); }
};

// Beside the output, under a name that a listing of "*.mp4*" does not show.
std::string TempPath(const std::string& output_path) {
  // "clip.mp4" becomes "clip.converting"; "clip.mov" becomes "clip.mov.converting".
  std::string base = output_path;
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".mp4") == 0) base.resize(base.size() - 4);
  return base + ".converting";
}

// Always returns -1, so callers can return its result directly.
int Fail(std::string* error, const std::string& what, int code) {
  *error = what + ": " + AvError(code);
  return -1;
}

int Remux(Input& input, Output& output, const std::string& temp_path, std::string* error) {
  int code = avformat_find_stream_info(input.context, nullptr);
  if (code < 0) return Fail(error, "no stream information", code);
  // The output gets one stream and every packet is written to index 0, so any other input shape is
  // refused.
  if (input.context->nb_streams != 1 ||
      input.context->streams[0]->codecpar->codec_id != AV_CODEC_ID_H264) {
    *error = "the input is not an H.264 stream";
    return -1;
  }
  AVStream* in_stream = input.context->streams[0];
  const AVRational rate = PictureRate(in_stream);
  // At 25/1 this is 1/25 s, so a timestamp step of 1 is one picture.
  const AVRational picture_time = av_inv_q(rate);

  code = avformat_alloc_output_context2(&output.context, nullptr, "mp4", nullptr);
  if (code < 0) return Fail(error, "no MP4 muxer", code);
  AVStream* out_stream = avformat_new_stream(output.context, nullptr);
  if (!out_stream) return Fail(error, "no output stream", AVERROR(ENOMEM));
  code = avcodec_parameters_copy(out_stream->codecpar, in_stream->codecpar);
  if (code < 0) return Fail(error, "stream parameters", code);
  // Clearing the tag lets the MP4 muxer choose its own tag instead of keeping the raw demuxer's.
  out_stream->codecpar->codec_tag = 0;
  // This time base is only a request; avformat_write_header may change it, which is why packets
  // are later rescaled to out_stream->time_base as it stands then.
  out_stream->time_base = picture_time;
  out_stream->avg_frame_rate = rate;

  code = avio_open(&output.context->pb, FileUrl(temp_path).c_str(), AVIO_FLAG_WRITE);
  if (code < 0) return Fail(error, "cannot write " + temp_path, code);
  output.opened = true;
  code = avformat_write_header(output.context, nullptr);
  if (code < 0) return Fail(error, "MP4 header", code);

  // The raw stream has no timestamps: pictures follow each other at the
  // stream's rate in the order they are stored.
  Packet packet;
  int64_t index = 0;
  while ((code = av_read_frame(input.context, packet.packet)) >= 0) {
    packet.packet->stream_index = 0;
    // Picture n gets pts = dts = n in picture_time units: at 25/1, the 51st packet (index 50)
    // lands at 2 s.
    packet.packet->pts = packet.packet->dts = index++;
    packet.packet->duration = 1;
    packet.packet->pos = -1;
    av_packet_rescale_ts(packet.packet, picture_time, out_stream->time_base);
    code = av_interleaved_write_frame(output.context, packet.packet);
    if (code < 0) return Fail(error, "writing a picture", code);
  }
  // A normal end of input is AVERROR_EOF; any other negative code is a read failure.
  if (code != AVERROR_EOF) return Fail(error, "reading the stream", code);
  // An input with no packets is refused, so an empty MP4 never replaces OUT.
  if (index == 0) {
    *error = "the stream holds no picture";
    return -1;
  }
  code = av_write_trailer(output.context);
  if (code < 0) return Fail(error, "MP4 trailer", code);
  return 0;
}

}  // namespace

int RemuxH264ToMp4(const std::string& input_path, const std::string& output_path,
                   std::string* error) {
  av_log_set_level(AV_LOG_ERROR);
  Input input;
  // The format is forced instead of probed from the file's contents or name.
  const AVInputFormat* raw = av_find_input_format("h264");
  int code = avformat_open_input(&input.context, FileUrl(input_path).c_str(), raw, nullptr);
  if (code < 0) return Fail(error, "cannot read " + input_path, code);

  const std::string temp_path = TempPath(output_path);
  int result;
  {
    Output output;
    result = Remux(input, output, temp_path, error);
  }
  if (result == 0 && std::rename(temp_path.c_str(), output_path.c_str()) != 0) {
    *error = "cannot rename " + temp_path + " to " + output_path;
    result = -1;
  }
  // After any failure, including a failed rename, the temporary is deleted and OUT stays as it
  // was.
  if (result != 0) std::remove(temp_path.c_str());
  return result;
}
