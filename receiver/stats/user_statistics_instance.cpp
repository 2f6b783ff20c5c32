// The product's statistics object: what it reads from the system and where
// it keeps and sends its lines.
#include <chrono>

#include "common/settings_store.h"
#include "platform/os_name.h"
#include "platform/screen_metrics.h"
#include "platform/system.h"
#include "receiver/link/network_identity.h"
#include "receiver/stats/http_usage_transport.h"
#include "receiver/stats/usage_endpoints.h"
#include "receiver/stats/user_statistics.h"

namespace {

// Gathers the report's facts on the start-up thread: the version text from the settings, the
// system's name, the adapter address text as the machine, and the virtual desk's width and height
// from the system metrics.
UsageRunFacts GatherRunFacts() {
  UsageRunFacts facts;
  SettingsStore::Instance().GetVersionText(&facts.version);
  facts.system = platform::OperatingSystemName();
  GetAdapterAddressText(&facts.machine);
  facts.screen_width = platform::GetSystemMetrics(platform::kSmCxVirtualScreen);
  facts.screen_height = platform::GetSystemMetrics(platform::kSmCyVirtualScreen);
  return facts;
}

// "Velaport.dat" beside "config.ini"; the folder is made here if missing.
std::string DataFilePath() {
  const std::string roaming = platform::RoamingAppDataFolder();
  // With no roaming folder the data path is empty and no folder is made.
  if (roaming.empty()) return "";
  platform::CreateFolderTree(roaming + "/Velaport");
  return roaming + "/Velaport/Velaport.dat";
}

UserStatisticsOptions ProductOptions() {
  UserStatisticsOptions options;
  options.data_file = DataFilePath();
  options.gather_facts = GatherRunFacts;
  options.endpoints = [] { return UsageEndpointsFromSettings(SettingsStore::Instance()); };
  // A function-local static, finished before the statistics object is built, so it is destroyed
  // after that object; the options keep only a pointer to it.
  static HttpUsageTransport transport;
  options.transport = &transport;
  // The steady clock gives a monotonic millisecond count that wall-clock changes do not move, so
  // mode durations stay correct.
  options.tick_ms = [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  };
  options.now = [] { return std::time(nullptr); };
  options.processor_times = platform::GetProcessorTimes;
  return options;
}

}  // namespace

CUserStatistics& CUserStatistics::Instance() {
  // Built from ProductOptions on the first call; every later call returns the same object.
  static CUserStatistics statistics(ProductOptions());
  return statistics;
}
