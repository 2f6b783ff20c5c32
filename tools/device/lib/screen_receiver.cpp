/*
 * Receives the PC's screen stream on a TCP port. A thread accepts one connection at a time, and
 * ScreenStreamParser splits its bytes into length-prefixed messages. Handle treats each message
 * either as a timestamp, which is recorded and passed to a callback, or as a video unit, which is
 * counted, optionally written to a file and optionally decoded by ScreenPictureDecoder into a BGRA
 * picture. Timestamps, the latest picture and the callbacks are guarded by lock_. Stop shuts down
 * the listener and the current connection, so the thread's blocking calls return before it is
 * joined.
 */
#include "screen_receiver.h"

#include <json/reader.h>
#include <json/value.h>
#include <poll.h>

#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace device {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The NAL type of a unit with a 3- or 4-byte start code; for example, 00 00 01 65 gives 5. A unit
// without a start code gives -1.
int NalType(const std::vector<uint8_t>& nal) {
  if (nal.size() >= 4 && nal[0] == 0 && nal[1] == 0 && nal[2] == 1) return nal[3] & 0x1F;
  if (nal.size() >= 5 && nal[0] == 0 && nal[1] == 0 && nal[2] == 0 && nal[3] == 1)
    return nal[4] & 0x1F;
  return -1;
}

}  // namespace

bool ScreenStreamParser::Feed(const uint8_t* data, size_t size,
                              const std::function<void(ScreenMessage&)>& out) {
  // Once the framing is broken, every later feed is refused, because the stream cannot be
  // resynchronised.
  if (broken_) return false;
  buffer_.insert(buffer_.end(), data, data + size);
  size_t at = 0;
  // Each message is a 4-byte big-endian length, counting itself, followed by the body. Fewer than
  // 4 bytes, or an incomplete message, waits for more data.
  while (buffer_.size() - at >= 4) {
    const uint32_t length = BigEndian32(&buffer_[at]);
    // A length below 4 cannot even cover its own prefix; one above kMaxMessage would let the
    // buffer grow without bound.
    if (length < 4 || length > kMaxMessage) {
      broken_ = true;
      return false;
    }
    if (buffer_.size() - at < length) break;
    ScreenMessage message;
    const uint8_t* body = &buffer_[at + 4];
    const size_t n = length - 4;
    // A body starting 00 00 01 00 01 marks a timestamp, and those five bytes are stripped. For
    // example, length 12 gives an 8-byte body, and with the marker a 3-byte payload.
    message.timestamp =
        n >= 5 && body[0] == 0 && body[1] == 0 && body[2] == 1 && body[3] == 0 && body[4] == 1;
    if (message.timestamp)
      message.payload.assign(body + 5, body + n);
    else
      message.payload.assign(body, body + n);
    // The consumed bytes are erased once, after the loop, rather than after each message.
    at += length;
    out(message);
  }
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

ScreenPictureDecoder::ScreenPictureDecoder() {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec) return;
  context_ = avcodec_alloc_context3(codec);
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  // A context that cannot be opened is freed and set to null, so Decode then refuses.
  if (context_ && avcodec_open2(context_, codec, nullptr) < 0) avcodec_free_context(&context_);
}

ScreenPictureDecoder::~ScreenPictureDecoder() {
  sws_freeContext(scaler_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&context_);
}

bool ScreenPictureDecoder::Decode(const std::vector<uint8_t>& nal) {
  if (!context_ || !packet_ || !frame_) return false;
  // Units that are not slices are kept and sent together with the next slice (type 1 or 5) as one
  // packet.
  pending_.insert(pending_.end(), nal.begin(), nal.end());
  const int type = NalType(nal);
  if (type != 1 && type != 5) return false;  // waits for the picture's slice
  packet_->data = pending_.data();
  packet_->size = static_cast<int>(pending_.size());
  const int sent = avcodec_send_packet(context_, packet_);
  // Cleared whether or not the send succeeded, so a rejected packet is dropped and not retried.
  pending_.clear();
  if (sent < 0) {
    ++errors_;
    return false;
  }
  bool got = false;
  // Drains every frame the decoder has ready; only the last one converted stays in bgra_.
  while (avcodec_receive_frame(context_, frame_) == 0) {
    const int w = frame_->width, h = frame_->height;
    // Converts to BGRA at the same size; the cached context is reused while size and format stay
    // the same.
    scaler_ = sws_getCachedContext(scaler_, w, h, static_cast<AVPixelFormat>(frame_->format), w,
                                   h, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler_) continue;
    bgra_.resize(static_cast<size_t>(w) * h * 4);
    uint8_t* dest[1] = {bgra_.data()};
    const int stride[1] = {w * 4};
    sws_scale(scaler_, frame_->data, frame_->linesize, 0, h, dest, stride);
    width_ = w;
    height_ = h;
    got = true;
  }
  // The error flags are read from the last frame and counted at most once per call.
  if (frame_->decode_error_flags) ++errors_;
  return got;
}

bool ScreenReceiver::Start() {
  listener_ = platform::Socket::Tcp();
  if (listener_.IsValid() && options_.receive_buffer > 0)
    listener_.SetReceiveBufferSize(options_.receive_buffer);  // accepted sockets inherit it
  if (!listener_.IsValid() || !listener_.Bind(options_.bind_ip, options_.port) ||
      !listener_.Listen(4))
    return false;
  // With port 0 in the options the system chooses, and the bound port is read back here.
  port_ = listener_.LocalAddress().port;
  if (!options_.save_path.empty()) file_ = std::fopen(options_.save_path.c_str(), "wb");
  running_ = true;
  thread_ = std::thread(&ScreenReceiver::Run, this);
  return true;
}

