/*
 * Tests LanguageTable. The table scans a folder for lang_*.ini files, picks one from the stored
 * "Lang" setting or else from an interface language id, and answers key lookups, giving "UNKNOWN"
 * when the file or the key is missing. The fixture writes files in the shipped form into a
 * temporary folder, pairs them with a SettingsStore of its own, and collects in messages_ whatever
 * Load reports through its callback. Load has to run before List, lookups or SelectByIndex. The
 * later tests cover the default code for each interface language id, reading the locale
 * environment, and FormatLangText.
 */
#include "common/language_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/debug_log.h"
#include "common/settings_store.h"
#include "platform/locale.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "support/temp_dir.h"
#include "support/udp_listener.h"

namespace {

// A language file as shipped: UTF-16 LE with the mark, section "General".
void WriteLanguageFile(const std::string& path, const std::string& body_utf8) {
  std::u16string wide = u"\uFEFF" + platform::Utf8ToUtf16("[General]\r\n" + body_utf8);
  std::string bytes;
  for (char16_t unit : wide) {
    // Each UTF-16 unit is written low byte first: 'A' (0x0041) becomes 41 00. Characters outside
    // the BMP arrive as two surrogate units and are split the same way.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  WriteBytes(path, bytes);
}

class LanguageTableTest : public ::testing::Test {
 protected:
  // The folder must exist before files are written into it; tests that need no folder remove it
  // afterwards.
  LanguageTableTest() { std::filesystem::create_directories(lang_); }

  // Defaults to the English id, so tests with no stored choice end up on lang_EN.
  LanguageTable Table(int ui_language_id = platform::kLanguageIdEnglish) {
    return LanguageTable(lang_, store_, ui_language_id);
  }
  // Returns Load's status (0 on success, -1 in the failure tests) and keeps every message the
  // table reports.
  int Load(LanguageTable& table) {
    return table.Load([this](const std::string& text) { messages_.push_back(text); });
  }
  void WriteStandardFiles() {
    WriteLanguageFile(
        lang_ + "/lang_EN.ini",
        "language=English\r\nvela_tab_text_set=Settings\r\nvela_lock_access =Lock\r\n");
    WriteLanguageFile(lang_ + "/lang_CH.ini", "language=简体中文\r\nvela_tab_text_set=设置\r\n");
  }

  // dir_ must come before lang_ and store_, because members are initialised in declaration order
  // and both of them use it.
  TempDir dir_;
  std::string lang_ = dir_.File("lang");
  SettingsStore store_{dir_.File("config")};
  std::vector<std::string> messages_;
};

TEST_F(LanguageTableTest, ListIsOrderedByCodeAndChineseUserGetsChineseWithoutStoringIt) {
  WriteStandardFiles();
  // 2052 maps to lang_CH (see the DefaultCodeForLanguage cases), and no "Lang" value is stored
  // yet.
  LanguageTable table = Table(2052);
  ASSERT_EQ(Load(table), 0);
  std::vector<LanguageTable::Entry> list = table.List();
  // List is sorted by code, so lang_CH comes before lang_EN; each entry pairs a code with its
  // file's full path.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].first, "lang_CH");
  EXPECT_EQ(list[1].first, "lang_EN");
  EXPECT_EQ(list[1].second, lang_ + "/lang_EN.ini");
  EXPECT_EQ(table.CurrentCode(), "lang_CH");
  EXPECT_EQ(table.GetLangString("vela_tab_text_set"), "设置");
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(store_.ReadString("Lang", "<none>"), "<none>") << "nothing chosen yet";
}

TEST_F(LanguageTableTest, StoredChoiceWinsOverTheInterfaceLanguage) {
  WriteStandardFiles();
  // The lang_DE file has no "language=" line and is still listed and used.
  WriteLanguageFile(lang_ + "/lang_DE.ini", "vela_tab_text_set=Einstellungen\r\n");
  store_.WriteString("Lang", "lang_DE");
  LanguageTable table = Table(2052);
  ASSERT_EQ(Load(table), 0);
  EXPECT_EQ(table.GetLangString("vela_tab_text_set"), "Einstellungen");
}

TEST_F(LanguageTableTest, ChosenFileMissingShowsTheMessageOnceAndUnknownEverywhere) {
  WriteStandardFiles();
  store_.WriteString("Lang", "lang_DE");
  LanguageTable table = Table();
  // The stored lang_DE has no file, and Load does not fall back to the interface language: it
  // returns -1 and reports a single message.
  EXPECT_EQ(Load(table), -1);
  EXPECT_EQ(messages_, std::vector<std::string>{"language ini can not find or file error"});
  EXPECT_EQ(table.CurrentFile(), "");
  EXPECT_EQ(table.GetLangString("vela_tab_text_set"), "UNKNOWN");
  EXPECT_EQ(table.GetLangString("vela_tab_text_set"), "UNKNOWN");
  EXPECT_EQ(messages_.size(), 1u) << "lookups do not repeat the message";
}

TEST_F(LanguageTableTest, NoLanguageFolderGivesUnknown) {
  std::filesystem::remove_all(lang_);
  LanguageTable table = Table();
  EXPECT_EQ(Load(table), -1);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(table.List().empty());
  EXPECT_EQ(table.GetLangString("vela_pc_name"), "UNKNOWN");
  // With an empty list, index 0 fails with -1 instead of being clamped.
  EXPECT_EQ(table.SelectByIndex(0), -1);
}

TEST_F(LanguageTableTest, MissingKeyShowsUnknownNotItsName) {
  WriteStandardFiles();
  LanguageTable table = Table();
  ASSERT_EQ(Load(table), 0);
  EXPECT_EQ(table.GetLangString("vela_pc_name"), "UNKNOWN");
  EXPECT_EQ(table.GetLangString("vela_lock_access "), "Lock") << "the key with its space";
}

TEST_F(LanguageTableTest, EachMissingKeyIsLoggedOnce) {
  UdpListener log_viewer;
  ASSERT_TRUE(log_viewer.IsBound());
  // Log lines go over UDP to the listener's port. The loop below drains lines until Receive
  // returns none, then counts the "missing" lines per key.
  DebugLog::StartProcessLog(log_viewer.Port());
  WriteStandardFiles();
  LanguageTable table = Table();
  ASSERT_EQ(Load(table), 0);
  // Each missing key is looked up three times; only the first lookup may log.
  for (int i = 0; i < 3; ++i) {
    table.GetLangString("vela_pc_name");
    table.GetLangString("vela_exit_program");
  }
  int pc_name = 0, exit_program = 0;
  while (auto line = log_viewer.Receive(500)) {
    pc_name += line->find("\"vela_pc_name\" missing") != std::string::npos;
    exit_program += line->find("\"vela_exit_program\" missing") != std::string::npos;
  }
  DebugLog::StopProcessLog();
  EXPECT_EQ(pc_name, 1);
  EXPECT_EQ(exit_program, 1);
}

TEST_F(LanguageTableTest, OnlyNamesOfThePatternCountAndTheFirstIniIsCut) {
  WriteStandardFiles();
  WriteLanguageFile(lang_ + "/lang_EN.ini.bak", "language=Old\r\n");
  // Cutting the first ".ini" from "lang_X.ini.ini" leaves the code "lang_X.ini". Meanwhile ".bak",
  // "english.ini" (no lang_ prefix) and the lang_DIR.ini folder are all left out.
  WriteLanguageFile(lang_ + "/lang_X.ini.ini", "language=X\r\n");
  WriteLanguageFile(lang_ + "/english.ini", "language=No\r\n");
  WriteLanguageFile(lang_ + "/Lang_FR.INI", "language=Français\r\n");
  std::filesystem::create_directories(lang_ + "/lang_DIR.ini");
  LanguageTable table = Table();
  ASSERT_EQ(Load(table), 0);
  std::vector<std::string> codes;
  for (const auto& [code, path] : table.List()) codes.push_back(code);
  // "Lang_FR" sorts first because 'L' (0x4C) comes before 'l' (0x6C) in code-unit order.
  EXPECT_EQ(codes, (std::vector<std::string>{"Lang_FR", "lang_CH", "lang_EN", "lang_X.ini"}))
      << "the pattern ignores case; codes keep the name's spelling, in UTF-16 order";
}

TEST_F(LanguageTableTest, SelectByIndexSwitchesLookupsAndStoresTheCode) {
  WriteStandardFiles();
  LanguageTable table = Table();
  ASSERT_EQ(Load(table), 0);
  EXPECT_EQ(table.GetLangString("vela_tab_text_set"), "Settings");
  // Index 0 is lang_CH in the sorted list. Selecting it switches lookups and also writes the code
  // under "Lang".
  ASSERT_EQ(table.SelectByIndex(0), 0);
  EXPECT_EQ(table.GetLangString("vela_tab_text_set"), "设置");
  EXPECT_EQ(store_.ReadString("Lang", ""), "lang_CH");
  EXPECT_EQ(table.CurrentCode(), "lang_CH");
  // An index past the end clamps to the last entry, lang_EN, and still returns 0.
  ASSERT_EQ(table.SelectByIndex(99), 0) << "past the end stops at the last entry";
  EXPECT_EQ(table.CurrentCode(), "lang_EN");
  EXPECT_EQ(table.GetLangString("vela_tab_text_set"), "Settings");
}

TEST_F(LanguageTableTest, WorkerThreadsLookUpWhileTheLanguageChanges) {
  WriteStandardFiles();
  LanguageTable table = Table();
  ASSERT_EQ(Load(table), 0);
  std::vector<std::thread> workers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 3; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        std::string text = table.GetLangString("vela_tab_text_set");
        if (text != "Settings" && text != "设置") ++wrong;
      }
    });
  // Alternates between index 0 and index 1 twenty times while three workers look up the key. Any
  // text other than one of the two whole values counts as wrong.
  for (int i = 0; i < 20; ++i) table.SelectByIndex(static_cast<size_t>(i % 2));
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(wrong, 0) << "every lookup reads one whole file";
}

