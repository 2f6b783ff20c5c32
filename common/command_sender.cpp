/*
 * Implements the send operations of the header. TcpJsonSend builds the whole frame, starts a
 * connect that does not wait and sends what the socket takes at once; Complete then waits for the
 * connect until the deadline fixed at construction and sends the rest blocking. Finish is the one
 * place a result is set and the socket closed, so every later Complete returns that stored result.
 * SendJsonCommand runs TcpJsonSend for TCP and otherwise sends one UDP datagram; SendBytes and
 * SendTestStream each open and close their own socket.
 */
#include "command_sender.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "debug_log.h"
#include "platform/socket.h"

using platform::Socket;

namespace {

// Serves as the TCP connect deadline, the UDP connect wait and the blocking send time-out in
// Complete.
constexpr uint32_t kConnectTimeoutMs = 5000;
constexpr uint32_t kDatagramTimeoutMs = 10000;
// What a blocking connect to a silent host costs before it gives up.
constexpr uint32_t kTestStreamConnectTimeoutMs = 21000;
constexpr uint32_t kTestStreamSendTimeoutMs = 5000;
constexpr uint32_t kTestStreamTotalMs = 60000;

// The kind byte 0x01 goes in front of the text; a partial send counts as failure, as a datagram is
// one message.
bool SendUdpMessage(Socket& socket, const std::string& json) {
  std::string datagram(1, '\x01');
  datagram += json;
  return socket.Send(datagram.data(), datagram.size()) == static_cast<int>(datagram.size());
}

}  // namespace

// The connect deadline starts here, so Complete's wait counts the time since construction, not
// since its own call.
TcpJsonSend::TcpJsonSend(const std::string& json, const std::string& address, uint16_t port)
    : json_(json),
      address_(address),
      connect_deadline_(std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(kConnectTimeoutMs)) {
  // An empty destination finishes at once with 1, before any socket is made.
  if (address.empty()) {
    Finish(1);
    return;
  }
  // The limit is 65532 bytes, giving a total of exactly 0xFFFF.
  if (json.size() > kMaxJsonFrameText) {
    // The 16-bit length would wrap and the device would read garbage.
    VPLog("Json Command too long for a frame (%zu bytes), not sent to %s", json.size(),
          address.c_str());
    Finish(-1);
    return;
  }
  uint32_t ip = 0;
  if (!platform::TextToIpv4(address, &ip)) {
    VPLog("connect error = %d", platform::kSockErrInvalid);
    Finish(-1);
    return;
  }
  socket_ = Socket::Tcp();
  if (!socket_.IsValid()) {
    VPLog("Could not create valid socket, errcode = %d.", platform::LastSocketError());
    Finish(-1);
    return;
  }
  // The length counts the 3 header bytes: a 10-byte text gives 13, sent as 0x00 0x0D, then 0x01
  // and the text.
  const size_t total = json.size() + 3;
  frame_.reserve(total);
  frame_ += static_cast<char>(total >> 8);
  frame_ += static_cast<char>(total & 0xFF);
  frame_ += '\x01';
  frame_ += json;
  const int err = socket_.StartConnect(ip, port);
  if (err == platform::kSockErrWouldBlock) return;  // the handshake is under way
  if (err != 0) {
    ConnectFailed(err);
    return;
  }
  // The connect ended at once, so the frame can go out straight away.
  connected_ = true;
  SendWithoutWaiting();
}

// Sends until the socket would block; sent_ keeps the offset so Complete continues from there. A
// zero or failed send other than would-block ends with -1.
void TcpJsonSend::SendWithoutWaiting() {
  while (sent_ < frame_.size()) {
    const int sent = socket_.Send(frame_.data() + sent_, frame_.size() - sent_);
    if (sent < 0 && platform::LastSocketError() == platform::kSockErrWouldBlock) return;
    if (sent <= 0) {
      Finish(-1);
      return;
    }
    sent_ += static_cast<size_t>(sent);
  }
  VPLog("Json Command Sent over : %s", json_.c_str());
  Finish(0);
}

