// The main window's logic over the real layout 110 without a window: a fake
// host answers the dialogs and records what would open, the client list and
// the settings are real ones of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <optional>

#include "common/language_keys.h"
#include "common/language_table.h"
#include "common/settings_store.h"
#include "receiver/core/main_thread_dispatcher.h"
#include "receiver/link/client_list.h"
#include "receiver/link/link_fakes.h"
#include "receiver/ui/main_window/home_view_host.h"
#include "receiver/ui/main_window/home_view_ui_handler.h"
#include "receiver/ui/skin/bk_engine.h"
#include "receiver/ui/skin/bk_view_impl.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// The language table and the process's settings live in a folder of the run's
// own.
class UserFolderEnvironment : public testing::Environment {
 public:
  // Runs once before any test. XDG_CONFIG_HOME is set before the table loads, since the load that
  // follows reads from it. Any load problem fails the run.
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
    LanguageTable::Instance().Load([](const std::string& text) { ADD_FAILURE() << text; });
  }
  // Lives as long as the environment, which gtest keeps until the end of the run.
  TempDir folder_;
};
// Registering during static initialisation hands the environment to gtest, which runs its SetUp
// before the first test.
testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new UserFolderEnvironment);

// One engine for the process, built on first use; Init's result is not checked here.
BkEngine& Engine() {
  static BkEngine* engine = [] {
    auto* e = new BkEngine(VP_SKIN_DIR);
    e->Init();
    return e;
  }();
  return *engine;
}

class FakeHost : public HomeViewHost {
 public:
  // Each host has its own view of layout 110. A failed load is reported, but construction goes on.
  FakeHost() : view_(Engine()) { EXPECT_EQ(view_.LoadLayer(110), 0); }

  CBkViewImpl& View() override { return view_; }
  void HideWindow() override { ++hides; }
  void MinimizeWindow() override { ++minimizes; }
  void ShowWindowToFront() override { ++shows; }
  // Each call uses up one queued answer. A nullopt answer, or an empty queue, counts as a
  // cancelled dialog, and asks counts every call either way.
  bool AskText(std::string* text) override {
    ++asks;
    if (answers.empty() || !answers.front()) {
      if (!answers.empty()) answers.pop_front();
      return false;
    }
    *text = *answers.front();
    answers.pop_front();
    return true;
  }
  // Records the title and starting folder the handler passes. An unset chosen_folder means the
  // browser was cancelled.
  bool ChooseFolder(const std::string& title, const std::string& start,
                    std::string* folder) override {
    folder_title = title;
    folder_start = start;
    if (!chosen_folder) return false;
    *folder = *chosen_folder;
    return true;
  }
  void OpenFolder(const std::string& path) override { opened.push_back(path); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowNotice(const std::string& text) override { notices.push_back(text); }
  void SetAutoStart(bool on) override { auto_start.push_back(on); }
  void RefreshConnectionCode() override { ++code_refreshes; }
  void FillLanguages(const std::vector<std::string>& names, int selected) override {
    languages = names;
    selected_language = selected;
    ++language_fills;
  }
  // True after the first FillLanguages, so the handler can skip refilling the list on later
  // refreshes.
  bool HasLanguages() const override { return language_fills > 0; }

  // Unknown ids give <missing> instead of a crash, so a wrong id fails a comparison.
  std::string Text(int id) {
    CBkWindow* item = view_.FindItem(id);
    return item ? item->Text() : "<missing>";
  }
  bool Shown(int id) {
    CBkWindow* item = view_.FindItem(id);
    return item && item->IsShown();
  }
  bool Enabled(int id) {
    CBkWindow* item = view_.FindItem(id);
    return item && item->IsEnabled();
  }

  std::deque<std::optional<std::string>> answers;  // nullopt: cancelled
  std::optional<std::string> chosen_folder;
  std::string folder_title, folder_start;
  std::vector<std::string> opened, messages, notices, languages;
  std::vector<bool> auto_start;
  int hides = 0, minimizes = 0, shows = 0, asks = 0, code_refreshes = 0;
  // Stays -2 until FillLanguages runs, so a non-negative value proves a selection was passed.
  int language_fills = 0, selected_language = -2;

 private:
  // Owned by the host; the handler reaches it only through View().
  CBkViewImpl view_;
};

class HomeViewHandlerTest : public testing::Test {
 protected:
  // Binds the dispatcher to the test's thread, so RunPending there runs the tasks posted to the
  // main thread.
  void SetUp() override { dispatcher_.BindToCurrentThread(); }
  void TearDown() override { dispatcher_.Quit(); }