void ScreenReceiver::Stop() {
  // The exchange makes a second Stop, such as the destructor's, do nothing.
  if (!running_.exchange(false)) return;
  listener_.Shutdown();
  {
    std::lock_guard<std::mutex> lock(connection_lock_);
    // Wakes the thread blocked in Recv. This is done under connection_lock_, so Run cannot clear
    // the pointer meanwhile.
    if (connection_) connection_->Shutdown();
  }
  if (thread_.joinable()) thread_.join();
  listener_.Close();
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void ScreenReceiver::SetTimestampCallback(TimestampCallback callback) {
  std::lock_guard<std::mutex> lock(lock_);
  on_timestamp_ = std::move(callback);
}

void ScreenReceiver::SetPictureCallback(PictureCallback callback) {
  std::lock_guard<std::mutex> lock(lock_);
  on_picture_ = std::move(callback);
}

std::vector<uint64_t> ScreenReceiver::UnitsBeforeTimestamps() {
  std::lock_guard<std::mutex> lock(lock_);
  return units_before_timestamps_;
}

std::vector<std::string> ScreenReceiver::TimestampTexts() {
  std::lock_guard<std::mutex> lock(lock_);
  return timestamp_texts_;
}

bool ScreenReceiver::LatestPicture(std::vector<uint8_t>* bgra, int* width, int* height,
                                   uint64_t* index) {
  std::lock_guard<std::mutex> lock(lock_);
  if (picture_.empty()) return false;
  *bgra = picture_;
  *width = width_;
  *height = height_;
  // The index is the number of pictures decoded so far; comparing it between calls shows whether a
  // new picture arrived.
  if (index) *index = pictures_.load();
  return true;
}

void ScreenReceiver::Run() {
  while (running_.load()) {
    platform::Socket connection = listener_.Accept();
    // After Stop's shutdown, Accept fails and the loop then sees running_ false.
    if (!connection.IsValid()) continue;
    ++connections_;
    {
      std::lock_guard<std::mutex> lock(connection_lock_);
      // Points at a local of this loop, valid only until it is cleared below.
      connection_ = &connection;
    }
    Serve(connection);
    ++connections_ended_;
    std::lock_guard<std::mutex> lock(connection_lock_);
    connection_ = nullptr;
  }
}

void ScreenReceiver::Serve(platform::Socket& connection) {
  if (!options_.read) {
    // A stalled device: the connection stays open, nothing is read.
    while (running_.load()) {
      // POLLRDHUP reports the peer's close without reading any data, and the 50 ms wait lets Stop
      // end the loop.
      pollfd p{connection.Fd(), POLLRDHUP, 0};
      if (poll(&p, 1, 50) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
    }
    return;
  }
  // A new parser and decoder for each connection, so framing and decoding start afresh.
  ScreenStreamParser parser;
  ScreenPictureDecoder decoder;
  std::vector<uint8_t> buffer(64 * 1024);
  while (running_.load()) {
    const int n = connection.Recv(buffer.data(), buffer.size());
    if (n <= 0) return;
    bytes_ += static_cast<uint64_t>(n);
    const bool ok = parser.Feed(buffer.data(), static_cast<size_t>(n),
                                [&](ScreenMessage& message) { Handle(message, decoder); });
    if (!ok) {
      // A framing error ends only this connection; Run goes back to accepting.
      framing_broken_ = true;
      return;
    }
  }
}

void ScreenReceiver::Handle(ScreenMessage& message, ScreenPictureDecoder& decoder) {
  if (message.timestamp) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* text = reinterpret_cast<const char*>(message.payload.data());
    std::string stamp;
    // stamp stays empty unless the text is a JSON object with a string "timestamp"; the raw text
    // is recorded either way.
    if (reader->parse(text, text + message.payload.size(), &value, nullptr) && value.isObject() &&
        value["timestamp"].isString())
      stamp = value["timestamp"].asString();
    TimestampCallback callback;
    {
      std::lock_guard<std::mutex> lock(lock_);
      // Records how many video units came before this timestamp.
      units_before_timestamps_.push_back(units_.load());
      timestamp_texts_.emplace_back(text, message.payload.size());
      // The callback is copied under the lock and called outside it, so it may call the receiver's
      // locking getters.
      callback = on_timestamp_;
    }
    ++timestamps_;
    if (callback && !stamp.empty()) callback(stamp);
    return;
  }
  ++units_;
  // Units are written before any decoding, so the file holds every unit even when decoding is off
  // or fails.
  if (file_) std::fwrite(message.payload.data(), 1, message.payload.size(), file_);
  if (!options_.decode) return;
  const bool got = decoder.Decode(message.payload);
  decode_errors_ = decoder.Errors();
  if (!got) return;
  PictureCallback callback;
  {
    std::lock_guard<std::mutex> lock(lock_);
    picture_ = decoder.Picture();
    width_ = decoder.Width();
    height_ = decoder.Height();
    callback = on_picture_;
  }
  // The first picture has index 1.
  const uint64_t index = ++pictures_;
  if (callback) callback(index);
}

}  // namespace device
