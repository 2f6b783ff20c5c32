// The upload over real HTTP to a fake statistics service on loopback.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "platform/process.h"
#include "platform/system.h"
#include "receiver/stats/http_usage_transport.h"
#include "receiver/stats/user_statistics.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;
constexpr const char* kAccepted = R"({"statusCode":200})";
constexpr const char* kRefused = R"({"statusCode":500})";
constexpr const char* kPath = "tamsel-sc/ws/servicecenter/behaviour/infogather";

class UploadFixture : public ::testing::Test {
 protected:
  UserStatisticsOptions Options(const UsageEndpoints& endpoints) {
    UserStatisticsOptions options;
    options.data_file = DataFile();
    options.gather_facts = [] { return UsageRunFacts{}; };
    options.endpoints = [endpoints] { return endpoints; };
    options.transport = &transport;
    options.tick_ms = [] { return uint64_t{0}; };
    options.now = [] { return std::time(nullptr); };
    options.processor_times = [](platform::ProcessorTimes*) { return false; };
    return options;
  }
  std::string DataFile() const { return dir.File("Velaport.dat"); }
  void Store(const Lines& lines) {
    std::filesystem::remove(DataFile());
    UsageDataFile file(DataFile());
    for (const std::string& line : lines) ASSERT_EQ(file.Append(line), 0);
  }
  Lines Stored() {
    Lines lines;
    EXPECT_EQ(UsageDataFile(DataFile()).ReadPending(&lines), 0);
    return lines;
  }
  // Runs one start-up upload to completion; the data file is left as the
  // upload left it (the report the stop appends is taken out again).
  void UploadOnce(const UsageEndpoints& endpoints) {
    Lines after;
    {
      NotificationCenter center;
      CUserStatistics statistics(Options(endpoints));
      statistics.Start(center);
      ASSERT_TRUE(statistics.WaitStartupDone(60000));
      after = Stored();
    }
    Store(after);
  }

  TempDir dir;
  TempDir site;
  HttpUsageTransport transport;
};

TEST_F(UploadFixture, AcceptedLinesGoAndARefusedLineStaysWithTheRest) {
  WriteBytes(site.File("index.html"), "<html></html>");
  HttpTestServer server(site.Path());
  server.SetPostAnswer([](const std::string& body) -> std::optional<std::string> {
    return body == "r3" ? kRefused : kAccepted;
  });
  Store({"r1", "r2", "r3", "r4"});
  UploadOnce({server.BaseUrl() + kPath, server.BaseUrl() + "index.html"});
  EXPECT_EQ(server.PostBodies(), (Lines{"r1", "r2", "r3"}));
  EXPECT_EQ(Stored(), (Lines{"r3", "r4"}));
  const Lines targets = server.Targets();
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[0], "/index.html");
  EXPECT_EQ(targets[1], std::string("/") + kPath);
}

TEST_F(UploadFixture, AProbePageThatIsMissingSendsNothing) {
  HttpTestServer server(site.Path());
  Store({"r1"});
  UploadOnce({server.BaseUrl() + kPath, server.BaseUrl() + "missing.html"});
  EXPECT_TRUE(server.PostBodies().empty());
  EXPECT_EQ(Stored(), Lines{"r1"});
}

TEST_F(UploadFixture, AServerGoingAwayHalfWayKeepsTheRest) {
  HttpTestServer server(site.Path());
  int answered = 0;
  server.SetPostAnswer([&](const std::string&) -> std::optional<std::string> {
    if (++answered <= 2) return kAccepted;
    return std::nullopt;  // the connection ends without an answer
  });
  Store({"r1", "r2", "r3", "r4"});
  UploadOnce({server.BaseUrl() + kPath, ""});
  EXPECT_EQ(Stored(), (Lines{"r3", "r4"}));

  const std::string gone = server.BaseUrl() + kPath;
  server.Stop();  // nothing listens on the port any more
  UploadOnce({gone, ""});
  EXPECT_EQ(Stored(), (Lines{"r3", "r4"}));
}