  // Built on first use, after the test has written the settings it needs. OnInitDialog fills the
  // pages at once. The three lambdas return the test's start and stop results and count display
  // changes.
  CHomeViewUIHandler& Handler() {
    if (!handler_) {
      handler_ = std::make_unique<CHomeViewUIHandler>(
          host_, CHomeViewUIHandler::Services{settings_, clients_, dispatcher_, notifications_,
                                              [this] { return start_result_.load(); },
                                              [this] { return stop_result_.load(); },
                                              [this] { ++display_changes_; }});
      handler_->OnInitDialog();
    }
    return *handler_;
  }
  // Hands the handler the notification a click on the item would produce, without going through
  // the mouse.
  void Click(int id) {
    BkNotify n;
    n.code = bknotify::kClick;
    n.item_id = id;
    Handler().OnBkNotify(n);
  }
  // Runs the main thread's tasks until the condition holds.
  bool RunUntil(const std::function<bool()>& done) {
    // Polls for up to ten seconds, running queued main-thread tasks between checks. It returns
    // false on timeout, so the ASSERT fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      dispatcher_.RunPending();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  std::string Stored(const std::string& key) { return settings_.ReadString(key, "<none>"); }

  // Declaration order matters. settings_ needs folder_, clients_ needs clock_ and sender_, and
  // handler_ comes last so it is destroyed before the host and services it refers to.
  TempDir folder_;
  SettingsStore settings_{folder_.Path()};
  ManualClock clock_;
  RecordingSender sender_;
  ClientList clients_{clock_, sender_, 7990};
  MainThreadDispatcher dispatcher_;
  NotificationCenter notifications_;
  // The values the handler's start and stop calls return; tests change them before clicking.
  std::atomic<int> start_result_{0}, stop_result_{0};
  std::atomic<int> display_changes_{0};
  FakeHost host_;
  std::unique_ptr<CHomeViewUIHandler> handler_;
};

TEST_F(HomeViewHandlerTest, CreationFillsThePagesAndSetsTheSwitches) {
  // The settings are written before Handler(), so creation reads them.
  settings_.WriteString("DeviceName", "Room 12");
  settings_.WriteString("Password", "4711");
  settings_.WriteString("RecvPath", "/srv/incoming/");
  Handler();
  EXPECT_EQ(host_.Text(mainctl::kDeviceName), "Room 12");
  EXPECT_EQ(host_.Text(mainctl::kPassword), "4711");
  EXPECT_EQ(host_.Text(mainctl::kReceiveFolder), "/srv/incoming/");
  // With no client listed, the connected device shows the language table's none text.
  EXPECT_EQ(host_.Text(mainctl::kConnectedDevice), GetLangString(langkey::kConnectedDeviceNone));
  EXPECT_EQ(host_.Text(1041), GetLangString(langkey::kPcName));
  // Lock access on, hosted network off and not busy, automatic start on by
  // default.
  EXPECT_TRUE(host_.Shown(mainctl::kLockOn));
  EXPECT_FALSE(host_.Shown(mainctl::kLockOff));
  EXPECT_TRUE(host_.Shown(mainctl::kHostedOff));
  EXPECT_FALSE(host_.Shown(mainctl::kHostedOn));
  EXPECT_FALSE(host_.Shown(mainctl::kHostedBusy));
  EXPECT_TRUE(host_.Shown(mainctl::kAutoStartOn));
  EXPECT_FALSE(host_.Shown(mainctl::kAutoStartOff));
  // The status page only; the languages once, the current one selected.
  EXPECT_TRUE(host_.Shown(mainctl::kStatusPage));
  EXPECT_FALSE(host_.Shown(mainctl::kSettingsPage));
  EXPECT_FALSE(host_.Shown(mainctl::kAboutPage));
  // The host got every language in the table, and the selected index points at the current one.
  const auto list = LanguageTable::Instance().List();
  ASSERT_EQ(host_.languages.size(), list.size());
  ASSERT_GE(host_.selected_language, 0);
  EXPECT_EQ(list[static_cast<size_t>(host_.selected_language)].first,
            LanguageTable::Instance().CurrentCode());
  // Creation refreshes the connection code once.
  EXPECT_EQ(host_.code_refreshes, 1);
  // A later refresh does not fill the languages again, since HasLanguages is already true.
  Handler().RefreshPages();
  EXPECT_EQ(host_.language_fills, 1) << "the combo box keeps its entries";
}

TEST_F(HomeViewHandlerTest, AutoStartOtherThanOneShowsTheOffSwitch) {
  // Any stored value other than 1 shows the off switch. Each click flips the switch, stores 1 or
  // 0, and calls SetAutoStart with the new state.
  settings_.WriteString("AutoStart", "0");
  Handler();
  EXPECT_TRUE(host_.Shown(mainctl::kAutoStartOff));
  EXPECT_FALSE(host_.Shown(mainctl::kAutoStartOn));
  Click(mainctl::kAutoStartOff);
  EXPECT_TRUE(host_.Shown(mainctl::kAutoStartOn));
  EXPECT_EQ(Stored("AutoStart"), "1");
  Click(mainctl::kAutoStartOn);
  EXPECT_TRUE(host_.Shown(mainctl::kAutoStartOff));
  EXPECT_EQ(Stored("AutoStart"), "0");
  EXPECT_EQ(host_.auto_start, (std::vector<bool>{true, false}));
}

// One edit of the device name: what the dialog returns, what should be stored, and whether an
// error message is expected.
struct NameCase {
  std::optional<std::string> typed;  // nullopt: cancelled
  std::string stored;                // "<none>": nothing stored
  bool refused;
};

TEST_F(HomeViewHandlerTest, DeviceNameIsTrimmedAndRefusedWhenEmptyOrWithPercent) {
  // Whitespace at both ends is trimmed, including tabs, newlines and ideographic spaces. A name
  // with % in it, or one that is empty after trimming, is refused with kPcNameError. A cancel
  // stores nothing and shows nothing.
  const NameCase cases[] = {
      {"  Lab 3  ", "Lab 3", false},
      {"\t\xE3\x80\x80Hörsaal 2\xE3\x80\x80\n", "Hörsaal 2", false},  // ideographic spaces
      {"50%", "<none>", true},
      {"", "<none>", true},
      {"   ", "<none>", true},
      {std::nullopt, "<none>", false},
  };
  Handler();
  const std::string before = host_.Text(mainctl::kDeviceName);
  // Each case starts from an empty stored name and the original displayed text, with exactly one
  // queued answer.
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.typed.value_or("(cancelled)"));
    settings_.WriteString("DeviceName", "");
    host_.messages.clear();
    host_.View().SetItemText(mainctl::kDeviceName, before);
    host_.answers = {c.typed};
    Click(mainctl::kEditName);
    const std::string stored = settings_.ReadString("DeviceName", "");
    // An empty stored value counts as nothing stored.
    EXPECT_EQ(stored.empty() ? "<none>" : stored, c.stored);
    EXPECT_EQ(host_.Text(mainctl::kDeviceName), c.stored == "<none>" ? before : c.stored);
    if (c.refused)
      EXPECT_EQ(host_.messages, std::vector<std::string>{GetLangString(langkey::kPcNameError)});
    else
      EXPECT_TRUE(host_.messages.empty());
  }
  // One dialog per case, the cancelled one included.
  EXPECT_EQ(host_.asks, 6);
}

