// The stateless send operations towards devices and the local service. Each
// call opens its own socket, sends and closes it again.
//
// Wire forms (identical to what the receiver accepts):
//   JSON over TCP:         | len hi | len lo | 0x01 | JSON text ... |   len = text + 3, big-endian
//   JSON over UDP:         | 0x01 | JSON text ... |                     one datagram
//   byte stream over UDP:  | 0x00 | payload ... |                       one datagram
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/socket.h"

inline constexpr int kTransportUdp = 0;
inline constexpr int kTransportTcp = 1;

// Longest JSON text a TCP frame can carry (16-bit total length minus 3).
inline constexpr size_t kMaxJsonFrameText = 0xFFFF - 3;

// Sends one JSON message. transport 1 is TCP (connect waits at most 5 s),
// any other value UDP. Returns 0 when sent, 1 when the destination is empty
// (nothing is sent), -1 on failure, including a text too long for the frame.
int SendJsonCommand(const std::string& json, const std::string& address, uint16_t port,
                    int transport);

// One JSON message over TCP in two steps, for a caller that must not wait on
// the network: the constructor connects and sends as far as it can without
// waiting (a peer on this host or one switch away usually takes the whole
// message at once); Complete waits for the rest, the connect at most 5 s
// from construction and each later send at most 5 s. Bytes and log lines are
// those of SendJsonCommand, which is construction followed by Complete.
class TcpJsonSend {
 public:
  TcpJsonSend(const std::string& json, const std::string& address, uint16_t port);
  TcpJsonSend(const TcpJsonSend&) = delete;
  TcpJsonSend& operator=(const TcpJsonSend&) = delete;

  // True when nothing is left to wait for; Result is then final.
  bool Finished() const { return finished_; }
  // 0 sent, 1 empty destination (nothing sent), -1 failure.
  int Result() const { return result_; }
  // Waits for what is left; returns Result.
  int Complete();

 private:
  void SendWithoutWaiting();
  void ConnectFailed(int err);
  void Finish(int result);

  std::string json_;
  std::string address_;
  std::string frame_;
  size_t sent_ = 0;
  platform::Socket socket_;
  bool connected_ = false;
  bool finished_ = false;
  int result_ = -1;
  std::chrono::steady_clock::time_point connect_deadline_;
};

// Sends kind byte 0 and the payload as one UDP datagram. Returns the bytes
// sent (size + 1) or -1.
int SendBytes(const void* payload, size_t size, const std::string& address, uint16_t port);

// Sends 4096 blocks of 1024 bytes over one TCP connection, the bandwidth test
// for PC-screen mirroring. 0 after sending (a device that stops reading for
// 5 s, or a test longer than 60 s, ends it early), -1 when the connection fails.
int SendTestStream(const std::string& address, uint16_t port);
