// A stand-in for the whiteboard program on a loopback port: records every
// frame of each exchange and answers a query with a prepared reply.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <json/value.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/device_json.h"
#include "platform/socket.h"

// One frame as read off the wire: the 32-bit code and the JSON text that followed it.
struct WhiteboardFrame {
  int code = 0;
  std::string json;
};

// Handles connections one after another on a background thread. A connection's frames are stored
// only once it ends, so Exchanges lists finished connections.
class FakeWhiteboard {
 public:
  // Binding to port 0 lets the system pick a free loopback port, which is read into port_ before
  // the serving thread starts.
  explicit FakeWhiteboard(std::vector<uint8_t> answer) : answer_(std::move(answer)) {
    listener_ = platform::Socket::Tcp();
    listener_.Bind(htonl(INADDR_LOOPBACK), 0);
    listener_.Listen(5);
    port_ = listener_.LocalAddress().port;
    thread_ = std::thread([this] { Serve(); });
  }
  // Sets stop_ and shuts the listener down so the Accept waiting in Serve can return; the loop
  // then sees stop_, and join waits for it to finish.
  ~FakeWhiteboard() {
    stop_ = true;
    listener_.Shutdown();
    thread_.join();
  }
  uint16_t Port() const { return port_; }
  // The frames of every exchange so far, one list per connection.
  std::vector<std::vector<WhiteboardFrame>> Exchanges() {
    std::lock_guard lock(lock_);
    return exchanges_;
  }

  // A frame as the whiteboard would write it.
  static std::vector<uint8_t> AnswerFrame(uint32_t code, const std::string& json) {
    std::vector<uint8_t> frame;
    const uint32_t length = 4 + json.size();
    for (uint32_t v : {length, code})
      for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(v >> (8 * i)));
    frame.insert(frame.end(), json.begin(), json.end());
    return frame;
  }

 private:
  void Serve() {
    while (!stop_) {
      platform::Socket connection = listener_.Accept();
      // An invalid accept, such as one after Shutdown, goes back to the stop_ check instead of
      // serving.
      if (!connection.IsValid()) continue;
      connection.SetReceiveTimeout(3000);
      std::vector<WhiteboardFrame> frames;
      while (true) {
        uint8_t head[8];
        if (!connection.RecvAll(head, 8)) break;
        const uint32_t length = head[0] | head[1] << 8 | head[2] << 16 | head[3] << 24;
        WhiteboardFrame frame;
        frame.code = head[4] | head[5] << 8 | head[6] << 16 | head[7] << 24;
        // A length below 4 cannot hold the code, and a length above 65536 is taken as a broken
        // stream. Either one ends this connection.
        if (length < 4 || length > 65536) break;
        frame.json.resize(length - 4);
        if (length > 4 && !connection.RecvAll(frame.json.data(), length - 4)) break;
        frames.push_back(frame);
        // Code 21 is answered with the prepared bytes; code 2 ends the exchange after it is
        // recorded.
        if (frame.code == 21) connection.SendAll(answer_.data(), answer_.size());
        if (frame.code == 2) break;
      }
      // The frames read so far are kept even when the connection ended on a read failure or a bad
      // length.
      std::lock_guard lock(lock_);
      exchanges_.push_back(frames);
    }
  }

  std::vector<uint8_t> answer_;
  platform::Socket listener_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::vector<WhiteboardFrame>> exchanges_;
};
