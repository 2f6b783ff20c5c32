// The device's side of the PC-screen stream: it listens where a phone listens
// (TCP 7993), takes the receiver's connection, reads its messages, decodes
// the pictures with libavcodec, and can save the H.264 to a file.
//
// Stream messages, each prefixed with a length that counts the whole message
// including its 4 length bytes (big-endian):
//   video      | length | one NAL unit with its start code |
//   timestamp  | length | 00 00 01 | 00 | 01 | JSON {"act":3,"cmd":7,"timestamp":"<ms>"} |
//
// Everything from the network is checked: a length below 4 or above
// kMaxMessage ends the connection; a picture that does not decode is counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace device {

struct ScreenMessage {
  bool timestamp = false;         // a timestamp message; otherwise one NAL unit
  std::vector<uint8_t> payload;   // the NAL unit with its start code, or the JSON text
};

// Bytes in, messages out; no I/O. False once the stream broke its framing.
class ScreenStreamParser {
 public:
  static constexpr uint32_t kMaxMessage = 8u << 20;
  bool Feed(const uint8_t* data, size_t size, const std::function<void(ScreenMessage&)>& out);

 private:
  std::vector<uint8_t> buffer_;
  bool broken_ = false;
};

// Decodes NAL units into BGRA pictures: parameter sets and other non-picture
// units wait and go to the decoder with the next picture's slice.
class ScreenPictureDecoder {
 public:
  ScreenPictureDecoder();
  ~ScreenPictureDecoder();
  ScreenPictureDecoder(const ScreenPictureDecoder&) = delete;
  ScreenPictureDecoder& operator=(const ScreenPictureDecoder&) = delete;

  // True when a picture was completed; it is then in Picture().
  bool Decode(const std::vector<uint8_t>& nal);
  // Packed BGRA of the last picture.
  const std::vector<uint8_t>& Picture() const { return bgra_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  uint64_t Errors() const { return errors_; }

 private:
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* scaler_ = nullptr;
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> bgra_;
  int width_ = 0, height_ = 0;
  uint64_t errors_ = 0;
};

class ScreenReceiver {
 public:
  struct Options {
    uint16_t port = 7993;
    uint32_t bind_ip = 0;        // network byte order; 0 = every address
    std::string save_path;       // the video units, as an Annex B file
    bool decode = true;
    bool read = true;            // false: accept and then read nothing (a stalled device)
    int receive_buffer = 0;      // kernel receive queue to ask for; 0 leaves the system's
  };
  // Called on the receiving thread for each timestamp message with the
  // "timestamp" text, and after each decoded picture with its number.
  using TimestampCallback = std::function<void(const std::string& timestamp)>;
  using PictureCallback = std::function<void(uint64_t index)>;

  explicit ScreenReceiver(Options options) : options_(std::move(options)) {}
  ~ScreenReceiver() { Stop(); }
  ScreenReceiver(const ScreenReceiver&) = delete;
  ScreenReceiver& operator=(const ScreenReceiver&) = delete;

  // Binds the port and starts the receiving thread (call it on a thread of
  // the device's network namespace). False when the port cannot be bound.
  bool Start();
  void Stop();
  uint16_t Port() const { return port_; }

  void SetTimestampCallback(TimestampCallback callback);
  void SetPictureCallback(PictureCallback callback);

  uint64_t Connections() const { return connections_.load(); }
  // Connections the receiver ended (or that broke), every byte of them handled.
  uint64_t ConnectionsEnded() const { return connections_ended_.load(); }
  uint64_t BytesReceived() const { return bytes_.load(); }
  uint64_t VideoUnits() const { return units_.load(); }
  uint64_t Timestamps() const { return timestamps_.load(); }
  uint64_t Pictures() const { return pictures_.load(); }
  uint64_t DecodeErrors() const { return decode_errors_.load(); }
  bool FramingBroken() const { return framing_broken_.load(); }
  // Units received before each timestamp message (the receiver's count
  // between two of them), in order.
  std::vector<uint64_t> UnitsBeforeTimestamps();
  std::vector<std::string> TimestampTexts();
  // The last decoded picture (packed BGRA); false before the first.
  bool LatestPicture(std::vector<uint8_t>* bgra, int* width, int* height, uint64_t* index);

 private:
  void Run();
  void Serve(platform::Socket& connection);
  void Handle(ScreenMessage& message, ScreenPictureDecoder& decoder);

  Options options_;
  platform::Socket listener_;
  uint16_t port_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex connection_lock_;
  platform::Socket* connection_ = nullptr;  // the one being served, for Stop

  std::mutex lock_;
  TimestampCallback on_timestamp_;
  PictureCallback on_picture_;
  std::vector<uint64_t> units_before_timestamps_;
  std::vector<std::string> timestamp_texts_;
  std::vector<uint8_t> picture_;
  int width_ = 0, height_ = 0;
  FILE* file_ = nullptr;

  std::atomic<uint64_t> connections_{0}, connections_ended_{0}, bytes_{0}, units_{0}, timestamps_{0}, pictures_{0},
      decode_errors_{0};
  std::atomic<bool> framing_broken_{false};
};

}  // namespace device
