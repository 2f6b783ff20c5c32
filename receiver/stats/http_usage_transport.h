// The product's UsageTransport: HTTP through the platform's request helper.
// Every URL passes through CURLEncode first. Both requests give up after
// kConnectMs without a connection and kTotalMs in all, so an unreachable or
// silent service costs the start-up thread at most that per request; an
// answer longer than kMaxReplyBytes is cut off and counts as no answer.
#pragma once

#include <cstdint>

#include "receiver/stats/usage_transport.h"

class HttpUsageTransport : public UsageTransport {
 public:
  static constexpr uint32_t kConnectMs = 2000;
  static constexpr uint32_t kTotalMs = 5000;
  static constexpr uint64_t kMaxReplyBytes = 64 * 1024;

  long Probe(const std::string& url) override;
  bool Post(const std::string& url, const std::string& body, std::string* reply) override;
};