// The wait left until the deadline is clamped at 0, so a Complete called after the deadline only
// polls the connect once.
int TcpJsonSend::Complete() {
  if (finished_) return result_;
  if (!connected_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        connect_deadline_ - std::chrono::steady_clock::now());
    const int err = socket_.WaitConnected(static_cast<uint32_t>(std::max<int64_t>(left.count(), 0)));
    if (err != 0) {
      ConnectFailed(err);
      return result_;
    }
    connected_ = true;
  }
  // The rest is sent blocking; a device that stops reading ends it after
  // the send time-out instead of holding the sending thread for good.
  socket_.SetNonBlocking(false);
  socket_.SetSendTimeout(kConnectTimeoutMs);
  if (!socket_.SendAll(frame_.data() + sent_, frame_.size() - sent_)) {
    Finish(-1);
    return result_;
  }
  sent_ = frame_.size();
  VPLog("Json Command Sent over : %s", json_.c_str());
  Finish(0);
  return result_;
}

// Logs the same lines as the UDP path of SendJsonCommand, chosen by whether err is the time-out
// code, then ends with -1.
void TcpJsonSend::ConnectFailed(int err) {
  if (err == platform::kSockErrTimedOut)
    VPLog("Failed to Send Json Command, errcode = %d, %s:\n%s", err, address_.c_str(),
          json_.c_str());
  else
    VPLog("sending command connection time out");
  Finish(-1);
}

void TcpJsonSend::Finish(int result) {
  result_ = result;
  finished_ = true;
  socket_.Close();
}

// The TCP path is construction followed by Complete, so its result and log lines match
// TcpJsonSend's.
int SendJsonCommand(const std::string& json, const std::string& address, uint16_t port,
                    int transport) {
  if (address.empty()) return 1;
  if (transport == kTransportTcp) return TcpJsonSend(json, address, port).Complete();
  uint32_t ip = 0;
  if (!platform::TextToIpv4(address, &ip)) {
    VPLog("connect error = %d", platform::kSockErrInvalid);
    return -1;
  }
  Socket socket = Socket::Udp();
  if (!socket.IsValid()) {
    VPLog("Could not create valid socket, errcode = %d.", platform::LastSocketError());
    return -1;
  }
  int err = socket.Connect(ip, port, kConnectTimeoutMs);
  if (err == platform::kSockErrTimedOut) {
    VPLog("Failed to Send Json Command, errcode = %d, %s:\n%s", err, address.c_str(), json.c_str());
    return -1;
  }
  if (err != 0) {
    VPLog("sending command connection time out");
    return -1;
  }
  // A partial datagram returns -1 without a log line.
  if (!SendUdpMessage(socket, json)) return -1;
  VPLog("Json Command Sent over : %s", json.c_str());
  return 0;
}

// A size of 0 sends the single byte 0x00, the keep-alive form; otherwise 4 payload bytes make a
// 5-byte datagram. The return is Send's own count.
int SendBytes(const void* payload, size_t size, const std::string& address, uint16_t port) {
  uint32_t ip = 0;
  if (!platform::TextToIpv4(address, &ip)) return -1;
  Socket socket = Socket::Udp();
  if (!socket.IsValid() || socket.Connect(ip, port, kDatagramTimeoutMs) != 0) return -1;
  std::vector<uint8_t> datagram(size + 1);
  datagram[0] = 0;
  if (size) std::copy_n(static_cast<const uint8_t*>(payload), size, datagram.begin() + 1);
  return socket.Send(datagram.data(), datagram.size());
}

int SendTestStream(const std::string& address, uint16_t port) {
  uint32_t ip = 0;
  if (!platform::TextToIpv4(address, &ip)) return -1;
  Socket socket = Socket::Tcp();
  if (!socket.IsValid() || socket.Connect(ip, port, kTestStreamConnectTimeoutMs) != 0) return -1;
  // A device that stops reading ends the test instead of holding its thread:
  // each block may wait kTestStreamSendTimeoutMs, the whole test
  // kTestStreamTotalMs.
  socket.SetSendTimeout(kTestStreamSendTimeoutMs);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kTestStreamTotalMs);
  // Built once and shared by every call: 4096 blocks of 1024 bytes of 0x5A, 4 MiB in all.
  static const std::vector<uint8_t> block(1024, 0x5A);
  for (int i = 0; i < 4096; ++i) {
    if (!socket.SendAll(block.data(), block.size())) break;
    // Checked after each block, so a test may run past 60 s by up to one block's 5 s send
    // time-out; neither end nor a failed send changes the 0 result.
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  return 0;
}