// Unlike the name, the password is only trimmed, so % and an empty result are both stored.
TEST_F(HomeViewHandlerTest, PasswordAcceptsAnyTrimmedTextTheEmptyOneIncluded) {
  settings_.WriteString("Password", "old");
  Handler();
  for (const auto& [typed, stored] : std::vector<std::pair<std::string, std::string>>{
           {" 1234 ", "1234"}, {"50%", "50%"}, {"", ""}, {"  ", ""}}) {
    host_.answers = {typed};
    Click(mainctl::kEditPassword);
    EXPECT_EQ(Stored("Password"), stored) << typed;
    EXPECT_EQ(host_.Text(mainctl::kPassword), stored);
  }
  // A cancel keeps the last stored value, here the empty one, and no error is shown.
  host_.answers = {std::nullopt};
  Click(mainctl::kEditPassword);
  EXPECT_EQ(Stored("Password"), "");
  EXPECT_TRUE(host_.messages.empty());
}

// Tab changes go straight to the handler, which shows the page of new_index and returns 0 to allow
// the change.
TEST_F(HomeViewHandlerTest, TabsShowTheirPageAndTheDownloadLinkOpensAbout) {
  Handler();
  BkNotify tab;
  tab.code = bknotify::kTabChanging;
  tab.item_id = mainctl::kTabs;
  for (int index : {1, 2, 0}) {
    tab.new_index = index;
    EXPECT_EQ(Handler().OnBkNotify(tab), 0);
    EXPECT_EQ(host_.Shown(mainctl::kStatusPage), index == 0);
    EXPECT_EQ(host_.Shown(mainctl::kSettingsPage), index == 1);
    EXPECT_EQ(host_.Shown(mainctl::kAboutPage), index == 2);
  }
  // The download link switches to the About page.
  Click(mainctl::kDownloadHelp);
  EXPECT_TRUE(host_.Shown(mainctl::kAboutPage));
  EXPECT_FALSE(host_.Shown(mainctl::kStatusPage));
}

