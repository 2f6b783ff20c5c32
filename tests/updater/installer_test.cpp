// The installation's journal: what a later start finds after an interruption
// at each point, and the programs that must end before their files change.
#include "updater/installer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/process.h"
#include "release_fixture.h"
#include "updater/file_tree.h"

namespace {

// Each test gets a fresh ReleaseFixture; Journal writes the journal text as given and Backup puts
// a file under the backup folder, making its folders, so a test can lay out any interrupted state
// by hand.
class InstallerTest : public testing::Test {
 protected:
  void Journal(const std::string& text) { WriteBytes(fixture.Paths().journal, text); }
  void Backup(const std::string& rel, const std::string& bytes) {
    WriteFileMaking(JoinPath(fixture.Paths().backup, rel), bytes);
  }

  ReleaseFixture fixture;
};

TEST_F(InstallerTest, InterruptedInstallationIsUndone) {
  // Stopped while copying: a.bin moved aside and replaced, b.bin moved aside
  // with its new copy half written, c.bin not yet moved, new.so added.
  fixture.Setting("process", "2");
  Backup("a.bin", "old a");
  // Install writes into the installation folder and Stage into staging; Installed reads a file
  // back from the installation folder.
  fixture.Install("a.bin", "new a");
  Backup("b.bin", "old b");
  // b.bin itself is absent here: only its moved-aside copy in backup and a half-written
  // b.bin.vpnew exist.
  fixture.Install("b.bin.vpnew", "new b, half");
  fixture.Install("c.bin", "old c");
  fixture.Install("plugins/new.so", "added");
  for (auto rel : {"a.bin", "b.bin", "c.bin", "plugins/new.so"}) fixture.Stage(rel, "staged");
  // A header line, a state line, then one line per file: '+' for a file that replaces an installed
  // one, whose old copy sits in backup, '-' for one added new, as the next test confirms.
  Journal("VelaportUpdate journal 1\ninstalling\n+ a.bin\n+ b.bin\n+ c.bin\n- plugins/new.so\n");
  Installer installer(fixture.Paths());
  // In state "installing" the run is undone: each '+' file is restored from backup (c.bin, with no
  // backup, keeps "old c"), the '-' file and the leftover .vpnew are removed and the journal is
  // deleted, while staged files remain.
  EXPECT_TRUE(installer.Recover());
  EXPECT_EQ(fixture.Installed("a.bin"), "old a");
  EXPECT_EQ(fixture.Installed("b.bin"), "old b");
  EXPECT_EQ(fixture.Installed("c.bin"), "old c");
  EXPECT_FALSE(PathExists(JoinPath(fixture.Paths().folder, "plugins/new.so")));
  EXPECT_FALSE(PathExists(JoinPath(fixture.Paths().folder, "b.bin.vpnew")));
  EXPECT_FALSE(PathExists(fixture.Paths().journal));
  EXPECT_EQ(fixture.SettingText("process"), "2");  // a run with rights installs again
  EXPECT_TRUE(PathExists(JoinPath(fixture.Paths().staging, "a.bin")));
  // A second recovery finds nothing to do.
  EXPECT_TRUE(installer.Recover());
  EXPECT_EQ(fixture.Installed("a.bin"), "old a");
}

TEST_F(InstallerTest, JournalNamesFilesRelativeToTheFolder) {
  fixture.Install("top.bin", "old");
  fixture.Stage("top.bin", "new");
  fixture.Stage("lang/lang_EN.ini", "added");
  Installer installer(fixture.Paths());
  // Paths are relative to staging, joined with '/', here in name order.
  EXPECT_EQ(installer.StagedFiles(), (std::vector<std::string>{"lang/lang_EN.ini", "top.bin"}));
  ASSERT_TRUE(installer.Install());
  // The journal already reads "installed" once Install returns, so an interruption from here on is
  // finished by Recover rather than undone; FinishCommitted then deletes the journal.
  EXPECT_EQ(ReadBytes(fixture.Paths().journal),
            "VelaportUpdate journal 1\ninstalled\n- lang/lang_EN.ini\n+ top.bin\n");
  installer.FinishCommitted();
  EXPECT_EQ(fixture.Installed("top.bin"), "new");
  EXPECT_FALSE(PathExists(fixture.Paths().journal));
}

TEST_F(InstallerTest, CommittedInstallationIsFinished) {
  fixture.Setting("process", "2");
  fixture.Install("a.bin", "new a");
  Backup("a.bin", "old a");
  fixture.Stage("a.bin", "new a");
  Journal("VelaportUpdate journal 1\ninstalled\n+ a.bin\n");
  EXPECT_TRUE(Installer(fixture.Paths()).Recover());
  EXPECT_EQ(fixture.Installed("a.bin"), "new a");
  // Finishing resets "process" from 2 to 0, whereas undoing leaves it at 2, and staging, backup
  // and journal are all gone.
  EXPECT_EQ(fixture.SettingText("process"), "0");
  EXPECT_FALSE(PathExists(fixture.Paths().staging));
  EXPECT_FALSE(PathExists(fixture.Paths().backup));
  EXPECT_FALSE(PathExists(fixture.Paths().journal));
}

TEST_F(InstallerTest, ForeignOrDamagedJournalIsNotActedOn) {
  // A wrong header, an unknown state word, a path climbing out of the folder and an absolute path;
  // the fixture is reused, so each pass rewrites a.bin, its backup and the journal first.
  for (std::string text : {"garbage", "VelaportUpdate journal 1\nhalfway\n+ a.bin\n",
                           "VelaportUpdate journal 1\ninstalling\n- ../outside\n",
                           "VelaportUpdate journal 1\ninstalling\n- /etc/passwd\n"}) {
    fixture.Install("a.bin", "current");
    Backup("a.bin", "something else");
    Journal(text);
    EXPECT_FALSE(Installer(fixture.Paths()).Recover()) << text;
    EXPECT_EQ(fixture.Installed("a.bin"), "current") << text;
    EXPECT_EQ(ReadBytes(fixture.Paths().journal), text);  // kept for whoever repairs it
  }
}

TEST_F(InstallerTest, NewFilesTakeTheModeOfTheFileTheyReplaceOrOfTheirKind) {
  TempDir dir;
  WriteBytes(dir.File("program"), std::string("\x7F" "ELF", 4) + "rest");
  WriteBytes(dir.File("script"), "#!/bin/sh\n");
  WriteBytes(dir.File("data"), "data");
  WriteBytes(dir.File("old"), "old");
  chmod(dir.File("old").c_str(), 0700);
  auto mode = [](const std::string& path) {
    struct stat info{};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
  };
  // An ELF header or a "#!" line makes a file count as a program and get 0755, other data 0644;
  // naming a file to replace as the third argument gives the copy that file's mode instead, 0700
  // here.
  ASSERT_TRUE(ReplaceFile(dir.File("program"), dir.File("p2"), ""));
  ASSERT_TRUE(ReplaceFile(dir.File("script"), dir.File("s2"), ""));
  ASSERT_TRUE(ReplaceFile(dir.File("data"), dir.File("d2"), ""));
  ASSERT_TRUE(ReplaceFile(dir.File("data"), dir.File("d3"), dir.File("old")));
  EXPECT_EQ(mode(dir.File("p2")), 0755u);
  EXPECT_EQ(mode(dir.File("s2")), 0755u);
  EXPECT_EQ(mode(dir.File("d2")), 0644u);
  EXPECT_EQ(mode(dir.File("d3")), 0700u);
  EXPECT_EQ(ReadBytes(dir.File("d3")), "data");
  // A missing source fails and leaves no d4.vpnew behind.
  EXPECT_FALSE(ReplaceFile(dir.File("none"), dir.File("d4"), ""));
  EXPECT_FALSE(PathExists(dir.File("d4.vpnew")));
}

// A copy of a small program under a name of the release, started from a folder.
int StartCopyOfSleep(const std::string& folder, const std::string& name) {
  std::filesystem::create_directories(folder);
  std::string path = JoinPath(folder, name);
  // The copy of /bin/sleep gives a process whose executable lies in the chosen folder under the
  // chosen name, which is what ending programs by name and folder goes by.
  std::filesystem::copy_file("/bin/sleep", path,
                             std::filesystem::copy_options::overwrite_existing);
  chmod(path.c_str(), 0755);
  // Sixty seconds outlasts the test, so only a kill ends the process in time.
  return platform::StartProcess(path, {"60"});
}

TEST_F(InstallerTest, ProgramRunningFromAReplacedFileIsEndedAndNoOtherOfItsName) {
  int installed = StartCopyOfSleep(fixture.Paths().folder, "VelaportFake");
  TempDir elsewhere;
  int unrelated = StartCopyOfSleep(elsewhere.Path(), "VelaportFake");
  ASSERT_GT(installed, 0);
  ASSERT_GT(unrelated, 0);
  fixture.Stage("VelaportFake", "#!/bin/sh\necho new\n");
  ASSERT_TRUE(Installer(fixture.Paths()).Install());
  int code = 0;
  EXPECT_TRUE(platform::WaitProcess(installed, 5000, &code));
  // 128 + 9 is the code expected for an end by SIGKILL; the same-named copy in another folder must
  // still be running.
  EXPECT_EQ(code, 128 + 9);
  EXPECT_TRUE(platform::IsProcessRunning(unrelated));
  EXPECT_EQ(fixture.Installed("VelaportFake"), "#!/bin/sh\necho new\n");
  // The unrelated copy is ended and reaped here so it does not outlive the test.
  platform::KillProcess(unrelated);
  platform::WaitProcess(unrelated, 5000);
}

TEST_F(InstallerTest, DeleteTreeEndsOnlyProgramsRunningFromItsFiles) {
  std::string staging = fixture.Paths().staging;
  int inside = StartCopyOfSleep(staging + "/bin", "VelaportService");
  int installed = StartCopyOfSleep(fixture.Paths().folder, "VelaportService");
  ASSERT_GT(inside, 0);
  ASSERT_GT(installed, 0);
  DeleteTree(staging);
  EXPECT_FALSE(PathExists(staging));
  // DeleteTree ended the process running from inside staging, while the same-named one in the
  // installation folder runs on until ended by name and folder.
  EXPECT_TRUE(platform::WaitProcess(inside, 5000));
  EXPECT_TRUE(platform::IsProcessRunning(installed));
  EXPECT_TRUE(KillProcessByImageName("VelaportService", fixture.Paths().folder));
  EXPECT_TRUE(platform::WaitProcess(installed, 5000));
  EXPECT_TRUE(KillProcessByImageName("VelaportService", fixture.Paths().folder));  // none left
}

// Every file and folder of the tree is synced; what is not a regular file or
// folder (a pipe, which would block an open, a dangling link) is passed by.
TEST_F(InstallerTest, SyncTreeSyncsFilesAndFoldersAndPassesOthersBy) {
  std::string staging = fixture.Paths().staging;
  fixture.Stage("a.bin", "a");
  fixture.Stage("lang/deep/b.ini", "b");
  // The pipe sits in a subfolder and the dangling link at the top, so the walk meets both kinds at
  // different depths.
  ASSERT_EQ(mkfifo(JoinPath(staging, "lang/pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/nonexistent/target", JoinPath(staging, "dangling").c_str()), 0);
  EXPECT_TRUE(SyncTree(staging));
  EXPECT_TRUE(SyncTree(JoinPath(staging, "absent")));     // nothing to keep
  EXPECT_FALSE(SyncTree(JoinPath(staging, "a.bin")));     // not a folder
  EXPECT_TRUE(SyncPath(JoinPath(staging, "lang/deep/b.ini")));
  EXPECT_FALSE(SyncPath(JoinPath(staging, "absent")));
}

}  // namespace
