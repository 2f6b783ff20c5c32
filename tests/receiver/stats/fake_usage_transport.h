// A transport that answers from a script and remembers what it was sent.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "receiver/stats/usage_transport.h"

class FakeUsageTransport : public UsageTransport {
 public:
  static constexpr const char* kAccepted = R"({"statusCode":200,"message":"ok"})";

  long probe_status = 200;
  // Reply to the n-th post (counting from 0); posts beyond the script are
  // accepted. nullopt: no reply arrived.
  std::vector<std::optional<std::string>> replies;
  // Called before a post is answered, with its index (may block).
  std::function<void(size_t)> before_reply;

  long Probe(const std::string& url) override {
    std::lock_guard<std::mutex> hold(lock_);
    probes_.push_back(url);
    return probe_status;
  }
  bool Post(const std::string& url, const std::string& body, std::string* reply) override {
    size_t index;
    {
      std::lock_guard<std::mutex> hold(lock_);
      index = posts_.size();
      posts_.push_back(body);
      urls_.push_back(url);
    }
    if (before_reply) before_reply(index);
    const std::optional<std::string> answer =
        index < replies.size() ? replies[index] : std::optional<std::string>(kAccepted);
    if (!answer) return false;
    *reply = *answer;
    return true;
  }
  std::vector<std::string> Probes() {
    std::lock_guard<std::mutex> hold(lock_);
    return probes_;
  }
  std::vector<std::string> Posts() {
    std::lock_guard<std::mutex> hold(lock_);
    return posts_;
  }
  std::vector<std::string> Urls() {
    std::lock_guard<std::mutex> hold(lock_);
    return urls_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> probes_, posts_, urls_;
};
