/*
 * Runs CUserStatistics against a fixture with a fake transport, hand-moved tick and wall clocks,
 * and processor times that grow in fixed steps. Mode start and stop notifications go through a
 * NotificationCenter. Stop writes one encrypted report line to the data file, and the tests read
 * it back with openssl and compare it as parsed JSON. The second half covers the upload at
 * start-up: the probe URL first, then stored lines posted oldest first. Each line is removed only
 * when the service accepts it, and the first refusal stops the upload. The tests call Start, then
 * WaitStartupDone, before they post modes or add records, and call Stop last.
 */
#include "receiver/stats/user_statistics.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "fake_usage_transport.h"
#include "support/temp_dir.h"
#include "usage_decrypt.h"

namespace {

using Lines = std::vector<std::string>;

// This URL is only compared as a string against what the fake transport records. No test here
// connects to it.
constexpr const char* kPostUrl =
    "http://127.0.0.1:8080/tamsel-sc/ws/servicecenter/behaviour/infogather";

// A statistics object over a test folder, a hand-driven tick clock and
// processor times that always advance by 300 kernel and 100 user ticks
// (a load of 25%).
class StatisticsFixture : public ::testing::Test {
 protected:
  // With a post URL set, the start-up upload runs by default. Tests that must not upload clear it
  // before Start.
  StatisticsFixture() { endpoints.post_url = kPostUrl; }

