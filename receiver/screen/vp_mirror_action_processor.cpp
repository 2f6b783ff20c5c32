/*
 * Turns the device's act 3 JSON commands into actions on the capture manager, encoder, screen
 * sender and client list, and keeps per-period bit-rate and delay figures. A start makes the
 * sender the mirror owner and runs capture and encoder; a stop from the owner, or the removal of
 * every device, interrupts the sender before stopping encoder and capture. The counters are
 * cleared at each start and at an owner's stop, and are turned into usage entries at that stop.
 * Bandwidth tests run on their own thread, one at a time.
 */
#include "vp_mirror_action_processor.h"

#include <cerrno>
#include <cstdlib>

#include "common/command_sender.h"
#include "common/debug_log.h"
#include "common/device_json.h"
#include "common/device_protocol.h"

namespace {

constexpr int kCmdStart = 0;
constexpr int kCmdStop = 1;
constexpr int kCmdDelayReply = 4;
constexpr int kCmdSizeQuery = 6;
constexpr int kCmdBitrate = 8;
constexpr int kCmdSizeReply = 20;
constexpr int kCmdBandwidthTest = 23;
constexpr int kCmdBandwidth = 24;
constexpr int kCmdTimestampEcho = 25;

// A decimal member as the device sends it (text, or a plain number). False
// when it is missing or does not start with a digit; values above max read as max.
bool ReadDecimal(const Json::Value& object, const char* name, uint64_t max, uint64_t* out) {
  if (!object.isObject()) return false;
  const Json::Value& member = object[name];
  // A number is truncated toward zero (3.9 reads 3); one at or above max reads as max, which also
  // keeps the cast within range.
  if (member.isNumeric()) {
    const double v = member.asDouble();
    if (v < 0) return false;
    *out = v >= static_cast<double>(max) ? max : static_cast<uint64_t>(v);
    return true;
  }
  const std::string text = JsonString(object, name);
  // The first-character check rejects a sign or a leading space; strtoull stops at the first
  // non-digit, so "120KB" reads 120.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  // Cleared first, so that an earlier call's ERANGE is not taken for this one's.
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  *out = (errno == ERANGE || v > max) ? max : v;
  return true;
}

// As ReadDecimal, with 0 for what cannot be read.
uint64_t DecimalMember(const Json::Value& object, const char* name, uint64_t max) {
  uint64_t value = 0;
  // A missing member and an explicit 0 both give 0.
  return ReadDecimal(object, name, max, &value) ? value : 0;
}

}  // namespace

VPMirrorActionProcessor& VPMirrorActionProcessor::Instance() {
  // The processor is allocated and never deleted, so its destructor does not run at exit; the
  // sender, encoder and keep-awake are created on the first call, before it.
  static VPMirrorActionProcessor* processor = [] {
    static VPScreenSender sender(SystemScreenClock::Instance());
    static VPH264Encoder encoder(VPCaptureManager::Instance(), sender,
                                 SystemScreenClock::Instance());
    static ScreenSaverKeepAwake keep_awake;
    return new VPMirrorActionProcessor(Parts{
        ClientList::Instance(), VPCaptureManager::Instance(), encoder, sender,
        NetworkDeviceSender::Instance(), nullptr, keep_awake, NotificationCenter::Instance(),
        SystemScreenClock::Instance(), kScreenStreamPort, kDeviceTcpPort});
  }();
  return *processor;
}

VPMirrorActionProcessor::VPMirrorActionProcessor(Parts parts) : parts_(parts), usage_(parts.usage) {
  parts_.notifications.Subscribe(kAllClientsDisconnectedNotification, this);
  parts_.notifications.Subscribe(kFirstClientConnectedNotification, this);
}

// Interrupting the sender first lets an encoder thread blocked in a connect or send return, so
// that StopEncoder's join can finish.
VPMirrorActionProcessor::~VPMirrorActionProcessor() {
  parts_.notifications.UnsubscribeAll(this);
  parts_.sender.Interrupt();
  parts_.encoder.StopEncoder();
  parts_.capture.StopCapture();
  parts_.keep_awake.Withdraw();
  JoinBandwidthTest();
}

int VPMirrorActionProcessor::ProcessJsonCommand(const JsonCommand& command) {
  const Json::Value& value = command.value;
  const std::string address = command.PeerText();
  switch (JsonInt(value, "cmd")) {
    case kCmdStart: Start(command); break;
    case kCmdStop: Stop(address); break;
    case kCmdSizeQuery: ReplySize(address); break;
    case kCmdBitrate:
      // An unreadable report still counts and adds 0: reports 100, "x" and 200 average to 300 / 3
      // = 100.
      ++bitrate_reports_;
      bitrate_sum_ += DecimalMember(value, "bitrate", UINT32_MAX);
      break;
    case kCmdBandwidthTest: BandwidthTest(address, value); break;
    case kCmdBandwidth:
      // Capped at kMaxBandwidthKBps; 0 makes the encoder fall back to its default budget.
      parts_.encoder.SetBandwidth(
          static_cast<uint32_t>(DecimalMember(value, "bandwidth", kMaxBandwidthKBps)));
      break;
    case kCmdTimestampEcho: Delay(address, value); break;
    default: break;
  }
  return 0;
}

void VPMirrorActionProcessor::Start(const JsonCommand& command) {
  parts_.capture.RefreshScreenSize();
  // Any start while an owner exists is ignored, including a repeated start from the owner itself.
  if (!parts_.clients.MirrorOwner().empty()) return;
  const std::string address = command.PeerText();
  // The encoder thread makes the connection before its first unit, so a
  // device that never answers on its stream port holds no other device.
  parts_.sender.SetDestination(command.peer_ip, parts_.stream_port);
  parts_.capture.StartCapture();
  parts_.encoder.StartEncoder();
  parts_.clients.SetMirrorOwner(address);
  VPLog("screen mirroring started for %s", address.c_str());
  const std::string mode = kModeMirrorAction;
  parts_.notifications.Post(kModeStartNotification, &mode);
  // Figures from before this period do not enter its averages.
  ResetCounters();
  parts_.keep_awake.Request();
}

