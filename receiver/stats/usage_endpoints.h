// The statistics service's address and the reachability probe's address come
// from the user's settings (section "GENERAL"). There is no built-in address:
// until "StatisticsServer" names a server, nothing is sent.
//   StatisticsServer = host name or address; the service listens on its port
//                      8080 under a fixed path
//   StatisticsProbe  = full URL of a page whose HEAD must answer 200 before
//                      anything is sent; absent: no probe
#pragma once

#include "common/settings_store.h"
#include "receiver/stats/usage_transport.h"

inline constexpr const char* kStatisticsServerKey = "StatisticsServer";
inline constexpr const char* kStatisticsProbeKey = "StatisticsProbe";
inline constexpr int kStatisticsServicePort = 8080;
inline constexpr const char* kStatisticsServicePath =
    "/tamsel-sc/ws/servicecenter/behaviour/infogather";

UsageEndpoints UsageEndpointsFromSettings(SettingsStore& settings);
