/*
 * Starts the test window, waiting for its "ready" line; HaveDisplay needs a non-empty DISPLAY.
 */
#include "input/recorder_process.h"

#include <cstdlib>

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

bool RecorderProcess::Start() {
  if (!process_.Start(VP_RECORDER_PATH, {})) return false;
  return WaitFor([](const std::string& line) { return line == "ready"; });
}
