/*
 * Collects one run's usage record and sends the stored records to the statistics service. Start
 * subscribes to mode notifications and starts a thread that gathers machine facts, adds a
 * resolution entry and uploads stored lines. Notifications add timed mode entries and, for
 * mirroring, start and stop the load sampler. Stop ends the upload, joins the thread, then
 * encrypts the report and appends it for a later run to send. record_lock_ guards the report,
 * sampler_lock_ the sampler and file_lock_ the data file.
 */
#include "receiver/stats/user_statistics.h"

#include <json/json.h>

#include <chrono>
#include <memory>

#include "common/debug_log.h"

namespace {

constexpr const char* kMirrorMode = kModeMirrorAction;

// A reply counts as an acceptance only when it is a JSON object whose
// "statusCode" is the number 200.
bool IsAccepted(const std::string& reply) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 100;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  bool parsed = false;
  try {
    parsed = reader->parse(reply.data(), reply.data() + reply.size(), &value, &errors);
  } catch (const std::exception&) {
    parsed = false;  // the reader throws on nesting beyond its limit
  }
  if (!parsed || !value.isObject()) return false;
  const Json::Value& status = value["statusCode"];
  // A JSON number equal to 200, whether written 200 or 200.0, is accepted; the string "200" is
  // not.
  return status.isNumeric() && status.asDouble() == 200.0;
}

}  // namespace

CUserStatistics::CUserStatistics(UserStatisticsOptions options)
    : options_(std::move(options)),
      sampler_(options_.processor_times, options_.sample_interval_ms),
      file_(options_.data_file) {
  report_.product_name = kUsageProductName;
  report_.edition = kUsageEdition;
}

CUserStatistics::~CUserStatistics() { Stop(); }

void CUserStatistics::Start(NotificationCenter& center) {
  // Only the first Start has any effect, and no Start after Stop does.
  if (center_ || stopped_) return;
  {
    std::lock_guard<std::mutex> hold(record_lock_);
    start_time_ = options_.now();
  }
  center_ = &center;
  center.Subscribe(kModeStartNotification, this);
  center.Subscribe(kModeStopNotification, this);
  // Set before the thread starts so the upload loop sees it; Stop clears it, which ends the loop
  // after the current post.
  sending_ = true;
  startup_ = std::thread([this] { StartupTask(); });
}

void CUserStatistics::StartupTask() {
  const UsageRunFacts facts = options_.gather_facts();
  {
    std::lock_guard<std::mutex> hold(record_lock_);
    report_.version = facts.version;
    report_.system = facts.system;
    report_.machine = facts.machine;
  }
  AddRecord("PCResolution",
            std::to_string(facts.screen_width) + "*" + std::to_string(facts.screen_height), "", "");
  Upload();
  std::lock_guard<std::mutex> hold(startup_lock_);
  startup_done_ = true;
  startup_done_cv_.notify_all();
}

void CUserStatistics::Upload() {
  const UsageEndpoints endpoints = options_.endpoints();
  if (endpoints.post_url.empty() || !options_.transport) {
    VPLog("usage statistics: no statistics address configured, nothing is sent");
    return;
  }
  std::lock_guard<std::mutex> hold(file_lock_);
  if (!endpoints.probe_url.empty()) {
    const long status = options_.transport->Probe(endpoints.probe_url);
    if (status != 200) {
      VPLog("usage statistics: %s answered %ld, nothing is sent", endpoints.probe_url.c_str(),
            status);
      return;
    }
  }
  std::vector<std::string> lines;
  // A read failure or an empty file ends the upload before any post.
  if (file_.ReadPending(&lines) != 0 || lines.empty()) return;
  size_t accepted = 0;
  while (accepted < lines.size() && sending_) {
    std::string reply;
    if (!options_.transport->Post(endpoints.post_url, lines[accepted], &reply)) {
      VPLog("usage statistics: no answer from %s", endpoints.post_url.c_str());
      break;
    }
    if (!IsAccepted(reply)) {
      VPLog(
          "usage statistics: a report was refused; it is kept for the next "
          "start");
      break;
    }
    ++accepted;
    if (file_.MarkAccepted(accepted) != 0) break;  // sending more could send it twice
  }
  VPLog("usage statistics: %zu of %zu stored reports sent", accepted, lines.size());
  // Runs even when the loop broke early: Compact removes only the lines marked accepted and does
  // nothing when none were.
  file_.Compact();
}

