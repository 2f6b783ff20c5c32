/*
 * SendJsonCommand finishes a TCP send on the caller's thread when it can, and otherwise queues it
 * on the lane of its address. LaneLoop drains each lane on its own thread. Lanes whose loop has
 * ended are joined and dropped only at the next TCP send or LaneCount. lock_ guards lanes_, every
 * lane's queue and flags, and stopped_; wake_ serves the lane threads, WaitIdle and Stop alike.
 */
#include "device_send_queue.h"

#include <chrono>
#include <vector>

#include "common/command_sender.h"
#include "common/debug_log.h"

DeviceSendQueue::DeviceSendQueue(DeviceSender& direct, uint32_t lane_idle_ms)
    : direct_(direct), lane_idle_ms_(lane_idle_ms) {}

int DeviceSendQueue::SendJsonCommand(const std::string& json, const std::string& address,
                                     uint16_t port, int transport) {
  if (address.empty()) return 1;
  if (transport != kTransportTcp) return direct_.SendJsonCommand(json, address, port, transport);
  std::unique_lock lock(lock_);
  if (stopped_) return -1;
  // Ended lanes are removed first, so a lane whose loop has ended is never handed a message; find
  // below then makes a new lane for that address.
  JoinFinishedLocked(lock);
  auto it = lanes_.find(address);
  // Started under the lock, so that nothing for this destination can pass it.
  std::unique_ptr<TcpJsonSend> started;
  // Started here only when nothing for this address is ahead of it; otherwise started stays null
  // and the lane later sends the json in full, after the earlier messages.
  if (it == lanes_.end() || (!it->second->busy && it->second->messages.empty())) {
    started = direct_.StartJsonCommand(json, address, port);
    // Finished at once: its result is returned and no lane is made or woken. A null start, or one
    // still under way, is queued below.
    if (started && started->Finished()) return started->Result();
  }
  if (it == lanes_.end()) {
    if (lanes_.size() >= kMaxLanes) {
      VPLog("too many devices to send to; message to %s dropped", address.c_str());
      return -1;
    }
    auto lane = std::make_unique<Lane>();
    lane->address = address;
    Lane* raw = lane.get();
    try {
      // The thread first waits for lock_, which is held here until return, so it sees the lane
      // only once it is in lanes_ with its first message.
      raw->thread = std::thread([this, raw] { LaneLoop(*raw); });
    } catch (const std::system_error&) {
      VPLog("no thread to send to %s; message dropped", address.c_str());
      return -1;
    }
    it = lanes_.emplace(address, std::move(lane)).first;
  }
  Lane& lane = *it->second;
  if (lane.messages.size() >= kLaneCapacity) {
    lane.messages.pop_front();
    VPLog("device %s does not take its messages; the oldest waiting one was dropped",
          address.c_str());
  }
  lane.messages.push_back({json, port, std::move(started)});
  wake_.notify_all();
  return 0;
}

int DeviceSendQueue::SendBytes(const void* payload, size_t size, const std::string& address,
                               uint16_t port) {
  return direct_.SendBytes(payload, size, address, port);
}

// One lane's thread: sends in order until the lane has been idle long
// enough or the queue stops.
void DeviceSendQueue::LaneLoop(Lane& lane) {
  std::unique_lock lock(lock_);
  for (;;) {
    // False only when lane_idle_ms_ passes with nothing queued and no stop, and then the lane
    // ends.
    const bool woken = wake_.wait_for(lock, std::chrono::milliseconds(lane_idle_ms_),
                                      [&] { return stopped_ || !lane.messages.empty(); });
    if (stopped_ || !woken) break;
    Message message = std::move(lane.messages.front());
    lane.messages.pop_front();
    lane.busy = true;
    // Sent unlocked so that a slow device holds up no one else; busy keeps the lane counted as
    // occupied meanwhile.
    lock.unlock();
    if (message.started)
      message.started->Complete();
    else
      direct_.SendJsonCommand(message.json, lane.address, message.port, kTransportTcp);
    lock.lock();
    lane.busy = false;
    wake_.notify_all();
  }
  lane.messages.clear();
  lane.finished = true;
  wake_.notify_all();
}

// Lanes whose thread has ended are joined and removed; their threads have
// left the lock for good once finished is set, so joining under it is safe
// only after releasing it.
void DeviceSendQueue::JoinFinishedLocked(std::unique_lock<std::mutex>& lock) {
  std::vector<std::unique_ptr<Lane>> finished;
  for (auto it = lanes_.begin(); it != lanes_.end();) {
    if (it->second->finished) {
      finished.push_back(std::move(it->second));
      it = lanes_.erase(it);
    } else {
      ++it;
    }
  }
  if (finished.empty()) return;
  lock.unlock();
  for (auto& lane : finished) lane->thread.join();
  lock.lock();
}

bool DeviceSendQueue::WaitIdle(uint32_t timeout_ms) {
  std::unique_lock lock(lock_);
  return wake_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    for (const auto& [address, lane] : lanes_)
      if (lane->busy || !lane->messages.empty()) return false;
    return true;
  });
}

void DeviceSendQueue::Stop() {
  std::map<std::string, std::unique_ptr<Lane>> lanes;
  {
    std::lock_guard lock(lock_);
    stopped_ = true;
    // Joined outside the lock, because the threads need the lock to leave their loop; a second
    // Stop swaps out an empty map.
    lanes.swap(lanes_);
  }
  wake_.notify_all();
  for (auto& [address, lane] : lanes) lane->thread.join();
}

size_t DeviceSendQueue::LaneCount() {
  std::unique_lock lock(lock_);
  JoinFinishedLocked(lock);
  return lanes_.size();
}