TEST_F(LanguageTableTest, ValuesAreCutTo254AndNamesTo49Characters) {
  std::string long_text(300, 'x');
  WriteLanguageFile(lang_ + "/lang_EN.ini", "language=" + std::string(60, 'n') +
                                                "\r\nvela_copyright=" + long_text + "\r\n");
  LanguageTable table = Table();
  ASSERT_EQ(Load(table), 0);
  // The 300-character value comes back cut to 254 characters, and the 60-character name comes back
  // cut to 49.
  EXPECT_EQ(table.GetLangString("vela_copyright"), std::string(254, 'x'));
  EXPECT_EQ(LanguageTable::LanguageName(lang_ + "/lang_EN.ini"), std::string(49, 'n'));
  EXPECT_EQ(LanguageTable::LanguageName(lang_ + "/absent.ini"), "UNKNOWN");
}

TEST(LanguageDefaultTest, InterfaceLanguageGivesTheFileCode) {
  // Ids without an entry (1031, 0) fall back to lang_EN. 1031 gives lang_EN while 3079 gives
  // lang_DE, so the mapping goes by the whole id.
  const std::pair<int, const char*> cases[] = {
      {2052, "lang_CH"},  {1028, "lang_TW"},  {3076, "lang_TW"},  {3079, "lang_DE"},
      {1049, "lang_RUS"}, {30746, "lang_BS"}, {11274, "lang_ES"}, {1033, "lang_EN"},
      {1031, "lang_EN"},  {0, "lang_EN"},
  };
  for (const auto& [id, code] : cases)
    EXPECT_EQ(LanguageTable::DefaultCodeForLanguage(id), code) << id;
}