// The close button and the close command both hide the window; only the minimise button minimises.
TEST_F(HomeViewHandlerTest, CloseCommandAndCloseButtonHideMinimiseButtonMinimises) {
  Handler();
  Click(mainctl::kClose);
  Click(mainctl::kCloseCommand);
  Click(mainctl::kMinimize);
  EXPECT_EQ(host_.hides, 2);
  EXPECT_EQ(host_.minimizes, 1);
}

TEST_F(HomeViewHandlerTest, ReceiveFolderIsChosenStoredAndOpened) {
  Handler();
  // The chosen folder is stored and shown with a trailing / added.
  host_.chosen_folder = folder_.Path() + "/new place";
  Click(mainctl::kChooseFolder);
  EXPECT_EQ(host_.folder_title, GetLangString(langkey::kChangeFolderTitle));
  const std::string chosen = folder_.Path() + "/new place/";
  EXPECT_EQ(Stored("RecvPath"), chosen);
  EXPECT_EQ(host_.Text(mainctl::kReceiveFolder), chosen);
  // With chosen_folder unset, the next browse is cancelled, and it starts at the stored folder.
  host_.chosen_folder.reset();
  Click(mainctl::kChooseFolder);
  EXPECT_EQ(host_.folder_start, chosen);
  EXPECT_EQ(Stored("RecvPath"), chosen) << "a cancelled browser changes nothing";

  // Opening creates the folder with its parents first.
  settings_.WriteString("RecvPath", folder_.Path() + "/a/b/c/");
  // Opening a missing folder creates it with its parents, then opens the stored path with its
  // trailing / kept.
  Click(mainctl::kOpenFolder);
  EXPECT_TRUE(std::filesystem::is_directory(folder_.Path() + "/a/b/c"));
  EXPECT_EQ(host_.opened, std::vector<std::string>{folder_.Path() + "/a/b/c/"});
}