// A service that takes the request and never answers: the start-up thread
// gives up after the time-out; meanwhile the caller of Start goes on.
TEST_F(UploadFixture, ASilentServiceCostsTheStartUpThreadAtMostTheTimeOut) {
  HttpTestServer server(site.Path(), HttpTestServer::Mode::kSilent);
  Store({"r1", "r2"});
  NotificationCenter center;
  CUserStatistics statistics(Options({server.BaseUrl() + kPath, ""}));
  const auto started = std::chrono::steady_clock::now();
  statistics.Start(center);
  // The caller is free while the post hangs: it records entries at once.
  while (server.Targets().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  statistics.AddRecord("Delay", "1ms", "", "");
  EXPECT_EQ(statistics.Entries().back().content, "1ms");
  EXPECT_FALSE(statistics.WaitStartupDone(0));
  ASSERT_TRUE(statistics.WaitStartupDone(HttpUsageTransport::kTotalMs + 15000));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::milliseconds(HttpUsageTransport::kTotalMs - 100));
  EXPECT_EQ(Stored(), (Lines{"r1", "r2"}));
}

// The upload in a child process killed with SIGKILL at random moments: every
// line is afterwards either still stored or accepted by the service, the file
// holds no line twice, and the only line that can be in both is the one
// whose answer was on its way when the process died.
TEST_F(UploadFixture, KillingTheUploadAtRandomMomentsLosesAndDuplicatesNothing) {
  const std::string child = platform::ProgramFolder() + "/usage_upload_child";
  ASSERT_TRUE(std::filesystem::exists(child));
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  constexpr int kLines = 30;
  int overlaps = 0;
  std::string accepted_counts;
  for (int round = 0; round < 20; ++round) {
    HttpTestServer server(site.Path());
    std::mutex lock;
    Lines accepted;
    server.SetPostAnswer([&](const std::string& body) -> std::optional<std::string> {
      std::lock_guard<std::mutex> hold(lock);
      accepted.push_back(body);
      return kAccepted;
    });
    Lines original;
    for (int i = 0; i < kLines; ++i)
      original.push_back("round" + std::to_string(round) + "-line" + std::to_string(i));
    Store(original);

    const size_t kill_after_posts = std::uniform_int_distribution<size_t>(0, kLines - 1)(random);
    const int extra_us = std::uniform_int_distribution<int>(0, 3000)(random);
    const int pid = platform::StartProcess(child, {DataFile(), server.BaseUrl() + kPath});
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool ended = false;  // the child finished the whole upload before its moment came
    while (server.PostBodies().size() < kill_after_posts &&
           !(ended = platform::WaitProcess(pid, 0)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!ended) {
      std::this_thread::sleep_for(std::chrono::microseconds(extra_us));
      ::kill(pid, SIGKILL);
      ASSERT_TRUE(platform::WaitProcess(pid, 10000));
    }
    server.Stop();

    const Lines stored = Stored();
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(accepted.size()) +
                 " accepted, " + std::to_string(stored.size()) + " stored");
    // What is stored is the tail of what was there, in order, once each.
    ASSERT_LE(stored.size(), original.size());
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(),
                           original.end() - static_cast<long>(stored.size())));
    // What the service took is the head, each once.
    ASSERT_LE(accepted.size(), original.size());
    EXPECT_TRUE(std::equal(accepted.begin(), accepted.end(), original.begin()));
    // Together they cover everything, sharing at most the line in flight.
    const size_t shared = accepted.size() + stored.size() - original.size();
    EXPECT_GE(accepted.size() + stored.size(), original.size());
    EXPECT_LE(shared, 1u);
    overlaps += static_cast<int>(shared);
    accepted_counts += " " + std::to_string(accepted.size()) + "/" + std::to_string(stored.size());
  }
  // Where the kills fell (lines accepted/stored after each), to see that they spread.
  std::printf("accepted/stored after each kill:%s; in-flight line both sent and kept: %d of 20\n",
              accepted_counts.c_str(), overlaps);
}

}  // namespace
