// Doubles for the device link's roles: a sender that records what would go
// to devices, a clock the test moves by hand, and a wait helper.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/device_json.h"
#include "receiver/link/client_clock.h"
#include "receiver/link/device_sender.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

// Keeps the parsed value for field checks and the raw text for exact comparison, plus where and
// how the message was to go.
struct SentJson {
  Json::Value value;
  std::string text;
  std::string address;
  uint16_t port;
  int transport;
};

struct SentBytes {
  std::vector<uint8_t> payload;
  std::string address;
  uint16_t port;
};

// Every send is recorded under lock_ because send-queue lanes and listener threads call it from
// their own threads. Json and Bytes return copies, so a test can walk them while sends go on.
class RecordingSender : public DeviceSender {
 public:
  int SendJsonCommand(const std::string& json, const std::string& address, uint16_t port,
                      int transport) override {
    SentJson sent{{}, json, address, port, transport};
    // Parsing happens before the lock is taken, so other threads are held only for the push.
    ParseDeviceJson(json, &sent.value);
    std::lock_guard lock(lock_);
    json_.push_back(std::move(sent));
    return 0;
  }
  int SendBytes(const void* payload, size_t size, const std::string& address,
                uint16_t port) override {
    auto* bytes = static_cast<const uint8_t*>(payload);
    std::lock_guard lock(lock_);
    bytes_.push_back({std::vector<uint8_t>(bytes, bytes + size), address, port});
    return static_cast<int>(size + 1);
  }
  std::vector<SentJson> Json() {
    std::lock_guard lock(lock_);
    return json_;
  }
  std::vector<SentBytes> Bytes() {
    std::lock_guard lock(lock_);
    return bytes_;
  }
  void Clear() {
    std::lock_guard lock(lock_);
    json_.clear();
    bytes_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<SentJson> json_;
  std::vector<SentBytes> bytes_;
};

// Time stands still until Advance. The watchdog's pauses end when the clock
// has been moved past them.
class ManualClock : public ClientClock {
 public:
  int64_t NowSeconds() override { return now_ms_ / 1000; }
  void WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
               uint32_t milliseconds, const std::function<bool()>& woken) override {
    // The deadline is in the clock's own milliseconds. Each wait_for releases the caller's lock
    // for 2 ms of real time, so the loop ends only when woken() holds or Advance has moved now_ms_
    // to the deadline.
    const int64_t deadline = now_ms_ + milliseconds;
    ++waits_begun_;
    while (!woken() && now_ms_ < deadline) wake.wait_for(lock, std::chrono::milliseconds(2));
    ++waits_ended_;
  }
  void Advance(int64_t milliseconds) { now_ms_ += milliseconds; }
  // These count entries to and exits from WaitFor, so a test can see that a wait is in progress
  // before it moves the clock.
  int WaitsBegun() const { return waits_begun_; }
  int WaitsEnded() const { return waits_ended_; }

 private:
  // Atomic because Advance runs on the test thread while WaitFor reads the time on another thread.
  std::atomic<int64_t> now_ms_{1'700'000'000'000};
  std::atomic<int> waits_begun_{0};
  std::atomic<int> waits_ended_{0};
};