TEST_F(HomeViewHandlerTest, ConnectAndDisconnectNoticesAndTheConnectedDevice) {
  Handler();
  const std::string none = GetLangString(langkey::kConnectedDeviceNone);
  // The label is the client's name followed by its address in parentheses, the form RefreshPages
  // shows as well.
  const std::string label = "Pixel 7(10.0.0.5)";
  clients_.Add("Pixel 7", "10.0.0.5");
  // Lock access is switched off here, so the connection below can turn it back on.
  Click(mainctl::kLockOn);  // lock access off: a connection turns it on again
  EXPECT_TRUE(host_.Shown(mainctl::kLockOff));
  // The handler reacts through tasks run by the main-thread dispatcher, so the test waits with
  // RunUntil.
  notifications_.Post(kClientConnectedNotification, &label);
  ASSERT_TRUE(RunUntil([&] { return host_.notices.size() == 1; }));
  EXPECT_EQ(host_.Text(mainctl::kConnectedDevice), label);
  EXPECT_EQ(host_.notices[0], FormatLangText(GetLangString(langkey::kClientConnectedTip), {label}));
  EXPECT_TRUE(host_.Shown(mainctl::kLockOn));

  // A disconnect while a device is still listed keeps the text.
  notifications_.Post(kClientDisconnectedNotification, &label);
  ASSERT_TRUE(RunUntil([&] { return host_.notices.size() == 2; }));
  // The client is still listed, so the disconnect notice comes but the text stays.
  EXPECT_EQ(host_.Text(mainctl::kConnectedDevice), label);
  clients_.Remove("10.0.0.5");
  notifications_.Post(kClientDisconnectedNotification, &label);
  ASSERT_TRUE(RunUntil([&] { return host_.notices.size() == 3; }));
  // After the removal the list is empty, and the text falls back to none.
  EXPECT_EQ(host_.Text(mainctl::kConnectedDevice), none);
  EXPECT_EQ(host_.notices[2],
            FormatLangText(GetLangString(langkey::kClientDisconnectedTip), {label}));

  // The page refresh names the first listed device.
  clients_.Add("Tab", "10.0.0.9");
  // RefreshPages reads the list itself and names its first device.
  Handler().RefreshPages();
  EXPECT_EQ(host_.Text(mainctl::kConnectedDevice), "Tab(10.0.0.9)");
}

TEST_F(HomeViewHandlerTest, LockAccessSwitchFreesAndRestoresTheOwner) {
  Handler();
  clients_.SetOwnerId("owner-1");
  // Switching lock access off clears the owner and keeps it as the saved one. A device connecting
  // restores it and turns the switch back on.
  Click(mainctl::kLockOn);
  EXPECT_EQ(clients_.OwnerId(), "");
  EXPECT_EQ(clients_.SavedOwnerId(), "owner-1");
  Handler().HandleMessage(mainmsg::kDeviceConnected, 0, 0, "");
  EXPECT_EQ(clients_.OwnerId(), "owner-1");
  EXPECT_TRUE(host_.Shown(mainctl::kLockOn));
  EXPECT_FALSE(host_.Shown(mainctl::kLockOff));
}

