// The stages through VelaportUpdater with a fake for the user's answers and
// the outside effects; the server is the test's own on a loopback port.
#include "updater/velaport_updater.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>

#include "common/language_keys.h"
#include "common/language_table.h"
#include "release_fixture.h"

namespace {

// Records every question and message as caption|text, the same form Box builds, and answers each
// question with answer, which is No unless a test sets it.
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

// Actions gives the updater three callbacks: one reports rights, one counts relaunches and one
// counts launches. They capture this, so the Effects object must outlive the updater.
struct Effects {
  bool rights = true;
  int relaunches = 0;
  int launches = 0;
  UpdaterActions Actions() {
    return {[this] { return rights; }, [this] { ++relaunches; }, [this] { ++launches; }};
  }
};

// The expected record for a box: the update title and the given key's text, both taken from the
// loaded language table.
std::string Box(std::string_view text_key) {
  return GetLangString(langkey::kUpdateTitle) + "|" + GetLangString(text_key);
}

// The language table is loaded once for the whole suite, before any Box or updater text is looked
// up.
class StagesTest : public testing::Test {
 protected:
  // The language files built beside the test program.
  static void SetUpTestSuite() { LanguageTable::Instance().Load(nullptr); }

  // Each call builds a fresh updater, so successive Runs in one test behave like separate launches
  // that share only what is on disk: the settings, the staging and the user's folder.
  int Run() { return VelaportUpdater(fixture.Paths(), prompt, effects.Actions()).Run(); }
  // Reads a file from the staging folder inside P.
  std::string Staged(const std::string& rel) {
    return ReadBytes(JoinPath(fixture.Paths().staging, rel));
  }

  ReleaseFixture fixture;
  FakePrompt prompt;
  Effects effects;
};

// When ver equals the published version, Run returns -1, leaves the settings file byte for byte as
// it was, creates no staging folder and asks nothing.
TEST_F(StagesTest, NoNewerReleaseExitsMinusOneAndWritesNothing) {
  fixture.Publish("2.5.1.685", {{"", "a.bin", "new", ""}});
  fixture.Setting("ver", "2.5.1.685");
  std::string before = ReadBytes(fixture.Paths().settings);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(ReadBytes(fixture.Paths().settings), before);
  EXPECT_FALSE(PathExists(fixture.Paths().staging));
  EXPECT_TRUE(prompt.questions.empty());
}

// Stage 0 downloads only the files whose digest differs from P and mirrors each locpath inside the
// staging folder. It then writes process=1 without asking anything.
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

// No ver is set, yet the release counts as newer, and a manifest with nothing changed still sets
// process=1.
TEST_F(StagesTest, UnchangedReleaseStillMovesToStageOne) {
  fixture.Publish("2.5.1.686", {{"", "same.bin", "same", ""}});
  fixture.Install("same.bin", "same");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.SettingText("process"), "1");
}

// b.bin is published with the digest of other bytes, so its download fails and c.bin after it is
// never fetched. process stays absent even though Run returns 0.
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
  // With the versions now equal, this run finds no newer release but still removes the staging
  // left by the failed stage.
  EXPECT_EQ(Run(), -1);
  EXPECT_FALSE(PathExists(fixture.Paths().staging));
}

// A process value of 7 leads nowhere: Run returns 0 and stages nothing.
TEST_F(StagesTest, OtherStageValuesDoNothing) {
  fixture.Publish("2.5.1.686", {{"", "a.bin", "new", ""}});
  fixture.Setting("process", "7");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(PathExists(fixture.Paths().staging));
  fixture.Setting("process", "not a number");  // reads as 0
  EXPECT_EQ(Run(), 0);
  // Read as 0, the bad value runs stage 0, which stages the release and writes 1.
  EXPECT_EQ(fixture.SettingText("process"), "1");
}

class SlowServerTest : public testing::TestWithParam<HttpTestServer::Mode> {};

// For each server mode, the run must end in under 30 s, return -1, write no process value, and
// request nothing after Release.txt.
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

// A Yes at stage 1 asks exactly once with the confirmation text, writes process=2 and asks for one
// relaunch.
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