int CUserStatistics::Stop() {
  // A second Stop, including the destructor's, returns 0 and writes no further record.
  if (stopped_) return 0;
  stopped_ = true;
  if (!center_) return 0;
  center_->UnsubscribeAll(this);
  sending_ = false;
  // The thread is joined before the report is written, so its version facts and resolution entry
  // are included.
  if (startup_.joinable()) startup_.join();
  {
    // Mirroring still running at exit: its period never ended, so it has no
    // entry.
    std::lock_guard<std::mutex> hold(sampler_lock_);
    sampler_.Stop();
  }
  std::string line;
  {
    std::lock_guard<std::mutex> hold(record_lock_);
    report_.start_time = UsageTimeText(start_time_);
    report_.end_time = UsageTimeText(options_.now());
    // Entries stop at kMaxRecords, so a full report leaves out the mode-switch count.
    if (report_.entries.size() < kMaxRecords)
      report_.entries.push_back({"ModeSwitch", "", std::to_string(mode_starts_), ""});
    line = EncryptUsageReport(UsageReportJson(report_));
  }
  std::lock_guard<std::mutex> hold(file_lock_);
  return file_.Append(line);
}

void CUserStatistics::OnNotification(const std::string& name, const void* payload) {
  if (!payload) return;
  const std::string& mode = *static_cast<const std::string*>(payload);
  if (name == kModeStartNotification) ModeStarted(mode);
  if (name == kModeStopNotification) ModeStopped(mode);
}

void CUserStatistics::ModeStarted(const std::string& mode) {
  {
    std::lock_guard<std::mutex> hold(record_lock_);
    ++mode_starts_;
    // A second start of the same mode before its stop replaces the first start time.
    mode_start_ticks_[mode] = options_.tick_ms();
  }
  if (mode == kMirrorMode) {
    std::lock_guard<std::mutex> hold(sampler_lock_);
    if (!sampler_.IsRunning()) sampler_.Start();
  }
}

void CUserStatistics::ModeStopped(const std::string& mode) {
  {
    std::lock_guard<std::mutex> hold(record_lock_);
    auto started = mode_start_ticks_.find(mode);
    // Several parts may report the end of one period; only the first counts.
    if (started == mode_start_ticks_.end()) return;
    // Ticks are milliseconds: a start at 1000 and a stop at 4500 give the runtime "3500ms".
    const uint64_t duration = options_.tick_ms() - started->second;
    mode_start_ticks_.erase(started);
    if (report_.entries.size() < kMaxRecords)
      report_.entries.push_back({mode, "", "", std::to_string(duration) + "ms"});
  }
  if (mode != kMirrorMode) return;
  int load = 0;
  {
    std::lock_guard<std::mutex> hold(sampler_lock_);
    if (!sampler_.IsRunning()) return;
    load = sampler_.Stop();
  }
  // AddRecord takes record_lock_ itself, so it is called only after the sampler lock is released.
  AddRecord("CPURate", std::to_string(load) + "%", "", "");
}

void CUserStatistics::AddRecord(const std::string& operate, const std::string& content,
                                const std::string& number, const std::string& runtime) {
  std::lock_guard<std::mutex> hold(record_lock_);
  if (report_.entries.size() < kMaxRecords)
    report_.entries.push_back({operate, content, number, runtime});
}

bool CUserStatistics::WaitStartupDone(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> hold(startup_lock_);
  return startup_done_cv_.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                                   [this] { return startup_done_; });
}

std::vector<UsageEntry> CUserStatistics::Entries() const {
  std::lock_guard<std::mutex> hold(record_lock_);
  return report_.entries;
}
