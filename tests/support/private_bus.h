// A message bus of the test's own: dbus-daemon on a socket in the test's
// folder, standing in for the session or the system bus (point
// DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS at Address()). Ended
// with the object.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "wait_until.h"

class PrivateBus {
 public:
  explicit PrivateBus(const std::string& folder) : address_("unix:path=" + folder + "/bus") {
    pid_ = platform::StartProcess(
        "/usr/bin/dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address_});
    ready_ = pid_ > 0 && WaitUntil([&] { return std::filesystem::exists(folder + "/bus"); });
  }
  ~PrivateBus() {
    if (pid_ > 0 && platform::TerminateProcess(pid_)) platform::WaitProcess(pid_, 10000);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Address() const { return address_; }

  // A screen saver's ActiveChanged signal of that interface, sent with
  // dbus-send; true once sent.
  bool EmitActiveChanged(const std::string& interface, bool active) {
    std::string path = "/" + interface;
    std::replace(path.begin(), path.end(), '.', '/');
    int pid =
        platform::StartProcess("/usr/bin/dbus-send", {"--bus=" + address_, "--type=signal", path,
                                                      interface + ".ActiveChanged",
                                                      active ? "boolean:true" : "boolean:false"});
    int status = -1;
    return pid > 0 && platform::WaitProcess(pid, 10000, &status) && status == 0;
  }

 private:
  std::string address_;
  int pid_ = -1;
  bool ready_ = false;
};