// A No keeps process at 1, so the question comes back on the next run, and nothing relaunches.
TEST_F(StagesTest, StageOneNoKeepsStageOne) {
  fixture.Setting("process", "1");
  prompt.answer = false;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.SettingText("process"), "1");
  EXPECT_EQ(effects.relaunches, 0);
}

// The staged digests are recorded by Stage, as stage 0 would record them. Stage 2 replaces the
// staged files, creates plugins for its new file, leaves the unstaged keep.txt alone, and removes
// the staging, backup and journal.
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
  // Distinct success and failure texts keep the message check from passing on the wrong one.
  EXPECT_NE(Box(langkey::kUpdateSuccess), Box(langkey::kUpdateFailed));
  EXPECT_EQ(effects.launches, 1);
}

// Without rights, stage 2 steps back to 1 with no message and no launch, and changes nothing in P.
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

// With nothing staged and no digest list, stage 2 reports success, sets process to 0 and starts
// the launcher. By contrast, in the ListMissing case, staged files without a list fail.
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
  // sub/x.bin needs sub to be a folder, but a read-only file stands there, so the replacement
  // fails part way through.
  fixture.Stage("sub/x.bin", "new x");
  fixture.Stage("z.bin", "new z");
  EXPECT_EQ(Run(), 0);
  // Every file replaced before the failure is back with its old bytes, and no .vpnew copy or
  // journal remains.
  EXPECT_EQ(fixture.Installed("a.bin"), "old a");
  EXPECT_EQ(fixture.Installed("m.bin"), "old m");
  EXPECT_EQ(fixture.Installed("z.bin"), "old z");
  EXPECT_EQ(fixture.Installed("sub"), "in the way");
  EXPECT_FALSE(PathExists(JoinPath(fixture.Paths().folder, "a.bin.vpnew")));
  EXPECT_FALSE(PathExists(fixture.Paths().journal));
  // process stays 2 and the staging stays whole for another try. The user still sees the failure
  // and the launcher still starts.
  EXPECT_EQ(fixture.SettingText("process"), "2");
  EXPECT_EQ(Staged("m.bin"), "new m");  // the staging folder stays for another try
  EXPECT_EQ(prompt.messages, (std::vector<std::string>{Box(langkey::kUpdateFailed)}));
  EXPECT_EQ(effects.launches, 1);
}

// Damage done to the staging after stage 1 was written (as a power loss
// before the staged files reached the disk would): stage 2 finds it by the
// recorded digests, installs nothing, and the next run stages again.
struct StagingDamageCase {
  // name also becomes the test's suffix through the name generator, and damage receives the
  // staging path.
  const char* name;
  std::function<void(const std::string& staging)> damage;
};

class StagingDamageTest : public StagesTest,
                          public testing::WithParamInterface<StagingDamageCase> {};

// A real stage 0 stages both files. Then process is set to 2 directly, skipping the question, and
// the staging is damaged.
TEST_P(StagingDamageTest, StageTwoInstallsNothingAndTheNextRunStagesAgain) {
  fixture.Publish("2.5.1.686", {{"", "Velaport", "new receiver", ""},
                                {"lang", "lang_EN.ini", "[Strings]\nnew=1\n", ""}});
  fixture.Setting("ver", "2.5.1.685");
  fixture.Install("Velaport", "old receiver");
  fixture.Install("lang/lang_EN.ini", "[Strings]\nold=1\n");
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(fixture.SettingText("process"), "1");
  fixture.Setting("process", "2");  // the user's Yes
  GetParam().damage(fixture.Paths().staging);
  // Stage 2 must detect the damage from the recorded digests, install nothing, clear the staging,
  // backup and journal, set process to 0, report failure and still start the launcher.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.Installed("Velaport"), "old receiver");
  EXPECT_EQ(fixture.Installed("lang/lang_EN.ini"), "[Strings]\nold=1\n");
  EXPECT_FALSE(PathExists(fixture.Paths().backup));
  EXPECT_FALSE(PathExists(fixture.Paths().journal));
  EXPECT_FALSE(PathExists(fixture.Paths().staging));
  EXPECT_EQ(fixture.SettingText("process"), "0");
  EXPECT_EQ(prompt.messages, (std::vector<std::string>{Box(langkey::kUpdateFailed)}));
  EXPECT_EQ(effects.launches, 1);

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.SettingText("process"), "1");
  EXPECT_EQ(Staged("Velaport"), "new receiver");
  EXPECT_EQ(Staged("lang/lang_EN.ini"), "[Strings]\nnew=1\n");
  fixture.Setting("process", "2");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.Installed("Velaport"), "new receiver");
  EXPECT_EQ(fixture.Installed("lang/lang_EN.ini"), "[Strings]\nnew=1\n");
  EXPECT_EQ(fixture.SettingText("process"), "0");
}