void VPMirrorActionProcessor::Stop(const std::string& address) {
  // A stop from a device other than the owner is ignored.
  if (!parts_.clients.IsMirrorOwner(address)) return;
  parts_.sender.Interrupt();
  parts_.encoder.StopEncoder();
  parts_.capture.StopCapture();
  parts_.clients.SetMirrorOwner("");
  VPLog("screen mirroring stopped for %s", address.c_str());
  const std::string mode = kModeMirrorAction;
  parts_.notifications.Post(kModeStopNotification, &mode);
  // Both counts must be non-zero, which also keeps the divisions defined: a bitrate sum of 3000
  // over 3 reports is recorded as "1000KB/S".
  if (bitrate_reports_ > 0 && delay_samples_ > 0) {
    RecordUsage("Bandwidth", std::to_string(bitrate_sum_ / bitrate_reports_) + "KB/S");
    RecordUsage("Delay", std::to_string(delay_sum_ / delay_samples_) + "ms");
  }
  ResetCounters();
  parts_.keep_awake.Withdraw();
}

void VPMirrorActionProcessor::OnNotification(const std::string& name, const void* payload) {
  (void)payload;
  // The first-client notification is subscribed to but changes nothing here.
  if (name != kAllClientsDisconnectedNotification) return;
  // The list's lock is held: stop what runs, never call back into the list
  // (it clears the mirror owner itself).
  parts_.sender.Interrupt();
  const bool was_running = parts_.encoder.StopEncoder();
  parts_.capture.StopCapture();
  parts_.keep_awake.Withdraw();
  // Capture and keep-awake were stopped either way; the counters are left for the next start to
  // clear.
  if (!was_running) return;
  VPLog("screen mirroring stopped: every device has gone");
  const std::string mode = kModeMirrorAction;
  parts_.notifications.Post(kModeStopNotification, &mode);
}

void VPMirrorActionProcessor::ReplySize(const std::string& address) {
  Json::Value reply = MakeCommand(kActScreenMirror, kCmdSizeReply);
  // The codec's fixed output size, whatever the screen size.
  reply["width"] = std::to_string(H264ScreenCodec::kWidth);
  reply["height"] = std::to_string(H264ScreenCodec::kHeight);
  parts_.replies.SendJsonCommand(DeviceJsonText(reply), address, parts_.reply_port, kTransportTcp);
}

void VPMirrorActionProcessor::BandwidthTest(const std::string& address, const Json::Value& value) {
  if (JsonString(value, "accept") != "true") return;
  const uint64_t port = DecimalMember(value, "port", UINT64_MAX);
  // Covers an unreadable port, which reads 0; "70000" is refused.
  if (port == 0 || port > 65535) {
    VPLog("bandwidth test refused: port \"%s\"", JsonString(value, "port").c_str());
    return;
  }
  std::lock_guard<std::mutex> lock(test_lock_);
  // The thread clears the flag when it finishes; the finished thread is then joined below before a
  // new one is assigned, since assigning to a joinable std::thread terminates the process.
  if (test_running_.load()) {
    VPLog("bandwidth test for %s ignored: one is being sent", address.c_str());
    return;
  }
  if (test_thread_.joinable()) test_thread_.join();
  test_running_ = true;
  // Address and port are copied, because the thread outlives the command.
  test_thread_ = std::thread([this, address, port] {
    // Only to the device that asked; failures end the test silently.
    SendTestStream(address, static_cast<uint16_t>(port));
    test_running_ = false;
  });
}

void VPMirrorActionProcessor::JoinBandwidthTest() {
  std::lock_guard<std::mutex> lock(test_lock_);
  if (test_thread_.joinable()) test_thread_.join();
}

void VPMirrorActionProcessor::Delay(const std::string& address, const Json::Value& value) {
  // Read before parsing, so the parse time is not counted as delay.
  const uint64_t now = parts_.clock.ProcessMs();
  uint64_t stamp = 0;
  if (!ReadDecimal(value, "timestamp", UINT64_MAX, &stamp)) return;  // nothing to measure
  // A timestamp from the future (a confused or lying device) counts as no delay.
  const uint64_t delay = stamp < now ? now - stamp : 0;
  parts_.encoder.AddDelaySample(delay);
  // The encoder itself limits reductions to one a minute.
  if (parts_.encoder.HighDelayCount() > 2) parts_.encoder.ReduceBandwidth();
  Json::Value reply = MakeCommand(kActScreenMirror, kCmdDelayReply);
  reply["delay"] = std::to_string(delay);
  parts_.replies.SendJsonCommand(DeviceJsonText(reply), address, parts_.reply_port, kTransportTcp);
  // Only timestamps that could be read count toward the period's average.
  ++delay_samples_;
  delay_sum_ += delay;
}

void VPMirrorActionProcessor::RecordUsage(const std::string& operate, const std::string& content) {
  // Logged as well, so support staff see a period's figures without the record.
  VPLog("usage record: %s | %s |  | ", operate.c_str(), content.c_str());
  // Loaded once, so that a concurrent SetUsageRecordSink cannot change the sink between the check
  // and the call.
  if (UsageRecordSink* usage = usage_.load()) usage->AddRecord(operate, content, "", "");
}

void VPMirrorActionProcessor::ResetCounters() {
  bitrate_reports_ = delay_samples_ = bitrate_sum_ = delay_sum_ = 0;
}
