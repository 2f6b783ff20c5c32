// Staging a release from a local server: stage 0 of the updater (release
// check, manifest, 200 files of 1 MiB each downloaded, digest-checked,
// renamed into the staging folder, their digests recorded and the stage
// written) against the curl program fetching the same 200 files into a
// folder in one run, from the same server in the same run; and, as a second
// baseline, curl followed by a sync of its files (what an earlier stage 0
// did; now stage 2 checks the digests instead). Five rounds,
// alternating; each figure is the rounds' median, and the ratio's lowest and
// highest round show the spread.
//
// Processor seconds per round (server included on both sides) show what the
// digest costs on a machine whose cores are shared, and the load average
// before and after the run tells how shared they were. One JSON object per
// line. Run: build/default/bin/updater_staging_bench [files] [MiB each]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"
#include "updater/file_digest.h"
#include "updater/file_tree.h"
#include "updater/update_paths.h"
#include "updater/velaport_updater.h"
#include "platform/profile.h"

namespace {

using Clock = std::chrono::steady_clock;

class NoPrompt : public UpdatePrompt {
 public:
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void ShowMessage(const std::string&, const std::string&) override {}
};

constexpr int kRounds = 5;

// Processor seconds (user + system) of this process (the updater's work and
// the server's threads) and of its ended children (curl).
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The one-minute load average: how many runnable processes shared the two
// cores around the run.
double LoadAverage() {
  double load = -1;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = -1;
    std::fclose(file);
  }
  return load;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int files = argc > 1 ? std::atoi(argv[1]) : 200;
  int mib_each = argc > 2 ? std::atoi(argv[2]) : 1;
  const size_t file_bytes = static_cast<size_t>(mib_each) << 20;

  TempDir server_root;
  std::filesystem::create_directories(server_root.File("files"));
  std::mt19937_64 random(685);
  std::string xml = "<Root>\n";
  std::vector<std::string> names;
  for (int i = 0; i < files; ++i) {
    std::string bytes(file_bytes, '\0');
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
      uint64_t word = random();
      std::memcpy(&bytes[at], &word, 8);
    }
    std::string name = "file" + std::to_string(i) + ".bin";
    WriteBytes(server_root.File("files/" + name), bytes);
    Md5Digest digest;
    digest.Update(bytes.data(), bytes.size());
    xml += "<file><name>" + name + "</name><md5>" + digest.HexUpper() +
           "</md5><urlpath>files</urlpath><locpath>data</locpath></file>\n";
    names.push_back(name);
  }
  xml += "</Root>\n";
  WriteBytes(server_root.File("FileInfo.xml"), xml);
  WriteBytes(server_root.File("Release.txt"), "2.5.1.686");
  HttpTestServer server(server_root.Path());

  const double load_before = LoadAverage();
  std::vector<double> ours, theirs;
  // curl's files then synced to the disk, as stage 0 once synced what it
  // staged (kept for comparison; the goal is against curl alone).
  std::vector<double> theirs_synced;
  // Processor time of each side's rounds, server included on both sides.
  double ours_cpu = 0, theirs_cpu = 0;
  for (int round = 0; round < kRounds; ++round) {
    {
      TempDir install;
      UpdatePaths paths = UpdatePaths::InFolder(install.Path());
      platform::WriteProfileString("GENERAL", "url", server.BaseUrl(), paths.settings);
      platform::WriteProfileString("GENERAL", "ver", "2.5.1.685", paths.settings);
      NoPrompt prompt;
      auto start = Clock::now();
      double cpu = CpuSeconds(RUSAGE_SELF);
      VelaportUpdater(paths, prompt, {}).RunStage0();
      ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      ours_cpu += CpuSeconds(RUSAGE_SELF) - cpu;
      if (platform::GetProfileInt("GENERAL", "process", 0, paths.settings) != 1) {
        std::printf("{\"bench\":\"updater_staging\",\"error\":\"stage 0 failed\"}\n");
        return 1;
      }
    }
    {
      TempDir out;
      std::string config = out.File("urls.cfg");
      {
        std::ofstream list(config);
        for (const std::string& name : names)
          list << "url = \"" << server.BaseUrl() << "files/" << name << "\"\noutput = \""
               << out.File(name) << "\"\n";
      }
      auto start = Clock::now();
      double cpu = CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN);
      int pid = platform::StartProcess("/usr/bin/curl", {"-s", "-f", "-K", config});
      int code = -1;
      platform::WaitProcess(pid, platform::kWaitForever, &code);
      theirs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      theirs_cpu += CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN) - cpu;
      std::filesystem::remove(config);
      SyncTree(out.Path());
      theirs_synced.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      if (code != 0) {
        std::printf("{\"bench\":\"updater_staging\",\"error\":\"curl ended with %d\"}\n", code);
        return 1;
      }
    }
  }
  double total_mib = static_cast<double>(files) * mib_each;
  std::vector<double> ratios;  // per round: our rate over curl's
  for (int round = 0; round < kRounds; ++round) ratios.push_back(theirs[round] / ours[round]);
  double ours_rate = total_mib / Median(ours);
  double curl_rate = total_mib / Median(theirs);
  std::printf(
      "{\"bench\":\"updater_staging\",\"files\":%d,\"mib\":%.0f,\"updater_s\":%.3f,"
      "\"updater_mib_s\":%.1f,\"baseline\":\"curl, same files, same server\",\"curl_s\":%.3f,"
      "\"curl_mib_s\":%.1f,\"ratio\":%.2f,\"ratio_lowest_round\":%.2f,"
      "\"ratio_highest_round\":%.2f,\"updater_cpu_s\":%.3f,\"curl_cpu_s\":%.3f,"
      "\"curl_then_sync_s\":%.3f,\"ratio_to_curl_then_sync\":%.2f,\"load_average\":[%.2f,%.2f]}\n",
      files, total_mib, Median(ours), ours_rate, Median(theirs), curl_rate,
      ours_rate / curl_rate, *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()), ours_cpu / kRounds, theirs_cpu / kRounds,
      Median(theirs_synced), Median(theirs_synced) / Median(ours), load_before, LoadAverage());
  return 0;
}
