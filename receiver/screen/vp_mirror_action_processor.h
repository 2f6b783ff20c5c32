// The device's act 3 commands, sending the PC's screen to one device at a
// time, the mirror owner of the client list:
//   cmd 0                       start: the sender becomes owner, capture and
//                               encoder run, the stream goes to its port 7993
//   cmd 1                       stop (owner only); records "Bandwidth" and "Delay"
//   cmd 6                       size query, reply cmd 20 {"width":"1920","height":"1080"}
//   cmd 8  {"bitrate"}          the device's bit-rate report (KB/s, decimal text)
//   cmd 23 {"accept","port"}    bandwidth test: 4 MiB to that port when "accept" is "true"
//   cmd 24 {"bandwidth"}        the device's measured bandwidth (KB/s): the encoder's budget
//   cmd 25 {"timestamp"}        a timestamp echo: reply cmd 4 {"delay"} in ms
// Every reply goes to the sender's port 7991. Others are ignored.
//
// Threads: commands run on the packet-processing thread. The removal of every
// device (a notification posted with the client list's lock held) stops
// encoder and capture and posts one "ModeStopNotification" with "MirrorAction";
// it never calls back into the list.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "receiver/core/notification_center.h"
#include "receiver/core/usage_record_sink.h"
#include "receiver/link/client_list.h"
#include "receiver/link/command_handler.h"
#include "receiver/link/device_sender.h"
#include "screen_clock.h"
#include "screen_keep_awake.h"
#include "vp_capture_manager.h"
#include "vp_h264_encoder.h"
#include "vp_screen_sender.h"

class VPMirrorActionProcessor : public JsonCommandHandler, public SWINotificationObserver {
 public:
  struct Parts {
    ClientList& clients;
    VPCaptureManager& capture;
    VPH264Encoder& encoder;
    VPScreenSender& sender;
    DeviceSender& replies;
    UsageRecordSink* usage;  // null: entries are only logged
    ScreenKeepAwake& keep_awake;
    NotificationCenter& notifications;
    ScreenClock& clock;
    uint16_t stream_port;  // the device's stream port (7993 in the product)
    uint16_t reply_port;   // the device's message port (7991 in the product)
  };

  // The product's processor over the process-wide objects. Created on first
  // use, never destroyed.
  static VPMirrorActionProcessor& Instance();

  // Subscribes to the client notifications.
  explicit VPMirrorActionProcessor(Parts parts);
  VPMirrorActionProcessor(const VPMirrorActionProcessor&) = delete;
  VPMirrorActionProcessor& operator=(const VPMirrorActionProcessor&) = delete;
  // Unsubscribes, stops a running period and waits for a bandwidth test.
  ~VPMirrorActionProcessor() override;

  int ProcessJsonCommand(const JsonCommand& command) override;
  void OnNotification(const std::string& name, const void* payload) override;

  // Where the usage entries of a mirroring period go (set once at start-up);
  // null sends them to the debug log.
  void SetUsageRecordSink(UsageRecordSink* usage) { usage_.store(usage); }
  // Whether a bandwidth test is being sent (tests).
  bool BandwidthTestRunning() const { return test_running_.load(); }

 private:
  void Start(const JsonCommand& command);
  void Stop(const std::string& address);
  void ReplySize(const std::string& address);
  void BandwidthTest(const std::string& address, const Json::Value& value);
  void Delay(const std::string& address, const Json::Value& value);
  void RecordUsage(const std::string& operate, const std::string& content);
  void ResetCounters();
  void JoinBandwidthTest();

  Parts parts_;
  std::atomic<UsageRecordSink*> usage_;

  // Packet-processing thread only. 64-bit, so that a device's large reports
  // cannot wrap the sums.
  uint64_t bitrate_reports_ = 0;
  uint64_t delay_samples_ = 0;
  uint64_t bitrate_sum_ = 0;
  uint64_t delay_sum_ = 0;

  // One bandwidth test at a time, on a thread of its own, so that a device
  // that reads slowly holds nobody's commands.
  std::mutex test_lock_;
  std::thread test_thread_;
  std::atomic<bool> test_running_{false};
};