  UserStatisticsOptions Options() {
    UserStatisticsOptions options;
    options.data_file = DataFile();
    options.gather_facts = [] {
      // The last two numbers are the screen width and height, and they become the "1920*1080"
      // content of the PCResolution item.
      return UsageRunFacts{"2.5.1", "Debian GNU/Linux 12 (bookworm)", "3c97e1a2ff", 1920, 1080};
    };
    // The lambda captures this, not a copy, so changes a test makes to endpoints before Start are
    // seen.
    options.endpoints = [this] { return endpoints; };
    options.transport = &transport;
    // tick and wall are atomics because the statistics object reads them from its own threads
    // while the test moves them.
    options.tick_ms = [this] { return tick.load(); };
    options.now = [this] { return wall.load(); };
    options.processor_times = [this](platform::ProcessorTimes* t) {
      // Read n reports 300n and 100n ticks. Any two reads therefore differ in the same ratio, and
      // the CPU rate stays the same however many samples are taken.
      const uint64_t n = ++time_reads;
      *t = {0, 300 * n, 100 * n};
      return true;
    };
    // Sampling every millisecond lets WaitForTimeReads see several reads almost at once.
    options.sample_interval_ms = 1;
    return options;
  }
  std::string DataFile() const { return dir.File("Velaport.dat"); }
  Lines StoredLines() {
    Lines lines;
    // A fresh UsageDataFile is opened each time, so the lines read are what is on disk now.
    UsageDataFile(DataFile()).ReadPending(&lines);
    return lines;
  }
  // This waits at most 20 seconds and gives no error on time-out. A shortfall only shows up in the
  // later checks.
  void WaitForTimeReads(uint64_t reads) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (time_reads < reads && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Post(NotificationCenter& center, const char* name, const std::string& mode) {
    // The payload is the address of mode. The reference keeps the caller's string alive for the
    // whole synchronous Post.
    center.Post(name, &mode);
  }

  TempDir dir;
  NotificationCenter center;
  FakeUsageTransport transport;
  UsageEndpoints endpoints;
  std::atomic<uint64_t> tick{1000};
  std::atomic<std::time_t> wall{1800000000};
  std::atomic<uint64_t> time_reads{0};
};

// Comparing parsed values makes key order and spacing irrelevant. A parse failure is recorded, and
// a null value is returned for the comparison that follows.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &value, &errors)) << text;
  return value;
}

Json::Value Entry(const char* operate, const char* content, const char* number,
                  const char* runtime) {
  Json::Value entry;
  entry["operate"] = operate;
  entry["content"] = content;
  entry["number"] = number;
  entry["runtime"] = runtime;
  return entry;
}

TEST_F(StatisticsFixture, ARunWithMirroringAndAnnotationGivesTheReportTheServiceReads) {
  endpoints.post_url.clear();
  {
    CUserStatistics statistics(Options());
    statistics.Start(center);
    ASSERT_TRUE(statistics.WaitStartupDone(20000));
    // Start already read the wall clock, so these 5 seconds and the 60 below appear only in
    // endTime: 1800000000 + 65.
    wall += 5;
    // Four seconds of PC-screen mirroring with two seconds of annotation
    // inside.
    Post(center, kModeStartNotification, kModeMirrorAction);
    // This waits until mirroring has read the processor times three times, so a CPURate item
    // exists before the clock moves on.
    WaitForTimeReads(3);
    // On the tick clock, HID starts 1000 ms after mirroring and runs 2000 ms, and mirroring ends
    // 4000 ms after its start. That gives the 2000ms and 4000ms runtimes expected below.
    tick += 1000;
    Post(center, kModeStartNotification, kModeHIDAction);
    tick += 2000;
    Post(center, kModeStopNotification, kModeHIDAction);
    tick += 1000;
    Post(center, kModeStopNotification, kModeMirrorAction);
    // The mirroring handler's own items arrive through the record role.
    UsageRecordSink& sink = statistics;
    sink.AddRecord("Bandwidth", "2048KB/S", "", "");
    sink.AddRecord("Delay", "35ms", "", "");
    wall += 60;
    // The inner block ends here, so the object is destroyed before the file is read.
    ASSERT_EQ(statistics.Stop(), 0);
  }
  const Lines lines = StoredLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string json = DecryptWithOpenssl(lines[0]);
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(json.back(), '\n');

  Json::Value run;
  run["softName"] = "Velaport";
  run["softVersion"] = "universal";
  run["versionNum"] = "2.5.1";
  run["os"] = "Debian GNU/Linux 12 (bookworm)";
  run["customerInfo"] = "3c97e1a2ff";
  run["startTime"] = UsageTimeText(1800000000);
  run["endTime"] = UsageTimeText(1800000065);
  Json::Value& items = run["logInfoItems"];
  items.append(Entry("PCResolution", "1920*1080", "", ""));
  // Items appear in the order they are recorded. HID ends first, then mirroring, then its CPU
  // rate, then the two sink records. ModeSwitch comes last with the count of the two starts.
  items.append(Entry("HIDAction", "", "", "2000ms"));
  items.append(Entry("MirrorAction", "", "", "4000ms"));
  items.append(Entry("CPURate", "25%", "", ""));
  items.append(Entry("Bandwidth", "2048KB/S", "", ""));
  items.append(Entry("Delay", "35ms", "", ""));
  items.append(Entry("ModeSwitch", "", "2", ""));
  Json::Value expected;
  expected["protocolVersion"] = "V1";
  expected["behaviourlogInfos"].append(run);
  EXPECT_EQ(ParseJson(json), expected) << json;
  // The post URL was cleared, so the report is only stored and never sent.
  EXPECT_TRUE(transport.Posts().empty());
}

TEST_F(StatisticsFixture, ARunWithoutModesHasResolutionAndAZeroModeSwitch) {
  endpoints.post_url.clear();
  CUserStatistics statistics(Options());
  statistics.Start(center);
  ASSERT_EQ(statistics.Stop(), 0);
  // A second Stop still returns 0 and appends nothing, so the file holds exactly one line.
  EXPECT_EQ(statistics.Stop(), 0);  // once only
  const Lines lines = StoredLines();
  ASSERT_EQ(lines.size(), 1u);
  const Json::Value items =
      ParseJson(DecryptWithOpenssl(lines[0]))["behaviourlogInfos"][0]["logInfoItems"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], Entry("PCResolution", "1920*1080", "", ""));
  EXPECT_EQ(items[1], Entry("ModeSwitch", "", "0", ""));
}

