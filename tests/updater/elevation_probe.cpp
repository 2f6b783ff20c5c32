// Stands in for the updater in the elevation test, with the updater's own
// restart. Run with a folder it cannot change, it restarts itself through
// RelaunchElevated and waits (at most 30 s) for the restarted run's record:
// pkexec refuses a request whose asking process has already gone. Run with
// "-uac" (the restarted run), it writes who it runs as and the settings
// folder and display it was handed into $XDG_CONFIG_HOME/elevated.txt.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "updater/elevation.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (!config) return 2;
  const std::string record = std::string(config) + "/elevated.txt";
  if (std::string(argv[1]) == "-uac") {
    FILE* out = std::fopen(record.c_str(), "w");
    if (!out) return 1;
    const char* display = std::getenv("DISPLAY");
    std::fprintf(out, "uid=%d euid=%d config=%s display=%s\n", static_cast<int>(getuid()),
                 static_cast<int>(geteuid()), config, display ? display : "");
    return std::fclose(out) == 0 ? 0 : 1;
  }
  RelaunchElevated(argv[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (access(record.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return access(record.c_str(), F_OK) == 0 ? 0 : 1;
}