TEST(LanguageDefaultTest, LocaleNamesGiveInterfaceLanguages) {
  // "zh" with no country gives 2052, and "@euro" is ignored for de_AT. "C", "POSIX", an empty name
  // and an unknown name all give 1033.
  const std::pair<const char*, int> cases[] = {
      {"zh_CN.UTF-8", 2052}, {"zh_TW.UTF-8", 1028}, {"zh_HK", 3076}, {"zh", 2052},
      {"de_AT@euro", 3079},  {"de_DE.UTF-8", 1031}, {"ru_RU", 1049}, {"pt_BR", 1046},
      {"en_GB.UTF-8", 2057}, {"C", 1033},           {"POSIX", 1033}, {"", 1033},
      {"xx_YY", 1033},
  };
  for (const auto& [name, id] : cases)
    EXPECT_EQ(platform::LanguageIdFromLocaleName(name), id) << name;
}

TEST(LanguageDefaultTest, MessagesLocaleDecidesBeforeLang) {
  setenv("LANG", "de_AT.UTF-8", 1);
  setenv("LC_MESSAGES", "zh_TW.UTF-8", 1);
  unsetenv("LC_ALL");
  EXPECT_EQ(platform::UserDefaultUILanguage(), 1028);
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(platform::UserDefaultUILanguage(), 3079);
  // LC_ALL overrides both LANG (de_AT) and the earlier LC_MESSAGES result.
  setenv("LC_ALL", "zh_CN.UTF-8", 1);
  EXPECT_EQ(platform::UserDefaultUILanguage(), 2052);
  unsetenv("LC_ALL");
  unsetenv("LANG");
  // With none of the three variables set, the result falls back to 1033.
  EXPECT_EQ(platform::UserDefaultUILanguage(), 1033);
}

TEST(FormatLangTextTest, PlaceholdersTakeOnlyTheArgumentsGiven) {
  struct Case {
    const char* format;
    std::vector<std::string_view> args;
    const char* expected;
  };
  // An argument without a %s is ignored, and a missing argument becomes empty text. "%%" turns
  // into "%", while %d, %n, a lone % and uppercase %S are copied as they stand.
  const Case cases[] = {
      {"%s is connected.", {"Pad(10.0.0.2)"}, "Pad(10.0.0.2) is connected."},
      {"Network: %s Key: %s",
       {"Velaport_AB12", "12345678"},
       "Network: Velaport_AB12 Key: 12345678"},
      {"The hotspot is on.", {"Velaport_AB12"}, "The hotspot is on."},
      {"%s and %s", {"one"}, "one and "},
      {"100%% %d %n %", {}, "100% %d %n %"},
      {"%S%s", {"a"}, "%Sa"},
  };
  for (const Case& c : cases) {
    std::string out;
    // FormatLangText takes a braced list, so the switch spells out 0, 1 or 2 arguments; default
    // covers the two-argument cases.
    switch (c.args.size()) {
      case 0:
        out = FormatLangText(c.format, {});
        break;
      case 1:
        out = FormatLangText(c.format, {c.args[0]});
        break;
      default:
        out = FormatLangText(c.format, {c.args[0], c.args[1]});
        break;
    }
    EXPECT_EQ(out, c.expected) << c.format;
  }
}

}  // namespace
