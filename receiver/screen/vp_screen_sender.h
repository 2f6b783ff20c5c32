// The PC-screen stream to the device: the receiver connects to the device's
// port 7993 and writes two kinds of message, each prefixed with a length that
// counts the whole message including its 4 length bytes:
//
//   video      | length = n + 4 (4, big-endian) | one NAL unit, Annex B start code included (n) |
//   timestamp  | length = j + 9 (4, big-endian) | 00 00 01 | 00 | 01 | JSON text (j) |
//
// The timestamp JSON is {"act":3,"cmd":7,"timestamp":"<process clock, ms>"} in
// the receiver's text form; it follows every 25th unit sent, and the device
// echoes it (act 3 cmd 25) so that the delay can be measured.
//
// Threads: the encoder thread is the only writer and makes the connection
// (so that a device that never answers holds nobody else); Interrupt, from
// any thread, ends a connect or send in progress. A device that stops
// reading stalls only this stream: a send waits at most kSendTimeoutMs, then
// the connection is dropped (its framing is lost) and made again at most
// once a second. A new connection starts at the next parameter sets (the
// encoder is asked for a key picture), so the device's decoder never sees a
// picture without its references.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "nal_unit_sink.h"
#include "platform/socket.h"
#include "screen_clock.h"

class VPScreenSender : public NalUnitSink {
 public:
  static constexpr uint32_t kConnectTimeoutMs = 3000;
  static constexpr uint32_t kSendTimeoutMs = 2000;
  static constexpr uint64_t kReconnectPauseMs = 1000;
  static constexpr uint32_t kTimestampEvery = 25;
  // The longest timestamp message: 9 bytes before the text and the text
  // with a 20-digit clock.
  static constexpr size_t kMaxTimestampMessage = 128;

  explicit VPScreenSender(ScreenClock& clock);
  VPScreenSender(const VPScreenSender&) = delete;
  VPScreenSender& operator=(const VPScreenSender&) = delete;

  // Where the next connection goes (address in network byte order). The
  // connection itself is made before the next unit is sent.
  void SetDestination(uint32_t ip_net, uint16_t port);
  // Shuts down and closes any previous connection and connects now (on the
  // calling thread). True when connected; failures are only logged.
  bool Connect();
  // Ends a blocked connect or send at once (the stop of a period); no new
  // connection is made until the next SetDestination, so a unit the encoder
  // hands over while it is being stopped cannot open one that would stay open.
  void Interrupt();

  void SendNal(const uint8_t* nal, size_t size) override;
  bool TakeKeyFrameRequest() override { return key_frame_wanted_.exchange(false); }

  // NAL units handed over since creation (never reset); timestamp messages sent.
  uint32_t UnitsCounted() const { return units_.load(); }
  uint32_t TimestampsSent() const { return timestamps_.load(); }
  bool IsConnected();

  // The timestamp message for a clock value: its bytes into out (at least
  // kMaxTimestampMessage long); returns its length.
  static size_t FormatTimestampMessage(uint64_t clock_ms, uint8_t* out);

 private:
  bool SendUnit(const uint8_t* nal, size_t size);
  void SendTimestamp();
  void Drop(const char* why);

  ScreenClock& clock_;
  std::mutex lock_;  // the socket's lifetime (close vs. interrupt) and the destination
  platform::Socket socket_;
  uint32_t ip_ = 0;
  uint16_t port_ = 0;
  bool connect_wanted_ = false;  // a new destination waits for its connection
  bool interrupted_ = false;     // stopped: no connection until the next destination
  uint64_t last_attempt_ms_ = 0;
  bool attempted_ = false;
  std::atomic<uint32_t> units_{0};
  std::atomic<uint32_t> timestamps_{0};
  std::atomic<bool> key_frame_wanted_{false};
  bool awaiting_key_ = false;  // encoder thread only: units wait for parameter sets
};
