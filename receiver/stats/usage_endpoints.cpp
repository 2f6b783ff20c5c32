/*
 * Builds the statistics endpoints from settings: the post URL only when a server is named, and the
 * probe URL as stored; either is otherwise left empty.
 */
#include "receiver/stats/usage_endpoints.h"

UsageEndpoints UsageEndpointsFromSettings(SettingsStore& settings) {
  UsageEndpoints endpoints;
  const std::string server = settings.ReadString(kStatisticsServerKey, "");
  if (!server.empty())
    endpoints.post_url =
        "http://" + server + ":" + std::to_string(kStatisticsServicePort) + kStatisticsServicePath;
  endpoints.probe_url = settings.ReadString(kStatisticsProbeKey, "");
  return endpoints;
}
