// The real program: kill -9 at random moments of an installation, and the
// questions answered on a desktop (Xvfb) through its message boxes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "common/language_keys.h"
#include "common/language_table.h"
#include "release_fixture.h"
#include "updater_program.h"

namespace {

using Clock = std::chrono::steady_clock;

// An installed release and a staged one: files replaced in P and in
// folders below it, files the release adds, files it leaves alone.
struct TwoReleases {
  std::map<std::string, std::string> old_files, new_files;
  TwoReleases() {
    for (int i = 0; i < 24; ++i) {
      std::string rel = (i % 3 == 0 ? "" : i % 3 == 1 ? "lang/" : "plugins/deep/") +
                        std::string("file") + std::to_string(i) + ".bin";
      std::string body(48 * 1024 + i, static_cast<char>('a' + i % 26));
      if (i < 18) old_files[rel] = "old " + body;
      new_files[rel] = "new " + body;
    }
  }
};

// Which release P holds: "old", "new", or a description of the mixture.
std::string WhichRelease(const ReleaseFixture& fixture, const TwoReleases& releases) {
  int old_count = 0, new_count = 0, added_absent = 0;
  std::string wrong;
  for (const auto& [rel, bytes] : releases.new_files) {
    std::string path = JoinPath(fixture.Paths().folder, rel);
    std::string digest = PathExists(path) ? FileMd5Hex(path) : "";
    auto old = releases.old_files.find(rel);
    if (digest == Md5Of(bytes))
      ++new_count;
    else if (old != releases.old_files.end() && digest == Md5Of(old->second))
      ++old_count;
    else if (old == releases.old_files.end() && digest.empty())
      ++added_absent;
    else
      wrong += " " + rel;
  }
  if (!wrong.empty()) return "damaged:" + wrong;
  if (new_count == static_cast<int>(releases.new_files.size())) return "new";
  if (old_count == static_cast<int>(releases.old_files.size()) &&
      added_absent == static_cast<int>(releases.new_files.size() - releases.old_files.size()))
    return "old";
  return "mixture: " + std::to_string(old_count) + " old, " + std::to_string(new_count) + " new";
}

void Prepare(ReleaseFixture& fixture, const TwoReleases& releases) {
  for (const auto& [rel, bytes] : releases.old_files) fixture.Install(rel, bytes);
  for (const auto& [rel, bytes] : releases.new_files) fixture.Stage(rel, bytes);
  fixture.Setting("process", "2");
}

class UpdaterProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    display_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");  // no boxes unless a test asks for the desktop
  }
  void TearDown() override {
    if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
  }
  std::string display_;
};

TEST_F(UpdaterProgramTest, InstallsAndStartsTheLauncher) {
  ReleaseFixture fixture;
  TwoReleases releases;
  Prepare(fixture, releases);
  UpdaterProgram program(fixture.Paths().folder);
  fixture.Install("launch.sh", "#!/bin/sh\necho started > \"$(dirname \"$0\")/launched\"\n");
  chmod(JoinPath(fixture.Paths().folder, "launch.sh").c_str(), 0755);
  fixture.Setting("launcher", "launch.sh");
  EXPECT_EQ(program.Run(), 0);
  EXPECT_EQ(WhichRelease(fixture, releases), "new");
  EXPECT_EQ(fixture.SettingText("process"), "0");
  std::string launched = JoinPath(fixture.Paths().folder, "launched");
  for (int i = 0; i < 400 && !PathExists(launched); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadBytes(launched), "started\n");
}

