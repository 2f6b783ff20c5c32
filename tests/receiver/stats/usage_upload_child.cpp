// A start-up upload in a process of its own, for the test that kills it at
// random moments: usage_upload_child DATA_FILE POST_URL. Sends what the data
// file holds through the product's HTTP transport, then ends without writing
// a report of its own.
#include <unistd.h>

#include <ctime>

#include "receiver/stats/http_usage_transport.h"
#include "receiver/stats/user_statistics.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HttpUsageTransport transport;
  UserStatisticsOptions options;
  options.data_file = argv[1];
  options.gather_facts = [] { return UsageRunFacts{}; };
  const std::string url = argv[2];
  options.endpoints = [url] { return UsageEndpoints{url, ""}; };
  options.transport = &transport;
  options.tick_ms = [] { return uint64_t{0}; };
  options.now = [] { return std::time(nullptr); };
  options.processor_times = [](platform::ProcessorTimes*) { return false; };
  NotificationCenter center;
  CUserStatistics statistics(std::move(options));
  statistics.Start(center);
  statistics.WaitStartupDone(60000);
  _exit(0);  // no report of this run: the test counts only the stored lines
}
