// The automatic-start switch runs the real launcher from the program folder:
// on makes the autostart entry appear, off makes it go, and the launcher is
// collected by the main loop (no process left behind).
#include "receiver/ui/auto_start.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!done() && std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Whether the process is gone and collected (no zombie left).
bool Collected(int pid) { return kill(pid, 0) != 0; }

TEST(AutoStartTest, SwitchRunsTheLauncherAndTheEntryFollows) {
  TempDir home;
  setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
  const std::string entry = home.File("autostart/Velaport.desktop");
  const int on = RunAutoStartLauncher(true, VP_PROGRAM_FOLDER);
  ASSERT_GT(on, 0);
  EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(entry) && Collected(on); }));
  const int off = RunAutoStartLauncher(false, VP_PROGRAM_FOLDER);
  ASSERT_GT(off, 0);
  EXPECT_TRUE(PumpUntil([&] { return !std::filesystem::exists(entry) && Collected(off); }));
}

TEST(AutoStartTest, MissingLauncherIsReported) {
  TempDir empty;
  EXPECT_EQ(RunAutoStartLauncher(true, empty.Path()), -1);
}

}  // namespace
