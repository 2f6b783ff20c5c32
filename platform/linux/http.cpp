#include "platform/http.h"

#include <curl/curl.h>

#include <mutex>
#include <utility>

namespace platform {
namespace {

// The library's global set-up is not thread-safe and is done once for the
// process; it is never undone, so requests on other threads stay valid.
bool InitialiseOnce() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; });
  return ok;
}

struct SinkState {
  const HttpSink* sink;
  uint64_t max_bytes;
  uint64_t received = 0;
};

size_t WriteToSink(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<SinkState*>(user);
  size_t bytes = size * count;
  state->received += bytes;
  if (state->received > state->max_bytes) return 0;  // aborts with a write error
  if (state->sink && *state->sink && !(*state->sink)(data, bytes)) return 0;
  return bytes;
}

class EasyHandle {
 public:
  EasyHandle() : curl_(InitialiseOnce() ? curl_easy_init() : nullptr) {}
  ~EasyHandle() {
    if (curl_) curl_easy_cleanup(curl_);
  }
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  CURL* get() const { return curl_; }

 private:
  CURL* curl_;
};

// Options every request shares; the caller adds the method.
void ApplyCommon(CURL* curl, const std::string& url, const HttpLimits& limits,
                 SinkState* state) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM, safe in threads
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_ms));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_ms));
  if (limits.stall_ms > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 512L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>((limits.stall_ms + 999) / 1000));
  }
  // A proxy from the environment never sees requests to this machine.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);  // fewer, larger writes to the sink
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToSink);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, state);
  if (limits.max_body_bytes < static_cast<uint64_t>(INT64_MAX))
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(limits.max_body_bytes));
}

HttpResponse Perform(CURL* curl) {
  HttpResponse response;
  response.result = static_cast<int>(curl_easy_perform(curl));
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  // A body cut off by its cap reports the library's own "file too large"
  // (63); callers see one code for every refused body.
  if (response.result == CURLE_FILESIZE_EXCEEDED) response.result = kHttpWriteError;
  return response;
}

}  // namespace

HttpConnection::HttpConnection() : curl_(InitialiseOnce() ? curl_easy_init() : nullptr) {}

HttpConnection::~HttpConnection() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

HttpConnection::HttpConnection(HttpConnection&& other) noexcept
    : curl_(std::exchange(other.curl_, nullptr)) {}

HttpConnection& HttpConnection::operator=(HttpConnection&& other) noexcept {
  if (this != &other) {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_ = std::exchange(other.curl_, nullptr);
  }
  return *this;
}

HttpResponse HttpConnection::Get(const std::string& url, const HttpLimits& limits,
                                 const HttpSink& sink) {
  CURL* curl = static_cast<CURL*>(curl_);
  if (!curl || url.empty()) return {};
  // Reset forgets the options of the last request, not its open connection.
  curl_easy_reset(curl);
  SinkState state{&sink, limits.max_body_bytes};
  ApplyCommon(curl, url, limits, &state);
  return Perform(curl);
}

HttpResponse HttpGet(const std::string& url, const HttpLimits& limits, const HttpSink& sink) {
  return HttpConnection().Get(url, limits, sink);
}

HttpResponse HttpGetToString(const std::string& url, const HttpLimits& limits,
                             std::string* body) {
  body->clear();
  return HttpGet(url, limits, [body](const char* data, size_t size) {
    body->append(data, size);
    return true;
  });
}

HttpResponse HttpPost(const std::string& url, const std::string& body,
                      const std::string& content_type, const HttpLimits& limits,
                      std::string* answer) {
  EasyHandle handle;
  if (!handle.get() || url.empty()) return {};
  if (answer) answer->clear();
  HttpSink sink = [answer](const char* data, size_t size) {
    if (answer) answer->append(data, size);
    return true;
  };
  SinkState state{&sink, limits.max_body_bytes};
  CURL* curl = handle.get();
  ApplyCommon(curl, url, limits, &state);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_slist* headers = nullptr;
  if (!content_type.empty())
    headers = curl_slist_append(headers, ("Content-Type: " + content_type).c_str());
  // No "Expect: 100-continue" round trip for larger bodies.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  HttpResponse response = Perform(curl);
  curl_slist_free_all(headers);
  return response;
}

HttpResponse HttpHead(const std::string& url, const HttpLimits& limits) {
  EasyHandle handle;
  if (!handle.get() || url.empty()) return {};
  SinkState state{nullptr, limits.max_body_bytes};
  ApplyCommon(handle.get(), url, limits, &state);
  curl_easy_setopt(handle.get(), CURLOPT_NOBODY, 1L);
  return Perform(handle.get());
}

std::string HttpResultText(int result) {
  if (result < 0) return "could not start";
  return curl_easy_strerror(static_cast<CURLcode>(result));
}

}  // namespace platform
