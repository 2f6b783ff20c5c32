// The real VelaportUpdate program, copied with the language files into a
// test's installation folder P (the updater works on the folder of its own
// executable), run with a settings folder of the test's own.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "platform/system.h"
#include "support/temp_dir.h"
#include "updater/update_paths.h"

class UpdaterProgram {
 public:
  explicit UpdaterProgram(const std::string& folder) : path_(JoinPath(folder, "VelaportUpdate")) {
    namespace fs = std::filesystem;
    const std::string built = platform::ProgramFolder();
    fs::copy_file(JoinPath(built, "VelaportUpdate"), path_, fs::copy_options::overwrite_existing);
    fs::copy(JoinPath(built, "lang"), JoinPath(folder, "lang"),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
  }

  const std::string& Path() const { return path_; }

  int Start() { return platform::StartProcess(path_, {"2.5.1.685"}); }

  // Runs the program to its end; its exit status, or -2 when it did not end
  // within the time-out (it is killed then).
  int Run(uint32_t timeout_ms = 60000) {
    int pid = Start();
    int code = -2;
    if (pid < 0) return -3;
    if (!platform::WaitProcess(pid, timeout_ms, &code)) {
      platform::KillProcess(pid);
      platform::WaitProcess(pid, 5000);
      return -2;
    }
    return code;
  }

 private:
  TempDir config_;
  std::string path_;
};