TEST_F(StatisticsFixture, EntriesBeyondTheLimitAreDropped) {
  endpoints.post_url.clear();
  CUserStatistics statistics(Options());
  statistics.Start(center);
  // The entry limit counts the PCResolution item recorded at start-up.
  ASSERT_TRUE(statistics.WaitStartupDone(20000));  // "PCResolution" is entry 1
  // Entry i holds content i. A last content of "20001" together with a size equal to kMaxRecords
  // means the first 20001 entries are kept and every later one is dropped.
  for (int i = 2; i <= 25000; ++i) statistics.AddRecord("Delay", std::to_string(i), "", "");
  const std::vector<UsageEntry> entries = statistics.Entries();
  ASSERT_EQ(entries.size(), CUserStatistics::kMaxRecords);
  EXPECT_EQ(entries.back().content, "20001");
}

TEST_F(StatisticsFixture, ModeSwitchCountsEveryStartAndStopsOnlyEndStartedModes) {
  endpoints.post_url.clear();
  CUserStatistics statistics(Options());
  statistics.Start(center);
  ASSERT_TRUE(statistics.WaitStartupDone(20000));
  Post(center, kModeStopNotification,
       kModePresenterAction);  // never started: no entry
  for (int i = 0; i < 3; ++i) {
    Post(center, kModeStartNotification, kModePresenterAction);
    tick += 10;
    Post(center, kModeStopNotification, kModePresenterAction);
    Post(center, kModeStopNotification,
         kModePresenterAction);  // a second report of the end
  }
  // The HID mode is still running at Stop, so it adds no runtime item, yet its start raises the
  // ModeSwitch count to 3 + 1 = 4.
  Post(center, kModeStartNotification, kModeHIDAction);  // still running at exit
  ASSERT_EQ(statistics.Stop(), 0);
  const Json::Value items =
      ParseJson(DecryptWithOpenssl(StoredLines().at(0)))["behaviourlogInfos"][0]["logInfoItems"];
  // There are five items: PCResolution, three PresenterAction runs and ModeSwitch. There is no
  // CPURate item.
  ASSERT_EQ(items.size(), 5u);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(items[i], Entry("PresenterAction", "", "", "10ms"));
  EXPECT_EQ(items[4], Entry("ModeSwitch", "", "4", ""));
  // Unsubscribed at the stop: later posts reach nothing.
  Post(center, kModeStartNotification, kModeMirrorAction);
  // A count of zero also shows that neither the presenter mode nor the HID mode read processor
  // times during the whole test.
  EXPECT_EQ(time_reads, 0u);
}

// ---- the upload at start-up ----

// Lines stored by earlier runs.
void StoreRuns(const std::string& path, const Lines& lines) {
  // A failed ASSERT here ends only this helper, not the calling test.
  UsageDataFile file(path);
  for (const std::string& line : lines) ASSERT_EQ(file.Append(line), 0);
}

TEST_F(StatisticsFixture, WithoutAnAddressNothingIsSentAndNothingWaits) {
  StoreRuns(DataFile(), {"r1", "r2"});
  // Resetting endpoints clears the post URL as well, so only the probe URL is set. With no post
  // address, the upload ends before probing.
  endpoints = {};
  endpoints.probe_url = "http://127.0.0.1:9/";
  CUserStatistics statistics(Options());
  statistics.Start(center);
  EXPECT_TRUE(statistics.WaitStartupDone(20000));
  EXPECT_TRUE(transport.Probes().empty());
  EXPECT_TRUE(transport.Posts().empty());
  EXPECT_EQ(StoredLines(), (Lines{"r1", "r2"}));
}

TEST_F(StatisticsFixture, StoredRunsAreSentOldestFirstAndRemovedWhenAccepted) {
  StoreRuns(DataFile(), {"r1", "r2"});
  endpoints.probe_url = "http://probe.test/";
  CUserStatistics statistics(Options());
  statistics.Start(center);
  ASSERT_TRUE(statistics.WaitStartupDone(20000));
  // The probe comes first, then one post per stored line, in file order and to the post URL.
  EXPECT_EQ(transport.Probes(), Lines{"http://probe.test/"});
  EXPECT_EQ(transport.Posts(), (Lines{"r1", "r2"}));
  EXPECT_EQ(transport.Urls(), (Lines{kPostUrl, kPostUrl}));
  EXPECT_EQ(StoredLines(), Lines{});
}

