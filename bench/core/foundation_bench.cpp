// Figures of the foundation, one JSON object per line:
//  - one DebugLog::Log call with no viewer (median, p99), against formatting
//    the same line alone;
//  - BlockingQueue push/pop throughput between two threads, against a bare
//    mutex-and-deque hand-off;
//  - SendJsonCommand on loopback per message, against a bare connect, send
//    and close of the same frame.
// Run: build/default/bin/foundation_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/support/bench_stats.h"
#include "common/blocking_queue.h"
#include "common/command_sender.h"
#include "common/debug_log.h"
#include "platform/socket.h"

using Clock = std::chrono::steady_clock;

namespace {

// Times each call(i) on its own and returns the nanoseconds in call order, unsorted; the index
// lets the call vary its input. The push_back comes after the clock is read, so storing a sample
// is not part of the next one.
template <typename F>
std::vector<double> TimeEach(int count, F&& call) {
  std::vector<double> samples;
  samples.reserve(count);
  for (int i = 0; i < count; ++i) {
    auto start = Clock::now();
    call(i);
    samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  return samples;
}

void BenchLog() {
  // Port 0 lets the system pick a free loopback port; the probe lives only inside this block, so
  // the log is aimed at a port this bench never reads.
  uint16_t silent_port;
  {
    platform::Socket probe = platform::Socket::Udp();
    probe.Bind(platform::LoopbackIpv4(), 0);
    silent_port = probe.LocalAddress().port;
  }
  DebugLog log(silent_port);
  const int count = 20000;
  // Paced below the sender's rate so the numbers show the call, not a full queue.
  auto log_samples = TimeEach(count, [&](int i) {
    log.Log("Process Json Packet from %s: %s", "192.168.1.20", i % 2 ? "{\"act\":1}" : "{}");
    // The sleep falls inside the timed call, so 50 of the 20000 samples (every 400th, i = 399,
    // 799, …) carry 2 ms.
    if (i % 400 == 399) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  char buffer[512];
  // Formats the same two alternating lines into a stack buffer, so the gap to the log figures is
  // what Log adds beyond formatting.
  auto format_samples = TimeEach(count, [&](int i) {
    std::snprintf(buffer, sizeof buffer, "Process Json Packet from %s: %s", "192.168.1.20",
                  i % 2 ? "{\"act\":1}" : "{}");
  });
  log.Stop();
  const SampleStats l = Summarise(log_samples), f = Summarise(format_samples);
  std::printf(
      "{\"bench\":\"log_call_no_viewer\",\"calls\":%d,\"median_ns\":%.0f,\"p99_ns\":%.0f,"
      "\"baseline\":\"snprintf alone\",\"baseline_median_ns\":%.0f,\"baseline_p99_ns\":%.0f}\n",
      count, l.median, l.p99, f.median, f.p99);
}

// The clock starts before the consumer thread is made and stops after join, so thread start-up is
// counted. The consumer pops exactly count items; fewer pushes would leave join waiting. For
// example, 2,000,000 hand-offs in 0.5 s give 4,000,000 per second.
template <typename Push, typename Pop>
double HandOffsPerSecond(int count, Push push, Pop pop) {
  auto start = Clock::now();
  std::thread consumer([&] {
    for (int i = 0; i < count; ++i) pop();
  });
  for (int i = 0; i < count; ++i) push(i);
  consumer.join();
  return count / std::chrono::duration<double>(Clock::now() - start).count();
}

void BenchQueue() {
  const int count = 2000000;
  BlockingQueue<std::unique_ptr<int>> queue(500);
  double blocking = HandOffsPerSecond(
      count, [&](int i) { queue.Push(std::make_unique<int>(i)); },
      [&] {
        std::unique_ptr<int> out;
        // The popped pointer is freed when the lambda returns, as in the baseline's pop_front, so
        // both sides pay one allocation and one free per item.
        queue.Pop(out);
      });
  std::mutex mutex;
  std::deque<std::unique_ptr<int>> bare;
  double baseline = HandOffsPerSecond(
      count,
      [&](int i) {
        auto item = std::make_unique<int>(i);
        // The bound of 500 matches the queue above; with no condition variable, a full deque makes
        // the producer retake the lock in a loop until the consumer frees a slot.
        for (;;) {
          std::lock_guard lock(mutex);
          if (bare.size() < 500) {
            bare.push_back(std::move(item));
            return;
          }
        }
      },
      [&] {
        // Likewise busy-waits on an empty deque by retaking the lock.
        for (;;) {
          std::lock_guard lock(mutex);
          if (!bare.empty()) {
            bare.pop_front();
            return;
          }
        }
      });
  std::printf(
      "{\"bench\":\"blocking_queue_two_threads\",\"items\":%d,\"per_second\":%.0f,"
      "\"baseline\":\"spinning mutex+deque\",\"baseline_per_second\":%.0f}\n",
      count, blocking, baseline);
}

void BenchSend() {
  platform::Socket listener = platform::Socket::Tcp();
  listener.Bind(platform::LoopbackIpv4(), 0);
  listener.Listen(64);
  const uint16_t port = listener.LocalAddress().port;
  // Accepts connections one after another and reads each until it ends; it returns only when
  // Accept yields an invalid socket, and the listener is shut down before join.
  std::thread device([&] {
    char buffer[2048];
    for (;;) {
      platform::Socket peer = listener.Accept();
      if (!peer.IsValid()) return;
      while (peer.Recv(buffer, sizeof buffer) > 0) {
      }
    }
  });
  const std::string json = "{\n   \"act\" : 1,\n   \"cmd\" : 22,\n   \"result\" : \"1\"\n}\n";
  const int count = 2000;
  auto send_samples =
      TimeEach(count, [&](int) { SendJsonCommand(json, "127.0.0.1", port, kTransportTcp); });
  auto bare_samples = TimeEach(count, [&](int) {
    platform::Socket s = platform::Socket::Tcp();
    s.Connect(platform::LoopbackIpv4(), port, 5000);
    // For the 51-byte text the second byte is 54, the length of the whole frame; the socket goes
    // out of scope at the end of each call.
    std::string frame = {0, static_cast<char>(json.size() + 3), 1};
    frame += json;
    s.SendAll(frame.data(), frame.size());
  });
  listener.Shutdown();
  device.join();
  const SampleStats s = Summarise(send_samples), b = Summarise(bare_samples);
  // Samples are in nanoseconds, so dividing by 1000 gives microseconds.
  std::printf(
      "{\"bench\":\"send_json_command_loopback\",\"messages\":%d,\"median_us\":%.1f,"
      "\"p99_us\":%.1f,\"baseline\":\"bare connect+send+close\",\"baseline_median_us\":%.1f,"
      "\"baseline_p99_us\":%.1f}\n",
      count, s.median / 1000, s.p99 / 1000, b.median / 1000, b.p99 / 1000);
}

}  // namespace

int main() {
  BenchLog();
  BenchQueue();
  BenchSend();
}
