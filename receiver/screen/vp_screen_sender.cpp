#include "vp_screen_sender.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/debug_log.h"
#include "common/device_protocol.h"

namespace {

void PutBigEndian32(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

constexpr int kNalSequenceParameterSet = 7;

// The type of a unit that opens with a 3- or 4-byte start code; -1 otherwise.
int NalType(const uint8_t* nal, size_t size) {
  if (size >= 4 && nal[0] == 0 && nal[1] == 0 && nal[2] == 1) return nal[3] & 0x1F;
  if (size >= 5 && nal[0] == 0 && nal[1] == 0 && nal[2] == 0 && nal[3] == 1) return nal[4] & 0x1F;
  return -1;
}

}  // namespace

VPScreenSender::VPScreenSender(ScreenClock& clock) : clock_(clock) {}

void VPScreenSender::SetDestination(uint32_t ip_net, uint16_t port) {
  std::lock_guard<std::mutex> lock(lock_);
  ip_ = ip_net;
  port_ = port;
  connect_wanted_ = true;
  interrupted_ = false;
}

bool VPScreenSender::Connect() {
  uint32_t ip;
  uint16_t port;
  platform::Socket socket = platform::Socket::Tcp();
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (socket_.IsValid()) socket_.Shutdown();
    socket_.Close();
    connect_wanted_ = false;
    ip = ip_;
    port = port_;
    last_attempt_ms_ = clock_.ProcessMs();
    attempted_ = true;
    if (!socket.IsValid()) return false;
    socket.SetNoDelay(true);
    socket.SetSendTimeout(kSendTimeoutMs);
    // Published before connecting, so that Interrupt can end the attempt.
    socket_ = std::move(socket);
  }
  const int result = socket_.Connect(ip, port, kConnectTimeoutMs);
  if (result != 0) {
    VPLog("screen stream: no connection to %s:%u (%d)", platform::Ipv4ToText(ip).c_str(), port,
          result);
    std::lock_guard<std::mutex> lock(lock_);
    socket_.Close();
    return false;
  }
  awaiting_key_ = true;
  VPLog("screen stream: connected to %s:%u", platform::Ipv4ToText(ip).c_str(), port);
  return true;
}

void VPScreenSender::Interrupt() {
  std::lock_guard<std::mutex> lock(lock_);
  interrupted_ = true;
  connect_wanted_ = false;
  if (socket_.IsValid()) socket_.Shutdown();
}

bool VPScreenSender::IsConnected() {
  std::lock_guard<std::mutex> lock(lock_);
  return socket_.IsValid();
}

void VPScreenSender::Drop(const char* why) {
  VPLog("screen stream: %s; the connection is dropped", why);
  std::lock_guard<std::mutex> lock(lock_);
  // Reset rather than closed: the device may have stopped reading, and a
  // close would leave our unsent units queued behind its full window.
  socket_.SetAbortOnClose();
  socket_.Close();
}

void VPScreenSender::SendNal(const uint8_t* nal, size_t size) {
  ++units_;
  bool connect_now;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // A new destination connects at once; a lost connection is made again at
    // most once a second, so a device that refuses is not flooded.
    connect_now = !interrupted_ &&
                  (connect_wanted_ ||
                   (!socket_.IsValid() && ip_ != 0 &&
                    (!attempted_ || clock_.ProcessMs() - last_attempt_ms_ >= kReconnectPauseMs)));
  }
  if (connect_now && !Connect()) return;
  if (!IsConnected()) return;  // the unit is lost
  if (awaiting_key_) {
    // A new connection starts at parameter sets, so that the device's decoder
    // never sees a picture that refers to one it has not had.
    if (NalType(nal, size) != kNalSequenceParameterSet) {
      key_frame_wanted_ = true;
      return;
    }
    awaiting_key_ = false;
  }
  if (!SendUnit(nal, size)) {
    Drop("a unit could not be sent");
    return;
  }
  if (units_.load() % kTimestampEvery == 0) SendTimestamp();
}

bool VPScreenSender::SendUnit(const uint8_t* nal, size_t size) {
  uint8_t prefix[4];
  PutBigEndian32(static_cast<uint32_t>(size + 4), prefix);
  return socket_.SendAll(prefix, sizeof prefix) && socket_.SendAll(nal, size);
}

void VPScreenSender::SendTimestamp() {
  uint8_t message[kMaxTimestampMessage];
  const size_t length = FormatTimestampMessage(clock_.ProcessMs(), message);
  if (!socket_.SendAll(message, length)) {
    Drop("a timestamp could not be sent");
    return;
  }
  ++timestamps_;
}

size_t VPScreenSender::FormatTimestampMessage(uint64_t clock_ms, uint8_t* out) {
  // The receiver's JSON text form of {"act":3,"cmd":7,"timestamp":"<ms>"},
  // written without the JSON library so that the stream allocates nothing;
  // the tests compare it with DeviceJsonText.
  char* text = reinterpret_cast<char*>(out + 9);
  const int j = std::snprintf(text, kMaxTimestampMessage - 9,
                              "{\n   \"act\" : %d,\n   \"cmd\" : 7,\n   \"timestamp\" : \"%" PRIu64
                              "\"\n}\n",
                              kActScreenMirror, clock_ms);
  PutBigEndian32(static_cast<uint32_t>(j + 9), out);
  out[4] = 0x00;
  out[5] = 0x00;
  out[6] = 0x01;
  out[7] = 0x00;  // NAL header of type 0
  out[8] = 0x01;
  return static_cast<size_t>(j) + 9;
}
