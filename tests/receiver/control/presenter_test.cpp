/*
 * Tests the presenter action processor against fakes. Device JSON is parsed and passed to
 * ProcessJsonCommand. The processor calls the fake slide bridge and sends replies through the
 * recording sender, and the tests read those replies back, filtered by address and the device TCP
 * port. A parameterised table checks the status reply to each command. Further tests cover the
 * slide measurement and size reply, the mode notifications and monitor gates, the other program's
 * bridge, thumbnails, the whiteboard query and pointer byte packets. The last group checks reports
 * that monitor callbacks send to every paired device, marked by seq 65535 and paced by the report
 * pause.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/device_protocol.h"
#include "fake_slide_bridge_calls.h"
#include "input/recording_input_sink.h"
#include "receiver/control/vp_presenter_action_processor.h"
#include "receiver/control/whiteboard_link.h"
#include "receiver/core/notification_center.h"
#include "receiver/link/client_list.h"
#include "receiver/link/link_fakes.h"

namespace {

using namespace std::chrono_literals;

// Both addresses are paired. Command replies must reach only the first address, while reports must
// reach both.
constexpr const char* kDevice = "10.0.0.7";
constexpr const char* kOtherDevice = "10.0.0.8";

// Keeps each notification as "name payload", in the order posted. The cast requires every payload
// posted under the subscribed names to be a std::string.
class ModeRecorder : public SWINotificationObserver {
 public:
  void OnNotification(const std::string& name, const void* payload) override {
    posts.push_back(name + " " + *static_cast<const std::string*>(payload));
  }
  std::vector<std::string> posts;
};

// A processor over fakes: the library, the devices' replies, two paired
// devices, the notifications and the input.
class PresenterTest : public ::testing::Test {
 protected:
  // Both devices are paired and the recorder is subscribed before any processor exists, so the
  // first start's ModeStartNotification is already caught.
  PresenterTest()
      : clients(clock, sender, 7990), whiteboard(htonl(INADDR_LOOPBACK), 1, "no-such-program") {
    clients.Add("phone", kDevice);
    clients.Add("tablet", kOtherDevice);
    center.Subscribe(kModeStartNotification, &modes);
    center.Subscribe(kModeStopNotification, &modes);
  }

  // The processor is built lazily on the first call. Tests can therefore set bridge results and
  // the report pause first. The pause argument only counts on that first call; later calls return
  // the existing processor whatever they pass.
  VPPresenterActionProcessor& Processor(std::chrono::milliseconds pause = 1000ms) {
    if (!processor) {
      PresenterEnvironment environment;
      environment.bridge = &bridge;
      environment.monitor_bridge = &monitor_bridge;
      environment.wps = &wps;
      environment.sender = &sender;
      environment.clients = &clients;
      environment.notifications = &center;
      environment.whiteboard = &whiteboard;
      environment.input = &input;
      // A fixed 1920 x 1080 virtual desk at the origin. The pointer test scales its coordinates
      // against this size.
      environment.read_virtual_desk = [](SlideArea* area) {
        area->virtual_x = 0, area->virtual_y = 0;
        area->virtual_width = 1920, area->virtual_height = 1080;
      };
      // The thumbnail test expects this folder to reach the bridge unchanged, as UTF-16.
      environment.thumbnail_folder = "/tmp/Velaport/";
      environment.report_pause = pause;
      processor = std::make_unique<VPPresenterActionProcessor>(std::move(environment));
    }
    return *processor;
  }

  // Sends a command from the first device; the JSON text is the device's.
  void Command(const std::string& json) {
    JsonCommand command;
    // On a parse failure the ASSERT only leaves this helper, so the test itself continues.
    ASSERT_TRUE(ParseDeviceJson(json, &command.value)) << json;
    // The command comes from kDevice, so its status reply is addressed there and never to
    // kOtherDevice.
    command.peer_ip = inet_addr(kDevice);
    Processor().ProcessJsonCommand(command);
  }
  // Keeps only JSON sent to the device TCP port at the given address, in send order. Anything else
  // the sender recorded is ignored.
  std::vector<Json::Value> RepliesTo(const std::string& address) {
    std::vector<Json::Value> out;
    for (const SentJson& sent : sender.Json())
      if (sent.address == address && sent.port == kDeviceTcpPort) out.push_back(sent.value);
    return out;
  }

  FakeSlideBridgeCalls bridge, monitor_bridge, wps;
  ManualClock clock;
  RecordingSender sender;
  ClientList clients;
  NotificationCenter center;
  ModeRecorder modes;
  WhiteboardLink whiteboard;
  RecordingInputSink input;
  std::unique_ptr<VPPresenterActionProcessor> processor;
};

// Describes one table case. The bridge pairs are set on the fake before the command runs.
// expected_call is checked only when non-empty. The ints are the reply's expected status,
// errorCode, playAction, currentPage, totalPage and seq. When replies is false, the test checks
// instead that no reply reaches the device.
struct CommandRow {
  const char* name;
  const char* request;
  std::vector<std::pair<const char*, std::optional<int>>> bridge;  // export results
  const char* expected_call;  // the call the command makes ("" for none)
  int status, error_code, play_action, current_page, total_page, seq;
  bool replies = true;
};

// Test listings name the row instead of dumping its bytes.
void PrintTo(const CommandRow& row, std::ostream* out) { *out << row.name; }

class PresenterCommandTable : public PresenterTest,
                              public ::testing::WithParamInterface<CommandRow> {};

// Fields are only compared when a reply is expected. Rows that expect none stop after checking
// that nothing was sent.
TEST_P(PresenterCommandTable, AnswersWithTheStatusReply) {
  const CommandRow& row = GetParam();
  // The results must be in place before Command, because the processor is built and the command
  // handled within that call.
  for (const auto& [name, value] : row.bridge) bridge.Set(name, value);
  Command(row.request);
  // The empty string means the row names no bridge call to check.
  if (*row.expected_call) {
    EXPECT_TRUE(bridge.Called(row.expected_call)) << row.expected_call;
  }
  std::vector<Json::Value> replies = RepliesTo(kDevice);
  if (!row.replies) {
    EXPECT_TRUE(replies.empty());
    return;
  }
  ASSERT_FALSE(replies.empty());
  const Json::Value& reply = replies.front();
  EXPECT_EQ(reply["act"].asInt(), 4);
  EXPECT_EQ(reply["cmd"].asInt(), 20);
  EXPECT_EQ(reply["status"].asInt(), row.status);
  EXPECT_EQ(reply["errorCode"].asInt(), row.error_code);
  EXPECT_EQ(reply["playAction"].asInt(), row.play_action);
  EXPECT_EQ(reply["currentPage"].asInt(), row.current_page);
  EXPECT_EQ(reply["totalPage"].asInt(), row.total_page);
  EXPECT_EQ(reply["seq"].asInt(), row.seq);
  // Only kNoActivePresentation leaves fuid and name empty. Every other error code, -1 included,
  // still carries the fake's uid and file name.
  const bool known = row.error_code != kNoActivePresentation;
  EXPECT_EQ(reply["fuid"].asString(), known ? bridge.uid : "");
  EXPECT_EQ(reply["name"].asString(), known ? "Vorlesung.odp" : "");
  EXPECT_TRUE(RepliesTo(kOtherDevice).empty()) << "only the requester hears";
}

using Results = std::vector<std::pair<const char*, std::optional<int>>>;
// With no results set, the fake yields current slide 2 of 5; Start shows this as 2 and 5.
// StartAtFive jumps to 5, so errorCode and currentPage are 5. GoTo's reply carries errorCode 4 and
// playAction 1, with currentPage 2 taken from GetCurrentSlideNum. Slide 6 is beyond the 5 pages,
// and slide 2 is the current one; both give no reply. Black state 7 counts as off. A string seq
// gives seq 0, and a string cmd "0" acts as start.
INSTANTIATE_TEST_SUITE_P(
    Commands, PresenterCommandTable,
    ::testing::Values(
        CommandRow{
            "Start", R"({"act":4,"cmd":0,"seq":11})", {}, "StartSlideShow", 1, 0, 0, 2, 5, 11},
        CommandRow{"StartAtOne",
                   R"({"act":4,"cmd":0,"startpage":1})",
                   {},
                   "StartSlideShow",
                   1,
                   0,
                   0,
                   2,
                   5,
                   0},
        CommandRow{"StartAtFive",
                   R"({"act":4,"cmd":0,"startpage":5,"seq":3})",
                   {{"JumpToSlide", 5}, {"GetCurrentSlideNum", 5}},
                   "JumpToSlide 5",
                   1,
                   5,
                   0,
                   5,
                   5,
                   3},
        CommandRow{"StartWithoutPresentation",
                   R"({"act":4,"cmd":0,"seq":2})",
                   {{"StartSlideShow", kNoActivePresentation}},
                   "StartSlideShow",
                   0,
                   kNoActivePresentation,
                   0,
                   0,
                   0,
                   2},
        CommandRow{"StartFailing",
                   R"({"act":4,"cmd":0})",
                   {{"StartSlideShow", -1}, {"GetIsFullScreen", 0}},
                   "StartSlideShow",
                   0,
                   -1,
                   0,
                   0,
                   5,
                   0},
        CommandRow{"Stop",
                   R"({"act":4,"cmd":1,"seq":4})",
                   {{"GetIsFullScreen", 0}},
                   "StopSlideShow",
                   0,
                   0,
                   0,
                   0,
                   5,
                   4},
        CommandRow{"StopFailing",
                   R"({"act":4,"cmd":1})",
                   {{"StopSlideShow", -1}, {"GetIsFullScreen", 0}},
                   "StopSlideShow",
                   0,
                   -1,
                   0,
                   0,
                   5,
                   0},
        CommandRow{"Previous",
                   R"({"act":4,"cmd":2,"seq":9})",
                   {{"GetCurrentSlideNum", 1}},
                   "PrevSlide",
                   1,
                   0,
                   2,
                   1,
                   5,
                   9},
        CommandRow{"Next",
                   R"({"act":4,"cmd":3,"seq":10})",
                   {{"GetCurrentSlideNum", 3}},
                   "NextSlide",
                   1,
                   0,
                   2,
                   3,
                   5,
                   10},
        CommandRow{"GoTo",
                   R"({"act":4,"cmd":4,"slide":4,"seq":12})",
                   {{"GetCurrentSlideNum", 2}},
                   "JumpToSlide 4",
                   1,
                   4,
                   1,
                   2,
                   5,
                   12},
        CommandRow{"GoToBeyondTheEnd",
                   R"({"act":4,"cmd":4,"slide":6})",
                   {},
                   "GetSlideCount",
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   false},
        CommandRow{"GoToTheCurrentSlide",
                   R"({"act":4,"cmd":4,"slide":2})",
                   {},
                   "GetCurrentSlideNum",
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   false},
        CommandRow{"BlackOn",
                   R"({"act":4,"cmd":5,"state":1,"seq":5})",
                   {{"GetIsBlackScreen", 1}},
                   "SetBlackScreen 1",
                   2,
                   0,
                   0,
                   2,
                   5,
                   5},
        CommandRow{
            "BlackOff", R"({"act":4,"cmd":5,"state":0})", {}, "SetBlackScreen 0", 1, 0, 0, 2, 5, 0},
        CommandRow{"BlackWithAnOddState",
                   R"({"act":4,"cmd":5,"state":7})",
                   {},
                   "SetBlackScreen 0",
                   1,
                   0,
                   0,
                   2,
                   5,
                   0},
        CommandRow{"SeqThatIsNoInteger",
                   R"({"act":4,"cmd":3,"seq":"12"})",
                   {},
                   "NextSlide",
                   1,
                   0,
                   2,
                   2,
                   5,
                   0},
        CommandRow{"Activate",
                   R"({"act":4,"cmd":6,"state":1})",
                   {},
                   "ActiveSlideShowWindow",
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   false},
        CommandRow{"Ignored", R"({"act":4,"cmd":7})", {}, "", 0, 0, 0, 0, 0, 0, false},
        CommandRow{"NoCommand", R"({"act":4,"cmd":"0"})", {}, "StartSlideShow", 1, 0, 0, 2, 5, 0}),
    [](const ::testing::TestParamInfo<CommandRow>& info) { return info.param.name; });

// Default slide proportions are 16:9 (see the height message), fitted into the 1920 x 1200 window
// set below.
TEST_F(PresenterTest, StartMeasuresTheSlideSendsItsSizeAndStartsTheMonitorOnce) {
  bridge.window[0] = 0, bridge.window[1] = 0, bridge.window[2] = 1920, bridge.window[3] = 1200;
  Command(R"({"act":4,"cmd":0})");
  std::vector<Json::Value> replies = RepliesTo(kDevice);
  // The first reply is the status reply. The second, cmd 22, carries the measured slide size.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1]["cmd"].asInt(), 22);
  EXPECT_EQ(replies[1]["width"].asInt(), 1920);
  EXPECT_EQ(replies[1]["height"].asInt(), 1080) << "16:9 in a 16:10 window";
  SlideArea area = Processor().SlideRect();
  // Worked numbers: 1200 - 1080 = 120 spare rows, half above and half below, so top is 60 and
  // bottom is 60 + 1080 = 1140.
  EXPECT_EQ(area.top, 60);
  EXPECT_EQ(area.bottom, 1140);
  EXPECT_EQ(modes.posts, (std::vector<std::string>{"ModeStartNotification PresenterAction"}));
  EXPECT_NE(bridge.monitor, nullptr);
  EXPECT_EQ(Processor().Gates().monitor_running, 1);
  // The device's own start opens no begin-report gate. The report tests rely on this, so that this
  // start's begin is not announced again.
  EXPECT_EQ(Processor().Gates().begin_report, 0);

  // Clearing the fake's monitor pointer shows whether the second start installs a new monitor.
  bridge.monitor = nullptr;
  Command(R"({"act":4,"cmd":0})");
  EXPECT_EQ(bridge.monitor, nullptr) << "a running monitor is kept";

  // Stop must call StopPPTMonitor, clear the running gate and post the stop mode with the same
  // payload.
  Command(R"({"act":4,"cmd":1})");
  EXPECT_TRUE(bridge.Called("StopPPTMonitor"));
  EXPECT_EQ(Processor().Gates().monitor_running, 0);
  EXPECT_EQ(modes.posts.back(), "ModeStopNotification PresenterAction");
}

// With no active presentation and a failing rectangle query, the size reply still goes out, with 0
// x 0. No monitor is installed and the file name is never asked for.
TEST_F(PresenterTest, AFailedStartStartsNoMonitorAndKeepsTheLastRectangle) {
  bridge.Set("StartSlideShow", kNoActivePresentation);
  bridge.Set("GetSlideShowWindowRect", -1);
  Command(R"({"act":4,"cmd":0})");
  EXPECT_EQ(bridge.monitor, nullptr);
  EXPECT_FALSE(bridge.Called("GetFileName")) << "no query without a presentation";
  std::vector<Json::Value> replies = RepliesTo(kDevice);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1]["width"].asInt(), 0);
  EXPECT_EQ(replies[1]["height"].asInt(), 0);
}

// Every export of both bridges is removed. Each command, including unknown 99, must still answer
// without a monitor. The first reply is start's, with status 0 and errorCode -1.
TEST_F(PresenterTest, WithoutTheLibraryEveryCommandStillAnswersAndNothingBreaks) {
  bridge.RemoveAll();
  wps.RemoveAll();
  for (int cmd : {0, 1, 2, 3, 4, 5, 6, 8, 12, 13, 14, 15, 99})
    Command(R"({"act":4,"cmd":)" + std::to_string(cmd) + R"(,"slide":0,"state":1})");
  std::vector<Json::Value> replies = RepliesTo(kDevice);
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies[0]["cmd"].asInt(), 20);
  EXPECT_EQ(replies[0]["status"].asInt(), 0);
  EXPECT_EQ(replies[0]["errorCode"].asInt(), -1);
  bool wps_start = false, wps_stop = false;
  // Commands 12 and 13 answer with cmd 24 and cmd 25, and both report status 0 when the other
  // program's bridge is missing.
  for (const Json::Value& reply : replies) {
    if (reply["cmd"].asInt() == 24) {
      wps_start = true;
      EXPECT_EQ(reply["status"].asInt(), 0);
      EXPECT_EQ(reply["file_name"].asString(), "");
    }
    if (reply["cmd"].asInt() == 25) {
      wps_stop = true;
      EXPECT_EQ(reply["status"].asInt(), 0);
    }
  }
  EXPECT_TRUE(wps_start);
  EXPECT_TRUE(wps_stop);
  EXPECT_EQ(bridge.monitor, nullptr);
}

// The other program's results pass straight into its replies. The start status is 1, the UTF-16
// file name comes back as UTF-8 and the stop status is 3. Command 15 sends no reply but calls
// wps_NextSlide, so only two replies exist.
TEST_F(PresenterTest, TheOtherProgramsBridgeWhenPresent) {
  wps.Set("wps_StartSlideShow", 1);
  wps.Set("wps_GetFileName", 0);
  wps.file_name = u"讲义.dps";
  wps.Set("wps_StopSlideShow", 3);
  wps.Set("wps_NextSlide", 0);
  Command(R"({"act":4,"cmd":12})");
  Command(R"({"act":4,"cmd":13})");
  Command(R"({"act":4,"cmd":15})");
  std::vector<Json::Value> replies = RepliesTo(kDevice);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["cmd"].asInt(), 24);
  EXPECT_EQ(replies[0]["status"].asInt(), 1);
  EXPECT_EQ(replies[0]["file_name"].asString(), "讲义.dps");
  EXPECT_EQ(replies[1]["cmd"].asInt(), 25);
  EXPECT_EQ(replies[1]["status"].asInt(), 3);
  EXPECT_TRUE(wps.Called("wps_NextSlide"));
}

TEST_F(PresenterTest, ThumbnailInformationAndTheDownloadsThumbnail) {
  Command(R"({"act":4,"cmd":8,"seq":77})");
  // Command 8 calls the extraction with the arguments -1, 0 and 420, and uses the folder from the
  // environment.
  EXPECT_TRUE(bridge.Called("ExtractSlideThumbnails -1 0 420"));
  EXPECT_EQ(bridge.thumbnail_folder, u"/tmp/Velaport/");
  std::vector<Json::Value> replies = RepliesTo(kDevice);
  ASSERT_EQ(replies.size(), 1u);
  const Json::Value& reply = replies[0];
  EXPECT_EQ(reply["cmd"].asInt(), 21);
  EXPECT_EQ(reply["fuid"].asString(), bridge.uid);
  EXPECT_EQ(reply["totalPage"].asInt(), 5);
  EXPECT_EQ(reply["name"].asString(), "Vorlesung.odp");
  // The width 746 is consistent with a 16:9 slide at height 420: 420 x 16 / 9 = 746.67, cut to an
  // integer.
  EXPECT_EQ(reply["width"].asInt(), 746);
  EXPECT_EQ(reply["height"].asInt(), 420);
  EXPECT_EQ(reply["seq"].asInt(), 77);

  // A direct extraction passes the page and size through unchanged and returns the bridge's
  // result, 0 here.
  EXPECT_EQ(Processor().ExtractThumbnail(3, 746, 420), 0);
  EXPECT_TRUE(bridge.Called("ExtractSlideThumbnails 3 746 420"));
}

// With no whiteboard program running, command 9 answers cmd 23 with status 0. Command 10 sends
// nothing, so only one reply exists.
TEST_F(PresenterTest, WhiteboardQueryAnswersZeroWhenNoWhiteboardRuns) {
  Command(R"({"act":4,"cmd":9})");
  Command(R"({"act":4,"cmd":10})");
  std::vector<Json::Value> replies = RepliesTo(kDevice);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["cmd"].asInt(), 23);
  EXPECT_EQ(replies[0]["status"].asInt(), 0);
}

TEST_F(PresenterTest, PresenterPointerDragsOnTheSlideWithCtrlHeld) {
  Packet packet;
  packet.kind = PacketKind::ByteStream;
  packet.payload = {0xC1, 0x00, 0x00, 0x00, 0x00};
  Processor().ProcessBytePacket(packet);
  // Before any start has measured the slide, a pointer packet produces no input at all.
  EXPECT_TRUE(input.calls.empty()) << "nothing measured yet";

  bridge.aspect = 4.0 / 3.0;  // a 4:3 slide in the 1920 x 1080 window: 240 px bars
  // The start measures the 4:3 slide: 1440 px wide, spanning x 240 to 1680 of the 1920 x 1080
  // window. The later packets are scaled against that area.
  Command(R"({"act":4,"cmd":0})");
  Processor().ProcessBytePacket(packet);
  packet.payload = {0xC2, 0xFF, 0xFF, 0x80, 0x00};
  Processor().ProcessBytePacket(packet);
  packet.payload = {0xC3, 0xFF, 0xFF, 0xFF, 0xFF};
  Processor().ProcessBytePacket(packet);
  packet.payload = {0xC4, 0x00, 0x00, 0x00, 0x00};
  Processor().ProcessBytePacket(packet);
  packet.payload = {0xC1, 0x00};
  Processor().ProcessBytePacket(packet);
  // x = 240 -> 240 / 1920 * 65535; x = 1680 -> 57343; y = 540 -> 32767.
  EXPECT_EQ(input.calls, (std::vector<std::string>{"key 11 0 0", "mouse C003 8191 0 0",
                                                   "mouse C001 57343 32767 0",
                                                   "mouse C005 57343 65535 0", "key 11 0 2"}));
}

// Report tests need a started show with the monitor callback installed.
class PresenterReportTest : public PresenterTest {
 protected:
  // A show started by the device, with the monitor's callback installed.
  PPTCallBackfunc& StartedShow(std::chrono::milliseconds pause) {
    // Processor(pause) must come before Command, because Command would otherwise build the
    // processor with the default 1000 ms pause.
    Processor(pause);
    Command(R"({"act":4,"cmd":0})");
    // The start's own replies are cleared, so Reports sees only what the monitor callbacks send.
    sender.Clear();
    EXPECT_NE(bridge.monitor, nullptr);
    return *bridge.monitor;
  }
  // Reports are the replies whose seq is 65535; command replies carry the request's seq or 0.
  std::vector<Json::Value> Reports(const std::string& address) {
    std::vector<Json::Value> out;
    for (const Json::Value& one : RepliesTo(address))
      if (one["seq"].asInt() == 65535) out.push_back(one);
    return out;
  }
};

// The first begin follows the device's own start and gives no report. After an end, a begin seen
// at the PC is reported to both devices. The end report (status 7) comes first, then the begin
// report (status 6) with page 1 of 5, errorCode 1, playAction 1, empty fuid and filename. The
// monitor bridge's ResetUUID is called.
TEST_F(PresenterReportTest, TheDevicesOwnStartIsNotReportedOneAtThePcIsAndTheEndToo) {
  PPTCallBackfunc& callback = StartedShow(1000ms);
  callback.OnSlideShowBegin();
  EXPECT_TRUE(Reports(kDevice).empty()) << "the start command already answered";
  callback.OnSlideShowEnd();
  monitor_bridge.Set("GetCurrentSlidePage", 1);
  callback.OnSlideShowBegin();  // F5 at the PC
  for (const char* address : {kDevice, kOtherDevice}) {
    std::vector<Json::Value> reports = Reports(address);
    ASSERT_EQ(reports.size(), 2u) << address;
    EXPECT_EQ(reports[0]["status"].asInt(), 7);
    EXPECT_EQ(reports[0]["currentPage"].asInt(), 1);
    EXPECT_EQ(reports[0]["errorCode"].asInt(), 1);
    EXPECT_EQ(reports[1]["status"].asInt(), 6);
    EXPECT_EQ(reports[1]["currentPage"].asInt(), 1);
    EXPECT_EQ(reports[1]["totalPage"].asInt(), 5);
    EXPECT_EQ(reports[1]["errorCode"].asInt(), 1);
    EXPECT_EQ(reports[1]["fuid"].asString(), "");
    EXPECT_EQ(reports[1]["filename"].asString(), "");
    EXPECT_EQ(reports[1]["playAction"].asInt(), 1);
  }
  EXPECT_TRUE(monitor_bridge.Called("ResetUUID"));
}

// When the page and count exports are absent, the begin report still says page 1. Its errorCode is
// -1 and its totalPage is 0.
TEST_F(PresenterReportTest, ABeginWithoutThePageExportSaysSo) {
  PPTCallBackfunc& callback = StartedShow(1000ms);
  callback.OnSlideShowEnd();
  monitor_bridge.Set("GetCurrentSlidePage", std::nullopt);
  monitor_bridge.Set("GetSlideCount", std::nullopt);
  callback.OnSlideShowBegin();
  std::vector<Json::Value> reports = Reports(kDevice);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1]["currentPage"].asInt(), 1);
  EXPECT_EQ(reports[1]["errorCode"].asInt(), -1);
  EXPECT_EQ(reports[1]["totalPage"].asInt(), 0);
}

// With a 300 ms pause, the first change at the PC is reported promptly: status 5, page 3,
// errorCode 3. The three changes to pages 4, 5 and 6 that follow within the pause give a single
// report of the latest page, 6. The 700 ms sleep shows no further report follows.
TEST_F(PresenterReportTest, ChangesAtThePcCollapseToOneReportASecondOfTheLatestPage) {
  PPTCallBackfunc& callback = StartedShow(300ms);
  monitor_bridge.Set("GetCurrentSlidePage", 3);
  callback.OnSlideShowNextSlide();
  ASSERT_TRUE(WaitUntil([&] { return Reports(kDevice).size() == 1; }));
  for (int page = 4; page <= 6; ++page) {
    monitor_bridge.Set("GetCurrentSlidePage", page);
    callback.OnSlideShowNextSlide();
  }
  ASSERT_TRUE(WaitUntil([&] { return Reports(kDevice).size() == 2; }));
  std::this_thread::sleep_for(700ms);
  std::vector<Json::Value> reports = Reports(kDevice);
  ASSERT_EQ(reports.size(), 2u) << "three changes within the pause give one report";
  EXPECT_EQ(reports[0]["status"].asInt(), 5);
  EXPECT_EQ(reports[0]["currentPage"].asInt(), 3);
  EXPECT_EQ(reports[0]["errorCode"].asInt(), 3);
  EXPECT_EQ(reports[1]["currentPage"].asInt(), 6);
  EXPECT_EQ(Reports(kOtherDevice).size(), 2u) << "every paired device hears";
}

// The device's own Next marks the following slide event as its own, so that event is not reported
// even after 300 ms with a 50 ms pause. The next event comes from the PC and is reported.
TEST_F(PresenterReportTest, AChangeMadeByTheDevicesStepIsNotReported) {
  PPTCallBackfunc& callback = StartedShow(50ms);
  Command(R"({"act":4,"cmd":3})");
  callback.OnSlideShowNextSlide();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(Reports(kDevice).empty());
  callback.OnSlideShowNextSlide();  // then one at the PC
  EXPECT_TRUE(WaitUntil([&] { return Reports(kDevice).size() == 1; }));
}

// The step's slide event never arrives before the stop. The restart installs a fresh callback, and
// the pending mark from the step must not carry over, so the first PC change after the restart is
// reported.
TEST_F(PresenterReportTest, AStepJustBeforeAStopDoesNotSwallowTheNextShowsFirstChange) {
  StartedShow(50ms);
  Command(R"({"act":4,"cmd":3})");  // its slide event never reaches the worker
  Command(R"({"act":4,"cmd":1})");
  Command(R"({"act":4,"cmd":0})");
  ASSERT_NE(bridge.monitor, nullptr);
  bridge.monitor->OnSlideShowNextSlide();  // at the PC
  EXPECT_TRUE(WaitUntil([&] { return Reports(kDevice).size() == 1; }));
}

// The monitor may see the device's own show begin a moment after the start
// (its first look missed it): the begin's first slide lifts the cleared gate,
// so the first change made at the PC is still reported.
TEST_F(PresenterReportTest, ABeginSeenLateDoesNotSwallowTheFirstChangeAtThePc) {
  PPTCallBackfunc& callback = StartedShow(50ms);
  callback.OnSlideShowBegin();
  callback.OnSlideShowNextSlide();  // the show's first slide
  std::this_thread::sleep_for(300ms);
  // The late begin and its first slide are not reported.
  EXPECT_TRUE(Reports(kDevice).empty()) << "the start command already answered";
  monitor_bridge.Set("GetCurrentSlidePage", 2);
  callback.OnSlideShowNextSlide();  // Right at the PC
  ASSERT_TRUE(WaitUntil([&] { return Reports(kDevice).size() == 1; }));
  // Status 5 marks a page change made at the PC, here page 2.
  EXPECT_EQ(Reports(kDevice)[0]["status"].asInt(), 5);
  EXPECT_EQ(Reports(kDevice)[0]["currentPage"].asInt(), 2);
}

// When the fake says no slide show is full screen, a slide event sends no report. Stop then tears
// down the monitor and clears the running gate.
TEST_F(PresenterReportTest, NoReportWhileNoShowRunsAndNoneAfterTheStop) {
  PPTCallBackfunc& callback = StartedShow(50ms);
  monitor_bridge.Set("Get_SlideIsFullScreen", 0);
  callback.OnSlideShowNextSlide();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(Reports(kDevice).empty());
  Command(R"({"act":4,"cmd":1})");  // destroys the callback and its worker
  EXPECT_EQ(Processor().Gates().monitor_running, 0);
}

}  // namespace
