// Sends to devices without making the caller wait on the network. A JSON
// message over TCP to a destination with nothing waiting is started on the
// caller's thread without waiting (non-blocking connect and send): a device
// that answers the handshake at once has it before the call returns, with no
// thread hand-off. Whatever would have to wait (a handshake still under way,
// a device with earlier messages still waiting) goes into the lane of its
// destination address: a small queue and a thread that sends its messages in
// order, one connection each (up to 5 s for a device that does not answer).
// A device that has left the network therefore costs only its own messages:
// the packet-processing thread, the lock broadcast and the other devices'
// lanes go on at once.
//
// Bounds: a lane holds at most kLaneCapacity messages (when full, the oldest
// is dropped with a log line); at most kMaxLanes destinations at once (a
// message to one more is dropped with a log line); a lane with nothing to
// send for kLaneIdleMs ends its thread. UDP sends (discovery answers,
// keep-alives) never wait and go straight through.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device_sender.h"

class DeviceSendQueue : public DeviceSender {
 public:
  static constexpr size_t kLaneCapacity = 32;
  static constexpr size_t kMaxLanes = 32;
  static constexpr uint32_t kLaneIdleMs = 10000;

  // direct does the sending, on the lanes' threads.
  explicit DeviceSendQueue(DeviceSender& direct, uint32_t lane_idle_ms = kLaneIdleMs);
  DeviceSendQueue(const DeviceSendQueue&) = delete;
  DeviceSendQueue& operator=(const DeviceSendQueue&) = delete;
  ~DeviceSendQueue() override { Stop(); }

  // TCP: 0 once sent or queued, 1 for an empty destination (nothing is
  // sent), -1 when it failed at once or was dropped (too many destinations,
  // or stopped). Other transports: sent at once, as SendJsonCommand.
  int SendJsonCommand(const std::string& json, const std::string& address, uint16_t port,
                      int transport) override;
  int SendBytes(const void* payload, size_t size, const std::string& address,
                uint16_t port) override;

  // Waits until every lane has sent (or dropped) what it holds; false after
  // timeout_ms.
  bool WaitIdle(uint32_t timeout_ms);
  // Ends every lane; what is still queued is dropped. Sends after it fail.
  void Stop();
  size_t LaneCount();

 private:
  struct Message {
    std::string json;
    uint16_t port;
    std::unique_ptr<TcpJsonSend> started;  // begun by the caller, to be completed
  };
  struct Lane {
    std::string address;
    std::deque<Message> messages;
    bool busy = false;      // a message is being sent
    bool finished = false;  // the thread has ended
    std::thread thread;
  };

  void LaneLoop(Lane& lane);
  void JoinFinishedLocked(std::unique_lock<std::mutex>& lock);

  DeviceSender& direct_;
  const uint32_t lane_idle_ms_;
  std::mutex lock_;
  std::condition_variable wake_;  // lanes wait for messages, WaitIdle for quiet
  std::map<std::string, std::unique_ptr<Lane>> lanes_;
  bool stopped_ = false;
};
