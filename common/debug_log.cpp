/*
 * Keeps one process log whose callers format a message, prefix the local time, mask secrets,
 * truncate it and queue it. A sender thread pops each line and sends it as a UDP datagram to the
 * loopback address on port_. lines_queued_ and lines_handled_, guarded by flush_lock_, let Flush
 * wait for the lines queued before its call. Stop sets stopping_, aborts the queue, waits up to 5
 * s for the sender and drops what is left; StopProcessLog stops the shared log but keeps the
 * object, so VPLog still finds it and returns early.
 */
#include "debug_log.h"

#include <cstdio>
#include <ctime>

#include "secret_mask.h"
#include "platform/text.h"

namespace {

std::atomic<DebugLog*> g_process_log{nullptr};

// Where the start-up failures of the socket go: there is no log yet to tell.
void DebuggerOutput(const char* text) { std::fputs(text, stderr); }

// Milliseconds come from the nanoseconds: 123456789 ns gives 123.
std::string CurrentPrefix() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return DebugLog::FormatPrefix(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                local.tm_hour, local.tm_min, local.tm_sec,
                                static_cast<int>(now.tv_nsec / 1000000));
}

}  // namespace

// A failed socket is only reported to stderr; the sender still runs and counts lines as handled
// without sending them.
DebugLog::DebugLog(uint16_t port) : port_(port) {
  socket_ = platform::Socket::Udp();
  if (!socket_.IsValid()) DebuggerOutput("socket setuping failed. The error code is \n");
  sender_done_.Reset();
  sender_ = std::thread([this] {
    SenderLoop();
    sender_done_.Set();
  });
}

DebugLog::~DebugLog() { Stop(); }

// Fields are not zero-padded, so 7 ms prints as 7; four spaces end the prefix.
std::string DebugLog::FormatPrefix(int year, int month, int day, int hour, int minute, int second,
                                   int millisecond) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%u-%u-%u-%u:%u:%u.%u    ", year, month, day, hour, minute,
                second, millisecond);
  return prefix;
}

void DebugLog::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VLog(format, args);
  va_end(args);
}

// Measures first on a copy of args, sizes the shared buffer with room for the terminator, then
// shrinks it so the terminator is not logged. A formatting error drops the message.
void DebugLog::VLog(const char* format, va_list args) {
  if (stopping_) return;
  std::lock_guard lock(lock_);
  va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0) return;
  format_buffer_.resize(static_cast<size_t>(needed) + 1);
  std::vsnprintf(format_buffer_.data(), format_buffer_.size(), format, args);
  format_buffer_.resize(static_cast<size_t>(needed));
  Enqueue(format_buffer_);
}

void DebugLog::LogText(std::string_view text) {
  if (stopping_) return;
  std::lock_guard lock(lock_);
  Enqueue(text);
}

// Called with lock_ held: a full queue makes every logger wait, as intended.
void DebugLog::Enqueue(std::string_view message) {
  auto line = std::make_unique<std::string>(CurrentPrefix());
  *line += platform::TruncateUtf8(MaskSecrets(message), kMaxMessageChars);
  if (queue_.Push(std::move(line)) != 1) return;  // Refused only when stopping: dropped.
  // Only accepted lines are counted, so Flush's target matches what the sender will handle.
  std::lock_guard count_lock(flush_lock_);
  ++lines_queued_;
}

// Pop returns 0 once the queue is aborted, and the loop then ends on stopping_.
void DebugLog::SenderLoop() {
  const uint32_t loopback = platform::LoopbackIpv4();
  while (!stopping_) {
    std::unique_ptr<std::string> line;
    if (!queue_.Pop(line)) continue;
    if (socket_.IsValid())
      socket_.SendTo(line->data(), line->size(), loopback, port_);  // Lost when nobody listens.
    {
      std::lock_guard count_lock(flush_lock_);
      ++lines_handled_;
    }
    flushed_.notify_all();
  }
}

// The exchange makes a second call, as from the destructor after StopProcessLog, do nothing.
void DebugLog::Stop() {
  if (stopping_.exchange(true)) return;
  queue_.Abort();
  if (sender_.joinable()) {
    if (sender_done_.Wait(5000))
      sender_.join();
    else
      sender_.detach();
  }
  // Take the lock once so that no caller is still inside Enqueue, then drop
  // what was never sent.
  std::lock_guard lock(lock_);
  // Clear lifts the abort, so it is set again for any Push still reaching the queue.
  queue_.Clear();
  queue_.Abort();
}

// Waits for the lines queued so far: 10 queued and 7 handled waits for 3 more. Stopping ends the
// wait early, and the result is true only when the target was reached.
bool DebugLog::Flush(uint32_t timeout_ms) {
  std::unique_lock count_lock(flush_lock_);
  const uint64_t target = lines_queued_;
  return flushed_.wait_for(count_lock, std::chrono::milliseconds(timeout_ms),
                           [&] { return stopping_ || lines_handled_ >= target; }) &&
         lines_handled_ >= target;
}

DebugLog* DebugLog::Process() { return g_process_log.load(); }

// Only the first call creates the log; the port of later calls is ignored.
DebugLog& DebugLog::StartProcessLog(uint16_t port) {
  DebugLog* log = g_process_log.load();
  if (!log) {
    log = new DebugLog(port);
    g_process_log.store(log);
  }
  return *log;
}

void DebugLog::StopProcessLog() {
  if (DebugLog* log = g_process_log.load()) log->Stop();
}

// Before StartProcessLog this does nothing.
void VPLog(const char* format, ...) {
  DebugLog* log = DebugLog::Process();
  if (!log) return;
  va_list args;
  va_start(args, format);
  log->VLog(format, args);
  va_end(args);
}

void VPLogText(std::string_view text) {
  if (DebugLog* log = DebugLog::Process()) log->LogText(text);
}
