// HTTP requests through the transfer library (libcurl), for the updater and
// the usage statistics. Every request is bounded, because the far end may be
// dead, slow or hostile: a connect time-out, a whole-transfer time-out, a
// stall limit (too few bytes per second for too long) and a cap on the bytes
// it may deliver. Redirects are not followed; only http and https are spoken.
//
// Calls may come from any thread; each builds and frees its own handle,
// except on an HttpConnection, which one thread at a time uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct HttpLimits {
  uint32_t connect_ms = 10000;  // until the connection stands
  uint32_t total_ms = 60000;    // the whole request, connect included; 0 = no limit
  // A transfer slower than 512 bytes a second for this long is abandoned;
  // 0 = no stall limit.
  uint32_t stall_ms = 30000;
  uint64_t max_body_bytes = 16u << 20;  // a longer body aborts the transfer
};

// Receives the body as it arrives, in order; false aborts the transfer.
using HttpSink = std::function<bool(const char* data, size_t size)>;

struct HttpResponse {
  // -1 when the request could not be started; otherwise the transfer
  // library's result code: 0 for a completed transfer, 28 for a time-out,
  // 23 when the sink refused bytes or the body exceeded its cap.
  int result = -1;
  long status = 0;  // the HTTP status line's code, 0 when none arrived
  bool Completed() const { return result == 0; }
};

inline constexpr int kHttpTimedOut = 28;
inline constexpr int kHttpWriteError = 23;

// Requests one after the other on one thread, keeping the connection to
// the server open between them when the server allows it (many files from
// one server need no new connection each). Each request keeps its own limits.
class HttpConnection {
 public:
  HttpConnection();
  ~HttpConnection();
  HttpConnection(HttpConnection&& other) noexcept;
  HttpConnection& operator=(HttpConnection&& other) noexcept;
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // GET: the body goes to the sink.
  HttpResponse Get(const std::string& url, const HttpLimits& limits, const HttpSink& sink);

 private:
  void* curl_ = nullptr;  // the library's handle; null when its set-up failed
};

// GET on a connection of its own: the body goes to the sink.
HttpResponse HttpGet(const std::string& url, const HttpLimits& limits, const HttpSink& sink);
// GET with the body collected in memory (replacing *body).
HttpResponse HttpGetToString(const std::string& url, const HttpLimits& limits, std::string* body);
// POST of body with the content type; the answer's body lands in *answer
// (may be null).
HttpResponse HttpPost(const std::string& url, const std::string& body,
                      const std::string& content_type, const HttpLimits& limits,
                      std::string* answer);
// HEAD: only the status matters (a reachability probe).
HttpResponse HttpHead(const std::string& url, const HttpLimits& limits);

// A short English description of a result code, for log lines.
std::string HttpResultText(int result);

}  // namespace platform
