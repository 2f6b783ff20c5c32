// The stages through VelaportUpdater with a fake for the user's answers and
// the outside effects; the server is the test's own on a loopback port.
#include "updater/velaport_updater.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/language_keys.h"
#include "common/language_table.h"
#include "release_fixture.h"

namespace {

class FakePrompt : public UpdatePrompt {
 public:
  bool answer = false;
  std::vector<std::string> questions, messages;
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    questions.push_back(caption + "|" + text);
    return answer;
  }
  void ShowMessage(const std::string& caption, const std::string& text) override {
    messages.push_back(caption + "|" + text);
  }
};

struct Effects {
  bool rights = true;
  int relaunches = 0;
  int launches = 0;
  UpdaterActions Actions() {
    return {[this] { return rights; }, [this] { ++relaunches; }, [this] { ++launches; }};
  }
};

std::string Box(std::string_view text_key) {
  return GetLangString(langkey::kUpdateTitle) + "|" + GetLangString(text_key);
}

class StagesTest : public testing::Test {
 protected:
  // The language files built beside the test program.
  static void SetUpTestSuite() { LanguageTable::Instance().Load(nullptr); }

  int Run() { return VelaportUpdater(fixture.Paths(), prompt, effects.Actions()).Run(); }
  std::string Staged(const std::string& rel) {
    return ReadBytes(JoinPath(fixture.Paths().staging, rel));
  }

  ReleaseFixture fixture;
  FakePrompt prompt;
  Effects effects;
};

TEST_F(StagesTest, NoNewerReleaseExitsMinusOneAndWritesNothing) {
  fixture.Publish("2.5.1.685", {{"", "a.bin", "new", ""}});
  fixture.Setting("ver", "2.5.1.685");
  std::string before = ReadBytes(fixture.Paths().settings);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(ReadBytes(fixture.Paths().settings), before);
  EXPECT_FALSE(PathExists(fixture.Paths().staging));
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(StagesTest, NewerReleaseStagesOnlyTheChangedFiles) {
  fixture.Publish("2.5.1.686", {{"", "same.bin", "same", ""},
                                {"", "changed.bin", "new", ""},
                                {"lang", "lang_EN.ini", "[General]", ""}});
  fixture.Setting("ver", "2.5.1.685");
  fixture.Install("same.bin", "same");
  fixture.Install("changed.bin", "old");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.SettingText("process"), "1");
  EXPECT_EQ(Staged("changed.bin"), "new");
  EXPECT_EQ(Staged("lang/lang_EN.ini"), "[General]");
  EXPECT_FALSE(PathExists(JoinPath(fixture.Paths().staging, "same.bin")));
  EXPECT_EQ(fixture.Installed("changed.bin"), "old");  // stage 0 never touches P
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(StagesTest, UnchangedReleaseStillMovesToStageOne) {
  fixture.Publish("2.5.1.686", {{"", "same.bin", "same", ""}});
  fixture.Install("same.bin", "same");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.SettingText("process"), "1");
}

TEST_F(StagesTest, FileWhoseBytesDoNotMatchFailsTheStage) {
  fixture.Publish("2.5.1.686", {{"", "a.bin", "good", ""},
                                {"", "b.bin", "tampered", Md5Of("what was signed")},
                                {"", "c.bin", "never fetched", ""}});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.SettingText("process"), "<absent>");
  EXPECT_EQ(Staged("a.bin"), "good");  // kept until the next run's clean-up
  EXPECT_FALSE(PathExists(JoinPath(fixture.Paths().staging, "b.bin")));
  EXPECT_FALSE(PathExists(JoinPath(fixture.Paths().staging, "c.bin")));
  // The next run starts from a clean staging folder.
  WriteBytes(fixture.ServerFile("Release.txt"), "2.5.1.685");
  fixture.Setting("ver", "2.5.1.685");
  EXPECT_EQ(Run(), -1);
  EXPECT_FALSE(PathExists(fixture.Paths().staging));
}

TEST_F(StagesTest, OtherStageValuesDoNothing) {
  fixture.Publish("2.5.1.686", {{"", "a.bin", "new", ""}});
  fixture.Setting("process", "7");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(PathExists(fixture.Paths().staging));
  fixture.Setting("process", "not a number");  // reads as 0
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.SettingText("process"), "1");
}

class SlowServerTest : public testing::TestWithParam<HttpTestServer::Mode> {};

