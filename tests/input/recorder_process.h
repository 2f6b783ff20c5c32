// Runs the test window (x_event_recorder) and reads the lines it prints.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/line_process.h"

class RecorderProcess {
 public:
  // Starts the window; false when it cannot run or does not become ready in time.
  bool Start();

  // Waits for the next line that satisfies match, at most timeout; every line
  // read on the way is kept in Lines(). False on time-out or when the window ends.
  bool WaitFor(const std::function<bool(const std::string&)>& match, std::string* line = nullptr,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return process_.WaitFor(match, line, timeout);
  }
  // Waits for the next line, whatever it is.
  bool NextLine(std::string* line, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return process_.NextLine(line, timeout);
  }
  // Every line read so far.
  const std::vector<std::string>& Lines() const { return process_.Lines(); }

 private:
  LineProcess process_;  // the window ends when its input closes
};

// True when a desktop is there to test against.
bool HaveDisplay();
