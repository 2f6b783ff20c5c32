// CUserStatistics: the run's usage record. Subsystems add entries through
// UsageRecordSink; the mode notifications add the durations of the modes,
// the mode-start count and the processor load while the PC screen is
// mirrored. At Stop the record becomes one encrypted line in "Velaport.dat";
// at Start the lines stored by earlier runs are posted to the statistics
// service, when an address is configured, oldest first, each removed once
// the service accepted it (see UsageDataFile for what a crash can do).
//
// Threads: Start and Stop on the main thread; AddRecord and OnNotification
// from any thread. Entries never wait for the upload: the record and the
// data file have locks of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "receiver/core/notification_center.h"
#include "receiver/core/usage_record_sink.h"
#include "receiver/stats/load_sampler.h"
#include "receiver/stats/usage_data_file.h"
#include "receiver/stats/usage_report.h"
#include "receiver/stats/usage_transport.h"

// What the report says about the computer, gathered on the start-up thread.
struct UsageRunFacts {
  std::string version, system, machine;
  int screen_width = 0, screen_height = 0;  // the virtual desk
};

struct UserStatisticsOptions {
  std::string data_file;                        // full path of "Velaport.dat"
  std::function<UsageRunFacts()> gather_facts;  // start-up thread
  std::function<UsageEndpoints()> endpoints;    // start-up thread; read once per start
  UsageTransport* transport = nullptr;          // not owned; null sends nothing
  std::function<uint64_t()> tick_ms;            // a monotonic millisecond clock
  std::function<std::time_t()> now;             // wall clock for the start and end times
  LoadSampler::TimesSource processor_times;
  uint32_t sample_interval_ms = 3000;
};

class CUserStatistics : public SWINotificationObserver, public UsageRecordSink {
 public:
  static constexpr size_t kMaxRecords = 20001;

  // The product's object: "Velaport.dat" in the user's Velaport settings
  // folder, facts from the system, addresses from the settings, HTTP.
  // Built on first use; Start and Stop are called by the program's entry.
  static CUserStatistics& Instance();

  explicit CUserStatistics(UserStatisticsOptions options);
  ~CUserStatistics() override;  // Stop, if it was not called
  CUserStatistics(const CUserStatistics&) = delete;
  CUserStatistics& operator=(const CUserStatistics&) = delete;

  // Notes the start time, subscribes to "ModeStartNotification" and
  // "ModeStopNotification" of center, and starts the start-up thread (facts,
  // the "PCResolution" entry, then the upload). Returns at once.
  void Start(NotificationCenter& center = NotificationCenter::Instance());
  // Unsubscribes, ends the upload after the line in flight, joins the
  // start-up thread and a running sampler, and appends the run's line to the
  // data file. Once; later calls do nothing. 0, or -1 when the line could
  // not be stored.
  int Stop();

  void OnNotification(const std::string& name, const void* payload) override;
  // Appends an entry; when 20 001 entries are held already it is dropped.
  void AddRecord(const std::string& operate, const std::string& content, const std::string& number,
                 const std::string& runtime) override;

  // Waits until the start-up thread has finished (for tests and the program's
  // own logging); true when it did within the time-out.
  bool WaitStartupDone(uint32_t timeout_ms);
  // A copy of the entries so far.
  std::vector<UsageEntry> Entries() const;

 private:
  void StartupTask();
  void Upload();
  void ModeStarted(const std::string& mode);
  void ModeStopped(const std::string& mode);

  UserStatisticsOptions options_;
  NotificationCenter* center_ = nullptr;
  std::atomic<bool> sending_{false};
  bool stopped_ = false;  // main thread only

  mutable std::mutex record_lock_;  // guards the record below
  UsageReport report_;
  std::time_t start_time_ = 0;
  int mode_starts_ = 0;
  std::map<std::string, uint64_t> mode_start_ticks_;  // modes started and not yet stopped

  std::mutex sampler_lock_;  // serialises starting and stopping the sampler
  LoadSampler sampler_;

  std::mutex file_lock_;  // guards the data file: the upload, then the
                          // shutdown's append
  UsageDataFile file_;

  std::mutex startup_lock_;
  std::condition_variable startup_done_cv_;
  bool startup_done_ = false;
  std::thread startup_;
};