TEST_P(SlowServerTest, EndsWithinTheLimitsAtStageZero) {
  ReleaseFixture fixture(GetParam());
  FakePrompt prompt;
  Effects effects;
  auto start = std::chrono::steady_clock::now();
  int code = VelaportUpdater(fixture.Paths(), prompt, effects.Actions()).Run();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(code, -1);  // the release version could not be read
  EXPECT_LT(took, 30.0);
  EXPECT_EQ(fixture.SettingText("process"), "<absent>");
  EXPECT_EQ(fixture.Server().Targets(), (std::vector<std::string>{"/Release.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, SlowServerTest,
                         testing::Values(HttpTestServer::Mode::kSilent,
                                         HttpTestServer::Mode::kTrickle));

TEST_F(StagesTest, StageOneYesMovesToStageTwoAndRestarts) {
  fixture.Setting("process", "1");
  prompt.answer = true;
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0], Box(langkey::kUpdateConfirm));
  EXPECT_EQ(prompt.questions[0].find("UNKNOWN"), std::string::npos);
  EXPECT_EQ(fixture.SettingText("process"), "2");
  EXPECT_EQ(effects.relaunches, 1);
}

TEST_F(StagesTest, StageOneNoKeepsStageOne) {
  fixture.Setting("process", "1");
  prompt.answer = false;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.SettingText("process"), "1");
  EXPECT_EQ(effects.relaunches, 0);
}

TEST_F(StagesTest, StageTwoReplacesKeepsNothingBehindAndStartsTheLauncher) {
  fixture.Setting("process", "2");
  fixture.Install("Velaport", "old receiver");
  fixture.Install("keep.txt", "untouched");
  fixture.Stage("Velaport", "new receiver");
  fixture.Stage("plugins/new.so", "added");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.Installed("Velaport"), "new receiver");
  EXPECT_EQ(fixture.Installed("plugins/new.so"), "added");
  EXPECT_EQ(fixture.Installed("keep.txt"), "untouched");
  EXPECT_EQ(fixture.SettingText("process"), "0");
  EXPECT_FALSE(PathExists(fixture.Paths().staging));
  EXPECT_FALSE(PathExists(fixture.Paths().backup));
  EXPECT_FALSE(PathExists(fixture.Paths().journal));
  EXPECT_EQ(prompt.messages, (std::vector<std::string>{Box(langkey::kUpdateSuccess)}));
  EXPECT_NE(Box(langkey::kUpdateSuccess), Box(langkey::kUpdateFailed));
  EXPECT_EQ(effects.launches, 1);
}

TEST_F(StagesTest, StageTwoWithoutRightsGoesBackToStageOneSilently) {
  fixture.Setting("process", "2");
  fixture.Install("Velaport", "old");
  fixture.Stage("Velaport", "new");
  effects.rights = false;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.SettingText("process"), "1");
  EXPECT_EQ(fixture.Installed("Velaport"), "old");
  EXPECT_TRUE(prompt.messages.empty());
  EXPECT_EQ(effects.launches, 0);
}

TEST_F(StagesTest, EmptyStagingSucceeds) {
  fixture.Setting("process", "2");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.SettingText("process"), "0");
  EXPECT_EQ(prompt.messages.size(), 1u);
  EXPECT_EQ(effects.launches, 1);
}

TEST_F(StagesTest, ReplacementFailingHalfWayRollsBackToIdenticalFiles) {
  fixture.Setting("process", "2");
  fixture.Install("a.bin", "old a");
  fixture.Install("m.bin", "old m");
  fixture.Install("z.bin", "old z");
  // A read-only file stands where the release needs a folder.
  fixture.Install("sub", "in the way");
  chmod(JoinPath(fixture.Paths().folder, "sub").c_str(), 0444);
  fixture.Stage("a.bin", "new a");
  fixture.Stage("m.bin", "new m");
  fixture.Stage("sub/x.bin", "new x");
  fixture.Stage("z.bin", "new z");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.Installed("a.bin"), "old a");
  EXPECT_EQ(fixture.Installed("m.bin"), "old m");
  EXPECT_EQ(fixture.Installed("z.bin"), "old z");
  EXPECT_EQ(fixture.Installed("sub"), "in the way");
  EXPECT_FALSE(PathExists(JoinPath(fixture.Paths().folder, "a.bin.vpnew")));
  EXPECT_FALSE(PathExists(fixture.Paths().journal));
  EXPECT_EQ(fixture.SettingText("process"), "2");
  EXPECT_EQ(Staged("m.bin"), "new m");  // the staging folder stays for another try
  EXPECT_EQ(prompt.messages, (std::vector<std::string>{Box(langkey::kUpdateFailed)}));
  EXPECT_EQ(effects.launches, 1);
}

}  // namespace