TEST_F(StatisticsFixture, AProbeOtherThan200SendsNothing) {
  StoreRuns(DataFile(), {"r1"});
  endpoints.probe_url = "http://probe.test/";
  // Every status other than 200, including 0, stops the upload before any post. The same transport
  // is shared across rounds, so Posts stays empty throughout.
  for (long status : {0L, 204L, 301L, 500L}) {
    transport.probe_status = status;
    CUserStatistics statistics(Options());
    statistics.Start(center);
    ASSERT_TRUE(statistics.WaitStartupDone(20000));
    EXPECT_TRUE(transport.Posts().empty()) << status;
  }
}

TEST_F(StatisticsFixture, TheFirstRefusedLineAndAllAfterItStay) {
  const struct {
    const char* name;
    std::vector<std::optional<std::string>> replies;
    size_t accepted;
  } cases[] = {
      {"status 500 first", {R"({"statusCode":500})"}, 0},
      {"refused third",
       {FakeUsageTransport::kAccepted, FakeUsageTransport::kAccepted, R"({"statusCode":500})"},
       2},
      {"no answer second", {FakeUsageTransport::kAccepted, std::nullopt}, 1},
      {"not JSON", {"<html>200</html>"}, 0},
      {"status as text", {R"({"statusCode":"200"})"}, 0},
      {"not an object", {"[200]"}, 0},
      {"deeply nested", {std::string(100000, '[')}, 0},
      {"200.0 is the number 200", {R"({"statusCode":200.0})"}, 4},
  };
  const Lines runs = {"r1", "r2", "r3", "r4"};
  for (const auto& c : cases) {
    // The file is removed so that each case starts from the same four lines, since StoreRuns only
    // appends.
    std::filesystem::remove(DataFile());
    StoreRuns(DataFile(), runs);
    FakeUsageTransport script;
    script.replies = c.replies;
    UserStatisticsOptions options = Options();
    options.transport = &script;
    CUserStatistics statistics(std::move(options));
    statistics.Start(center);
    ASSERT_TRUE(statistics.WaitStartupDone(20000));
    EXPECT_EQ(StoredLines(), Lines(runs.begin() + static_cast<long>(c.accepted), runs.end()))
        << c.name;
    const Lines posted = script.Posts();
    // The refused line is also sent, so posts equal accepted + 1, capped at the four stored lines.
    // For "refused third" that is 3 posts. For "200.0" it is min(5, 4) = 4.
    EXPECT_EQ(posted.size(), std::min(c.accepted + 1, runs.size())) << c.name;
  }
}

TEST_F(StatisticsFixture, AStopDuringTheUploadEndsItAfterTheLineInFlight) {
  StoreRuns(DataFile(), {"r1", "r2", "r3", "r4"});
  std::promise<void> second_post, release;
  std::shared_future<void> released = release.get_future().share();
  // The hook holds the reply to the second post (index 1) until release is set, which keeps that
  // line in flight.
  transport.before_reply = [&](size_t index) {
    if (index != 1) return;
    second_post.set_value();
    released.wait();
  };
  CUserStatistics statistics(Options());
  statistics.Start(center);
  second_post.get_future().wait();
  // Entries do not wait for the upload.
  statistics.AddRecord("Delay", "1ms", "", "");
  // Stop runs on another thread. Still pending after 200 ms, it is shown to wait for the post in
  // flight.
  std::future<int> stopped = std::async(std::launch::async, [&] { return statistics.Stop(); });
  EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(stopped.get(), 0);
  // r2's reply arrives after the stop and still counts as accepted, so r2 is removed. No later
  // line is sent.
  EXPECT_EQ(transport.Posts(), (Lines{"r1", "r2"}));
  const Lines stored = StoredLines();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0], "r3");
  EXPECT_EQ(stored[1], "r4");
  // This run's own report is appended after the lines that stayed, and it carries the record added
  // during the upload.
  EXPECT_NE(DecryptWithOpenssl(stored[2]).find(R"("content":"1ms")"), std::string::npos);
}

}  // namespace
