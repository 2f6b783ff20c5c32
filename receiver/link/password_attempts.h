// Wrong pairing passwords, counted per address: an address that gave
// kLimit wrong passwords within kWindowSeconds is refused (the answer stays
// "0") without its password being compared, until the oldest of them is
// older than the window. Other addresses are never held back, so a device
// with the right password pairs at once. At most kMaxAddresses are tracked;
// the one heard from longest ago makes room.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

class PasswordAttempts {
 public:
  static constexpr size_t kLimit = 5;
  static constexpr int64_t kWindowSeconds = 60;
  static constexpr size_t kMaxAddresses = 256;

  // now: monotonic seconds.
  bool IsLimited(const std::string& address, int64_t now);
  // Counts a wrong password; true when it makes the address limited.
  bool RecordWrong(const std::string& address, int64_t now);

 private:
  void ForgetOld(std::deque<int64_t>& times, int64_t now);

  std::mutex lock_;
  std::map<std::string, std::deque<int64_t>> wrong_;
};