// The cases are: an emptied file, one cut to 5 bytes, one rewritten at its exact length, a deleted
// file, an extra file the list does not name, a deleted digest list, and a list cut just before
// its last end.
INSTANTIATE_TEST_SUITE_P(
    Damages, StagingDamageTest,
    testing::Values(
        StagingDamageCase{"Emptied",
                          [](const std::string& s) { WriteBytes(JoinPath(s, "Velaport"), ""); }},
        StagingDamageCase{"CutOff",
                          [](const std::string& s) {
                            ASSERT_EQ(truncate(JoinPath(s, "lang/lang_EN.ini").c_str(), 5), 0);
                          }},
        StagingDamageCase{"AlteredSameLength",
                          [](const std::string& s) {
                            // NEW RECEIVER has the same 12-byte length as new receiver, so only
                            // the digest can tell them apart.
                            WriteBytes(JoinPath(s, "Velaport"), "NEW RECEIVER");
                          }},
        StagingDamageCase{"Missing",
                          [](const std::string& s) {
                            ASSERT_EQ(unlink(JoinPath(s, "lang/lang_EN.ini").c_str()), 0);
                          }},
        StagingDamageCase{"NotStaged",
                          [](const std::string& s) { WriteBytes(JoinPath(s, "extra.so"), "x"); }},
        StagingDamageCase{"ListMissing",
                          [](const std::string& s) {
                            ASSERT_EQ(unlink(JoinPath(s, kStagedDigestsName).c_str()), 0);
                          }},
        StagingDamageCase{"ListCutOff",
                          [](const std::string& s) {
                            // Cutting at the last end leaves a list that lacks its ending, which
                            // must count as damage.
                            std::string list = ReadBytes(JoinPath(s, kStagedDigestsName));
                            WriteBytes(JoinPath(s, kStagedDigestsName),
                                       list.substr(0, list.rfind("end")));
                          }}),
    [](const testing::TestParamInfo<StagingDamageCase>& info) { return info.param.name; });

// A user who cannot write P stages in a folder of their own, and asks there.
TEST_F(StagesTest, UserWhoCannotWritePStagesAndAsksInTheirOwnFolder) {
  // Without rights, stage 0 stages into the user's own folder. process and folder go to the user's
  // settings and the files go to $UpdateTemp there, while P's settings and staging stay untouched.
  fixture.Publish("2.5.1.686", {{"", "changed.bin", "new", ""},
                                {"lang", "lang_EN.ini", "[General]", ""}});
  fixture.Setting("ver", "2.5.1.685");
  fixture.Install("changed.bin", "old");
  std::string before = ReadBytes(fixture.Paths().settings);
  effects.rights = false;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.UserSettingText("process"), "1");
  EXPECT_EQ(fixture.UserSettingText("folder"), fixture.Paths().folder);
  EXPECT_EQ(ReadBytes(JoinPath(fixture.UserStaging(), "changed.bin")), "new");
  EXPECT_EQ(ReadBytes(JoinPath(fixture.UserStaging(), "lang/lang_EN.ini")), "[General]");
  EXPECT_FALSE(PathExists(fixture.Paths().staging));
  EXPECT_EQ(ReadBytes(fixture.Paths().settings), before);
  EXPECT_TRUE(prompt.questions.empty());
  // The second run asks in the user's folder. Yes writes process=2 there and relaunches, yet P
  // still holds the old file.
  prompt.answer = true;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(fixture.UserSettingText("process"), "2");
  EXPECT_EQ(effects.relaunches, 1);
  EXPECT_EQ(fixture.Installed("changed.bin"), "old");
  EXPECT_EQ(ReadBytes(fixture.Paths().settings), before);
}

