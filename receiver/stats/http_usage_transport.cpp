/*
 * Carries the statistics requests over HTTP through the platform helpers. Both requests encode the
 * URL with CURLEncode and share one set of limits. Each logs the helper's result text when the
 * transfer did not complete.
 */
#include "receiver/stats/http_usage_transport.h"

#include "common/debug_log.h"
#include "common/url_escape.h"
#include "platform/http.h"

namespace {

platform::HttpLimits Limits() {
  platform::HttpLimits limits;
  limits.connect_ms = HttpUsageTransport::kConnectMs;
  limits.total_ms = HttpUsageTransport::kTotalMs;
  limits.stall_ms = 0;  // the total time-out bounds a slow answer already
  limits.max_body_bytes = HttpUsageTransport::kMaxReplyBytes;
  return limits;
}

}  // namespace

// A completed transfer returns its status code whatever it is, so a 404 comes back as 404; an
// incomplete one returns 0.
long HttpUsageTransport::Probe(const std::string& url) {
  const platform::HttpResponse response = platform::HttpHead(CURLEncode(url), Limits());
  if (!response.Completed())
    VPLog("usage statistics: probe failed: %s", platform::HttpResultText(response.result).c_str());
  return response.Completed() ? response.status : 0;
}

bool HttpUsageTransport::Post(const std::string& url, const std::string& body, std::string* reply) {
  // An empty content type leaves the transfer library's default form type.
  const platform::HttpResponse response =
      platform::HttpPost(CURLEncode(url), body, "", Limits(), reply);
  if (!response.Completed())
    VPLog("usage statistics: post failed: %s", platform::HttpResultText(response.result).c_str());
  return response.Completed();
}