// Stage 0 of the program, traced: every staged file, each folder holding
// one and P are synced before the stage that lets stage 2 install them is
// written, so a power loss never leaves an empty file counted as staged.
TEST_F(UpdaterProgramTest, StageZeroSyncsTheStagedFilesBeforeItRecordsTheStage) {
  ReleaseFixture fixture;
  const std::vector<ReleaseFixture::File> files = {{"", "top.bin", std::string(300000, 't'), ""},
                                                   {"lang", "lang_EN.ini", "[Strings]\n", ""},
                                                   {"plugins/deep", "p.so", "plugin", ""}};
  fixture.Publish("2.5.1.686", files);
  fixture.Setting("ver", "2.5.1.685");
  UpdaterProgram program(fixture.Paths().folder);
  TempDir out;
  const std::string trace = out.File("trace");
  int pid = platform::StartProcess(
      "/usr/bin/strace", {"-f", "-qq", "-y", "-o", trace, "-e",
                          "trace=fsync,fdatasync,rename,renameat,renameat2", program.Path(),
                          "2.5.1.685"});
  ASSERT_GT(pid, 0);
  int code = -1;
  ASSERT_TRUE(platform::WaitProcess(pid, 60000, &code));
  ASSERT_EQ(code, 0);
  ASSERT_EQ(fixture.SettingText("process"), "1");
  // The trace's lines up to the last rename of the settings file (the
  // stage's own write).
  std::vector<std::string> lines;
  {
    std::istringstream in(ReadBytes(trace));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  size_t stage_written = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find("rename") != std::string::npos &&
        lines[i].find("VelaportUpdate.ini\"") != std::string::npos)
      stage_written = i;
  ASSERT_LT(stage_written, lines.size()) << ReadBytes(trace);
  auto synced_before_stage = [&](const std::string& path) {
    for (size_t i = 0; i < stage_written; ++i)
      if (lines[i].find("fsync(") != std::string::npos &&
          lines[i].find("<" + path + ">") != std::string::npos)
        return true;
    return false;
  };
  const std::string& staging = fixture.Paths().staging;
  for (const char* rel : {"top.bin", "lang/lang_EN.ini", "plugins/deep/p.so", "lang",
                          "plugins/deep", "plugins"})
    EXPECT_TRUE(synced_before_stage(JoinPath(staging, rel))) << rel;
  EXPECT_TRUE(synced_before_stage(staging));
  EXPECT_TRUE(synced_before_stage(fixture.Paths().folder));
}

TEST_F(UpdaterProgramTest, KilledAnywhereInStageTwoLeavesOldOrNewFiles) {
  TwoReleases releases;
  // The span of a run: from the start of the program to the end of a no-op
  // run (start-up alone), and to the end of a whole installation.
  auto time_run = [&](const char* stage) {
    ReleaseFixture fixture;
    Prepare(fixture, releases);
    fixture.Setting("process", stage);
    UpdaterProgram program(fixture.Paths().folder);
    auto start = Clock::now();
    EXPECT_EQ(program.Run(), 0);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  double startup = time_run("7");
  double whole = std::max(time_run("2"), startup + 0.01);

  std::mt19937 random(16);
  std::uniform_real_distribution<double> moment(startup * 0.8, whole * 1.05);
  std::map<std::string, int> outcomes;
  for (int run = 0; run < 20; ++run) {
    ReleaseFixture fixture;
    Prepare(fixture, releases);
    UpdaterProgram program(fixture.Paths().folder);
    int pid = program.Start();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
    kill(pid, SIGKILL);
    platform::WaitProcess(pid, 10000);
    // The next start, told to do nothing else, finds what was left.
    std::string stage = fixture.SettingText("process");

    fixture.Setting("process", "7");
    int code = program.Run();
    // 0, or -1 from stage 0 when the recovery finished the installation
    // (stage 0) and found no newer release.
    EXPECT_TRUE(code == 0 || code == 255) << code;
    std::string which = WhichRelease(fixture, releases);
    EXPECT_TRUE(which == "old" || which == "new") << "run " << run << ": " << which;
    EXPECT_FALSE(PathExists(fixture.Paths().journal));
    ++outcomes[which + (stage == "0" ? " (finished)" : "")];
    // And a start at the stage that was left completes the installation
    // (checked in some runs, to keep the test short).
    if (which == "old" && run % 4 == 0) {
      fixture.Setting("process", stage);
      EXPECT_EQ(program.Run(), 0);
      EXPECT_EQ(WhichRelease(fixture, releases), "new") << "run " << run;
    }
  }
  std::string summary;
  for (const auto& [which, count] : outcomes) summary += which + ": " + std::to_string(count) + "; ";
  std::printf("start-up %.3f s, whole run %.3f s; after kill -9: %s\n", startup, whole,
              summary.c_str());
}

// Runs xdotool with the arguments; true when it ended with 0 within 20 s.
bool XDoTool(const std::vector<std::string>& args) {
  int pid = platform::StartProcess("/usr/bin/xdotool", args);
  int code = -1;
  if (pid < 0) return false;
  if (!platform::WaitProcess(pid, 20000, &code)) {
    platform::KillProcess(pid);
    platform::WaitProcess(pid, 5000);
    return false;
  }
  return code == 0;
}

// Presses keys in the window whose title is caption once it shows, again
// until it has gone: keys that arrive while the box is still being set up
// are lost.
bool Answer(const std::string& caption, const std::string& keys) {
  const std::string title = "^" + caption + "$";
  if (!XDoTool({"search", "--sync", "--onlyvisible", "--name", title})) return false;
  for (int attempt = 0; attempt < 40; ++attempt) {
    // Keys go to the focused window through XTest: keys chained after a
    // search would be sent to the window directly, and GTK ignores those.
    XDoTool({"search", "--onlyvisible", "--name", title, "windowactivate", "--sync", "%1"});
    XDoTool({"key", "--clearmodifiers", keys});
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!XDoTool({"search", "--onlyvisible", "--name", title})) return true;
  }
  return false;
}

class UpdaterDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no desktop: DISPLAY is not set";
    fixture_.Install("launch.sh", "#!/bin/sh\necho started > \"$(dirname \"$0\")/launched\"\n");
    chmod(JoinPath(fixture_.Paths().folder, "launch.sh").c_str(), 0755);
    fixture_.Setting("launcher", "launch.sh");
    fixture_.Install("Velaport", "old");
    fixture_.Stage("Velaport", "new");
    fixture_.Setting("process", "1");
    program_ = std::make_unique<UpdaterProgram>(fixture_.Paths().folder);
    // The program reads the same files with the same (test-made) settings.
    LanguageTable::Instance().Load(nullptr);
    caption_ = GetLangString(langkey::kUpdateTitle);
  }

  ReleaseFixture fixture_;
  std::unique_ptr<UpdaterProgram> program_;
  std::string caption_;
};

TEST_F(UpdaterDesktopTest, YesRestartsIntoStageTwoWhichInstallsAndStartsTheLauncher) {
  ASSERT_NE(caption_, "UNKNOWN");
  int pid = program_->Start();
  ASSERT_TRUE(Answer(caption_, "alt+y"));
  int code = -1;
  ASSERT_TRUE(platform::WaitProcess(pid, 20000, &code));
  EXPECT_EQ(code, 0);
  // The restarted run installs, then reports success in a box of its own.
  ASSERT_TRUE(Answer(caption_, "Return"));
  std::string launched = JoinPath(fixture_.Paths().folder, "launched");
  for (int i = 0; i < 2000 && !PathExists(launched); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadBytes(launched), "started\n");
  EXPECT_EQ(fixture_.Installed("Velaport"), "new");
  EXPECT_EQ(fixture_.SettingText("process"), "0");
}

TEST_F(UpdaterDesktopTest, NoKeepsStageOne) {
  int pid = program_->Start();
  ASSERT_TRUE(Answer(caption_, "alt+n"));
  int code = -1;
  ASSERT_TRUE(platform::WaitProcess(pid, 20000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fixture_.SettingText("process"), "1");
  EXPECT_EQ(fixture_.Installed("Velaport"), "old");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(PathExists(JoinPath(fixture_.Paths().folder, "launched")));
}

}  // namespace