// The elevated run installs what the user staged, but only bytes whose
// digest matches the manifest it fetched itself: a changed or missing copy
// is downloaded. The user's folder is left as it was; the user's next run
// finds the release installed and clears it.
TEST_F(StagesTest, ElevatedRunInstallsTheUsersStagedReleaseCheckingEveryFile) {
  // The user staged kept.bin correctly, changed.bin with the wrong bytes, and missing.ini not at
  // all.
  fixture.Publish("2.5.1.686", {{"", "kept.bin", "kept new", ""},
                                {"", "changed.bin", "changed new", ""},
                                {"lang", "missing.ini", "missing new", ""}});
  fixture.Setting("ver", "2.5.1.685");
  fixture.Install("kept.bin", "kept old");
  fixture.Install("changed.bin", "changed old");
  fixture.UserSetting("folder", fixture.Paths().folder);
  fixture.UserSetting("process", "2");
  fixture.UserStage("kept.bin", "kept new");
  fixture.UserStage("changed.bin", "put there by someone else");
  // The elevated run checks each user-staged file against the manifest it fetched itself. Only
  // changed.bin and lang/missing.ini are requested, so kept.bin was installed as staged.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.Installed("kept.bin"), "kept new");
  EXPECT_EQ(fixture.Installed("changed.bin"), "changed new");
  EXPECT_EQ(fixture.Installed("lang/missing.ini"), "missing new");
  std::vector<std::string> files;
  for (const std::string& target : fixture.Server().Targets())
    if (target.find("/files/") != std::string::npos) files.push_back(target);
  EXPECT_EQ(files, (std::vector<std::string>{"//files/changed.bin", "//files/lang/missing.ini"}));
  EXPECT_EQ(fixture.SettingText("process"), "0");
  EXPECT_EQ(prompt.messages, (std::vector<std::string>{Box(langkey::kUpdateSuccess)}));
  EXPECT_EQ(effects.launches, 1);
  // The elevated run leaves the user's settings and staged bytes as they were.
  EXPECT_EQ(fixture.UserSettingText("process"), "2");
  EXPECT_EQ(ReadBytes(JoinPath(fixture.UserStaging(), "changed.bin")), "put there by someone else");

  // The user's changed.bin is made to match P. Their next run without rights then finds the
  // release installed, sets process to 0, removes the staging and asks nothing.
  effects.rights = false;
  fixture.UserStage("changed.bin", "changed new");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.UserSettingText("process"), "0");
  EXPECT_FALSE(PathExists(fixture.UserStaging()));
  EXPECT_TRUE(prompt.questions.empty());
}

// The user's stage 2 without an installation (the elevated run was refused)
// goes back to asking; a stage kept for another installation is not this
// one's.
TEST_F(StagesTest, UsersStageTwoNotInstalledGoesBackToOneAndOtherFoldersDoNotCount) {
  // At the user's stage 2, without rights and with nothing installed, the run silently goes back
  // to 1, and the question comes on a later run.
  fixture.Install("a.bin", "old");
  fixture.UserSetting("folder", fixture.Paths().folder);
  fixture.UserSetting("process", "2");
  fixture.UserStage("a.bin", "new");
  effects.rights = false;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(fixture.UserSettingText("process"), "1");
  EXPECT_EQ(fixture.Installed("a.bin"), "old");
  EXPECT_TRUE(prompt.questions.empty());

  // A user stage recorded for /elsewhere is ignored. With rights, the run does P's own stage 0,
  // finds that the empty release is not newer, and returns -1 without installing anything or
  // showing a message.
  fixture.UserSetting("folder", "/elsewhere");
  fixture.UserSetting("process", "2");
  fixture.Publish("2.5.1.685", {});
  fixture.Setting("ver", "2.5.1.685");
  effects.rights = true;
  EXPECT_EQ(Run(), -1);  // this folder's own stage 0: no newer release
  EXPECT_EQ(fixture.Installed("a.bin"), "old");
  EXPECT_TRUE(prompt.messages.empty());
}

}  // namespace
