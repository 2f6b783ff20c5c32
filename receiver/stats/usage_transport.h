// How stored report lines reach the statistics service: a reachability probe
// and one post per line. The product's transport speaks HTTP; tests may use
// their own. Calls come from the statistics start-up thread only.
#pragma once

#include <string>

class UsageTransport {
 public:
  virtual ~UsageTransport() = default;
  // HEAD request; the reply's status code, 0 when no reply arrived.
  virtual long Probe(const std::string& url) = 0;
  // POST of body as a form; true when a reply arrived, its body in *reply.
  virtual bool Post(const std::string& url, const std::string& body, std::string* reply) = 0;
};

// Where the lines go. An empty post_url sends nothing; an empty probe_url
// skips the probe (the first post then tells whether the service is there).
struct UsageEndpoints {
  std::string post_url;
  std::string probe_url;
};
