/*
 * Keeps, per address, a deque of wrong-password times under one mutex; both calls first drop times
 * older than the window, and IsLimited also erases an address whose deque has emptied.
 */
#include "password_attempts.h"

#include <algorithm>

void PasswordAttempts::ForgetOld(std::deque<int64_t>& times, int64_t now) {
  while (!times.empty() && now - times.front() >= kWindowSeconds) times.pop_front();
}

bool PasswordAttempts::IsLimited(const std::string& address, int64_t now) {
  std::lock_guard lock(lock_);
  auto it = wrong_.find(address);
  if (it == wrong_.end()) return false;
  ForgetOld(it->second, now);
  if (it->second.empty()) {
    wrong_.erase(it);
    return false;
  }
  return it->second.size() >= kLimit;
}

bool PasswordAttempts::RecordWrong(const std::string& address, int64_t now) {
  std::lock_guard lock(lock_);
  if (!wrong_.count(address) && wrong_.size() >= kMaxAddresses) {
    auto oldest = std::min_element(wrong_.begin(), wrong_.end(), [](const auto& a, const auto& b) {
      return a.second.back() < b.second.back();
    });
    wrong_.erase(oldest);
  }
  std::deque<int64_t>& times = wrong_[address];
  ForgetOld(times, now);
  times.push_back(now);
  // Equality, not >=, makes only the attempt that reaches kLimit return true; later wrong ones
  // return false.
  return times.size() == kLimit;
}
