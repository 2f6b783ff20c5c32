// The real program: kill -9 at random moments of an installation, and the
// questions answered on a desktop (Xvfb) through its message boxes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The program's system calls, traced, one line each.
std::vector<std::string> Traced(const UpdaterProgram& program, const std::string& calls,
                                const std::string& trace) {
  int pid = platform::StartProcess(
      "/usr/bin/strace",
      {"-f", "-qq", "-y", "-o", trace, "-e", "trace=" + calls, program.Path(), "2.5.1.685"});
  int code = -1;
  EXPECT_GT(pid, 0);
  EXPECT_TRUE(pid > 0 && platform::WaitProcess(pid, 60000, &code));
  EXPECT_EQ(code, 0);
  std::vector<std::string> lines;
  std::istringstream in(ReadBytes(trace));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The index of the first line with both texts, or lines.size().
size_t FirstLine(const std::vector<std::string>& lines, const std::string& a,
                 const std::string& b, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(a) != std::string::npos && lines[i].find(b) != std::string::npos) return i;
  return lines.size();
}

// Stage 0 and stage 2 of the program, traced. Stage 0 records the staged
// files' digests before it writes the stage, and syncs the stage file and
// its folder's entry; the staged files themselves are not synced. Stage 2
// reads every staged file (the check of its digest) before the journal that
// starts the installation is written, so a staged file a power loss emptied
// is never installed.
TEST_F(UpdaterProgramTest, StageZeroRecordsTheDigestsAndStageTwoChecksThemFirst) {
  ReleaseFixture fixture;
  const std::vector<ReleaseFixture::File> files = {{"", "top.bin", std::string(300000, 't'), ""},
                                                   {"lang", "lang_EN.ini", "[Strings]\n", ""},
                                                   {"plugins/deep", "p.so", "plugin", ""}};
  fixture.Publish("2.5.1.686", files);
  fixture.Setting("ver", "2.5.1.685");
  UpdaterProgram program(fixture.Paths().folder);
  TempDir out;
  const std::string& folder = fixture.Paths().folder;
  const std::string& staging = fixture.Paths().staging;
  const std::string settings = fixture.Paths().settings;

  std::vector<std::string> lines =
      Traced(program, "fsync,fdatasync,rename,renameat,renameat2", out.File("stage0"));
  ASSERT_EQ(fixture.SettingText("process"), "1");
  size_t list_written = FirstLine(lines, "rename", "/$UpdateDigests\"");
  size_t stage_written = FirstLine(lines, "rename", "/VelaportUpdate.ini\"");
  ASSERT_LT(stage_written, lines.size()) << ReadBytes(out.File("stage0"));
  EXPECT_LT(list_written, stage_written) << ReadBytes(out.File("stage0"));
  EXPECT_LT(FirstLine(lines, "fsync(", "<" + settings + ">", stage_written), lines.size());
  EXPECT_LT(FirstLine(lines, "fsync(", "<" + folder + ">", stage_written), lines.size());

  fixture.Setting("process", "2");
  lines = Traced(program, "openat,rename,renameat,renameat2", out.File("stage2"));
  EXPECT_EQ(fixture.SettingText("process"), "0");
  size_t journal_written = FirstLine(lines, "rename", "/$UpdateJournal\"");
  ASSERT_LT(journal_written, lines.size()) << ReadBytes(out.File("stage2"));
  for (const ReleaseFixture::File& file : files) {
    std::string rel = JoinPath(file.locpath, file.name);
    EXPECT_LT(FirstLine(lines, "\"" + JoinPath(staging, rel) + "\"", "O_RDONLY"), journal_written)
        << rel;
    EXPECT_EQ(fixture.Installed(rel), file.bytes);
  }
}

// Runs the program as the user "nobody" with the settings folder config;
// its exit status, or -2 when it did not end in time.
int RunAsNobody(const UpdaterProgram& program, const std::string& config) {
  int pid = platform::StartProcess(
      "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "env",
                           "XDG_CONFIG_HOME=" + config, program.Path(), "2.5.1.685"});
  int code = -2;
  if (pid < 0 || !platform::WaitProcess(pid, 60000, &code)) return -2;
  return code;
}

// An installation folder the user cannot write: the user's runs stage and
// keep the stage in their own settings folder and never touch P; the run
// with the rights (here root, as after pkexec) installs from there; the
// user's next run finds it installed and clears its stage.
TEST_F(UpdaterProgramTest, UserWhoCannotWritePStagesInTheirOwnFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  ReleaseFixture fixture;
  fixture.Publish("2.5.1.686", {{"", "Velaport", "new program", ""},
                                {"lang", "lang_XX.ini", "[Strings]\n", ""}});
  fixture.Setting("ver", "2.5.1.685");
  fixture.Install("Velaport", "old program");
  UpdaterProgram program(fixture.Paths().folder);
  const std::string& folder = fixture.Paths().folder;
  // Readable, not writable, by nobody, as an installation by the administrator.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(fixture.Paths().settings.c_str(), 0644), 0);
  TempDir user_home;
  ASSERT_EQ(chmod(user_home.Path().c_str(), 0755), 0);
  const std::string config = user_home.File("config");
  ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
  ASSERT_EQ(chown(config.c_str(), 65534, 65534), 0);
  const std::string pending = config + "/Velaport/VelaportUpdate/Pending";
  const std::string settings_before = ReadBytes(fixture.Paths().settings);

  EXPECT_EQ(RunAsNobody(program, config), 0);
  EXPECT_EQ(platform::GetProfileString("GENERAL", "process", "", pending + "/VelaportUpdate.ini"),
            "1");
  EXPECT_EQ(ReadBytes(pending + "/$UpdateTemp/Velaport"), "new program");
  EXPECT_EQ(ReadBytes(pending + "/$UpdateTemp/lang/lang_XX.ini"), "[Strings]\n");
  EXPECT_FALSE(PathExists(fixture.Paths().staging));
  EXPECT_EQ(ReadBytes(fixture.Paths().settings), settings_before);

  // The Yes of stage 1, as the user's run writes it (the box is tested above).
  platform::WriteProfileString("GENERAL", "process", "2", pending + "/VelaportUpdate.ini");
  ASSERT_EQ(chown((pending + "/VelaportUpdate.ini").c_str(), 65534, 65534), 0);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(program.Run(), 0);
  EXPECT_EQ(fixture.Installed("Velaport"), "new program");
  EXPECT_EQ(fixture.Installed("lang/lang_XX.ini"), "[Strings]\n");
  EXPECT_EQ(fixture.SettingText("process"), "0");

  EXPECT_EQ(RunAsNobody(program, config), 0);
  EXPECT_EQ(platform::GetProfileString("GENERAL", "process", "", pending + "/VelaportUpdate.ini"),
            "0");
  EXPECT_FALSE(PathExists(pending + "/$UpdateTemp"));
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