TEST_F(HomeViewHandlerTest, HostedNetworkStartsAndStopsWithTheBusySign) {
  Handler();
  std::string name, key;
  settings_.GetHotspotName(&name);
  settings_.GetHotspotPassphrase(&key);
  Click(mainctl::kHostedOff);
  // While starting, the busy sign shows and the off switch is hidden and disabled, so a second
  // click starts nothing.
  EXPECT_TRUE(host_.Shown(mainctl::kHostedBusy));
  EXPECT_FALSE(host_.Shown(mainctl::kHostedOff));
  EXPECT_FALSE(host_.Enabled(mainctl::kHostedOff));
  Click(mainctl::kHostedOff);  // a second click while busy starts nothing more
  // Busy ends once the start result has been handled on the main thread.
  ASSERT_TRUE(RunUntil([&] { return !Handler().IsHostedNetworkBusy(); }));
  EXPECT_TRUE(Handler().IsHostedNetworkOn());
  EXPECT_FALSE(host_.Shown(mainctl::kHostedBusy));
  EXPECT_TRUE(host_.Shown(mainctl::kHostedOn));
  EXPECT_FALSE(host_.Shown(mainctl::kHostedOff));
  EXPECT_TRUE(host_.Enabled(mainctl::kHostedOff));
  EXPECT_EQ(Handler().HostedNetworkName(), name);
  // The name and key come from the settings, and the info text shows the key.
  EXPECT_EQ(Handler().HostedNetworkKey(), key);
  EXPECT_EQ(host_.notices,
            std::vector<std::string>{FormatLangText(GetLangString(langkey::kSoftApOn), {name})});
  EXPECT_NE(host_.Text(mainctl::kHostedInfo).find(key), std::string::npos)
      << host_.Text(mainctl::kHostedInfo);
  // One code refresh at creation and one for the started network; stopping adds the third.
  EXPECT_EQ(host_.code_refreshes, 2);

  // 2036 stops it, as a click on the on switch.
  Handler().PostMessage(mainmsg::kStopHosted);
  // Stopping reports kSoftApOff, clears the info text and enables the on switch again.
  ASSERT_TRUE(RunUntil([&] { return host_.notices.size() == 2; }));
  EXPECT_FALSE(Handler().IsHostedNetworkOn());
  EXPECT_EQ(host_.notices[1], GetLangString(langkey::kSoftApOff));
  EXPECT_TRUE(host_.Shown(mainctl::kHostedOff));
  EXPECT_FALSE(host_.Shown(mainctl::kHostedOn));
  EXPECT_TRUE(host_.Enabled(mainctl::kHostedOn));
  EXPECT_EQ(host_.Text(mainctl::kHostedInfo), "");
  EXPECT_EQ(host_.code_refreshes, 3);
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(HomeViewHandlerTest, HostedNetworkFailuresShowTheErrorAndTheRealState) {
  Handler();
  // A start result of -1 is a failure. The error message shows, and the switches return to off
  // with no busy sign.
  start_result_ = -1;
  Click(mainctl::kHostedOff);
  ASSERT_TRUE(RunUntil([&] { return !host_.messages.empty(); }));
  EXPECT_EQ(host_.messages[0], GetLangString(langkey::kSoftApError));
  EXPECT_TRUE(host_.Shown(mainctl::kHostedOff));
  EXPECT_FALSE(host_.Shown(mainctl::kHostedOn));
  EXPECT_FALSE(host_.Shown(mainctl::kHostedBusy));

  start_result_ = 0;
  Click(mainctl::kHostedOff);
  ASSERT_TRUE(
      RunUntil([&] { return Handler().IsHostedNetworkOn() && !Handler().IsHostedNetworkBusy(); }));
  // A stop result of 3 also fails, so the network and its switches stay on, and the message count
  // reaches two.
  stop_result_ = 3;
  Click(mainctl::kHostedOn);
  ASSERT_TRUE(RunUntil([&] { return host_.messages.size() == 2; }));
  EXPECT_TRUE(Handler().IsHostedNetworkOn());
  EXPECT_TRUE(host_.Shown(mainctl::kHostedOn));
  EXPECT_FALSE(host_.Shown(mainctl::kHostedOff));
}

TEST_F(HomeViewHandlerTest, ResumeStartsAHostedNetworkThatWasOnAgain) {
  Handler();
  // Resuming with the network off starts nothing.
  Handler().OnResumed();
  dispatcher_.RunPending();
  EXPECT_TRUE(host_.notices.empty()) << "off: nothing to start";
  Click(mainctl::kHostedOff);
  ASSERT_TRUE(RunUntil([&] { return host_.notices.size() == 1; }));
  // With the network on, resuming starts it again, which gives a second on notice.
  Handler().OnResumed();
  ASSERT_TRUE(RunUntil([&] { return host_.notices.size() == 2; }));
  EXPECT_TRUE(Handler().IsHostedNetworkOn());
  EXPECT_TRUE(host_.Shown(mainctl::kHostedOn));
  // The display change goes only to the callback given at construction.
  Handler().OnDisplayChanged();
  EXPECT_EQ(display_changes_, 1);
}

TEST_F(HomeViewHandlerTest, LanguageChangeRebuildsTheTextsWithoutRefillingTheList) {
  Handler();
  const auto list = LanguageTable::Instance().List();
  ASSERT_GE(list.size(), 2u);
  const std::string before = LanguageTable::Instance().CurrentCode();
  // Picks index 0 unless that is the current language, then 1, so the selection always changes.
  const size_t other = list[0].first == before ? 1 : 0;
  Handler().OnLanguageSelected(static_cast<int>(other));
  EXPECT_EQ(LanguageTable::Instance().CurrentCode(), list[other].first);
  // The texts are rebuilt in the new language, the list is not refilled, and the code is refreshed
  // once more.
  EXPECT_EQ(host_.Text(1041), GetLangString(langkey::kPcName));
  EXPECT_EQ(host_.language_fills, 1);
  EXPECT_EQ(host_.code_refreshes, 2);
  // The language table is one for the process, so the first language is selected again for later
  // tests.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].first == before) Handler().OnLanguageSelected(static_cast<int>(i));
  EXPECT_EQ(LanguageTable::Instance().CurrentCode(), before);
}

// The client list notifies with its lock held; the main thread refreshing
// the page asks that list meanwhile. Posting keeps both moving.
TEST_F(HomeViewHandlerTest, ConnectingAndLeavingWhileThePageRefreshesDoesNotDeadlock) {
  // A handler of its own on the process-wide notification center, with no start, stop or display
  // callbacks.
  CHomeViewUIHandler handler(host_, {settings_, clients_, dispatcher_,
                                     NotificationCenter::Instance(), nullptr, nullptr, nullptr});
  handler.OnInitDialog();
  std::atomic<bool> done{false};
  // Two hundred rounds of connect and leave, from a thread other than the main one.
  std::thread device([&] {
    for (int i = 0; i < 200; ++i) {
      clients_.Add("phone", "10.0.0.5");
      clients_.Remove("10.0.0.5");
    }
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // The main thread keeps running posted tasks and refreshing the page. A deadlock would show as
  // done never becoming true within 60 s.
  while (!done && std::chrono::steady_clock::now() < deadline) {
    dispatcher_.RunPending();
    handler.RefreshPages();
  }
  // done is read before join and asserted after it, so the thread is always joined even when the
  // check fails.
  const bool finished = done.load();
  device.join();
  ASSERT_TRUE(finished);
  // The last posted tasks run before the final checks.
  dispatcher_.RunPending();
  EXPECT_EQ(host_.Text(mainctl::kConnectedDevice), GetLangString(langkey::kConnectedDeviceNone));
  // One notice for each connect and each leave: 2 × 200.
  EXPECT_EQ(host_.notices.size(), 400u);
}

TEST(HomeViewHandlerText, TrimAndNameRules) {
  // TrimText removes ASCII spaces and Unicode spaces such as the ideographic and no-break space at
  // both ends. Text that is not valid UTF-8 comes back unchanged, spaces included.
  EXPECT_EQ(CHomeViewUIHandler::TrimText("  a b  "), "a b");
  EXPECT_EQ(CHomeViewUIHandler::TrimText("\xE3\x80\x80x\xC2\xA0"), "x");
  EXPECT_EQ(CHomeViewUIHandler::TrimText("\xFF "), "\xFF ") << "invalid UTF-8 stays as it is";
  // A device name may not be empty or contain %.
  EXPECT_FALSE(CHomeViewUIHandler::IsValidDeviceName(""));
  EXPECT_FALSE(CHomeViewUIHandler::IsValidDeviceName("a%"));
  EXPECT_TRUE(CHomeViewUIHandler::IsValidDeviceName("Lab 3"));
}

}  // namespace
