// The receiver's main window as the user sees it: the real program on the
// desktop, driven with the pointer and the keyboard (xdotool), its pixels
// compared region by region with the skin engine's own drawing of the state
// the window should show, in English and in Chinese.
#include <arpa/inet.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "common/language_keys.h"
#include "common/language_table.h"
#include "common/settings_store.h"
#include "desktop_screen.h"
#include "hosted_network/fake_nmcli.h"
#include "lock_file.h"
#include "log_collector.h"
#include "platform/profile.h"
#include "receiver/ui/conn_code/connection_code.h"
#include "receiver/ui/resource_texts.h"
#include "receiver/ui/skin/bk_engine.h"
#include "receiver/ui/skin/bk_view_impl.h"
#include "receiver_lab.h"
#include "support/qr_reader.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kStartMs = 20000, kAnswerMs = 5000;
constexpr int kPageX = 198, kPageY = 65;  // the pages' origin in the window

struct Rect {
  int left, top, right, bottom;
};

void Xdotool(const std::string& args) {
  ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
}

// The skin engine drawing layout 110 off screen in the state the window
// should show: the window's pixels are compared with this picture.
class ExpectedWindow {
 public:
  ExpectedWindow(const std::string& config_home, int ui_language)
      : settings_(config_home),
        table_(ReceiverLab::BuildBin() + "/lang", settings_, ui_language),
        engine_(ReceiverLab::BuildBin() + "/skin"),
        view_(engine_) {
    table_.Load([](const std::string& text) { ADD_FAILURE() << text; });
    engine_.Init();
    view_.LoadLayer(110);
    ApplyResourceTexts(view_, 110, [this](std::string_view key) { return Text(key); });
    // The switches as a new window shows them.
    for (int id : {1061, 1060, 1068, 1064}) view_.SetItemVisible(id, false);
  }
  std::string Text(std::string_view key) { return table_.GetLangString(key); }
  CBkViewImpl& View() { return view_; }
  void SelectTab(int index) {
    view_.SelectTab(2000, index);
    for (int i = 0; i < 3; ++i) view_.SetItemVisible(2004 + i, i == index);
  }
  // The pixels of a region (window coordinates) as 0xRRGGBB.
  std::vector<uint32_t> Region(const Rect& r) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 650, 450);
    cairo_t* cr = cairo_create(surface);
    view_.Paint(cr, {0, 0, 650, 450});
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<uint32_t> pixels;
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        pixels.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF);
    cairo_surface_destroy(surface);
    return pixels;
  }

 private:
  SettingsStore settings_;
  LanguageTable table_;
  BkEngine engine_;
  CBkViewImpl view_;
};

// How many pixels of two regions differ by more than a trace (anti-aliasing
// of the same glyphs may differ by a step or two).
size_t Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t count = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                   static_cast<int>((b[i] >> shift) & 0xFF)) > 8) {
        ++count;
        break;
      }
  return count;
}

struct LanguageCase {
  std::string locale;
  int ui_language;
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.locale; }

class MainWindowTest : public ::testing::TestWithParam<LanguageCase> {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    ASSERT_TRUE(lab_.IsReady()) << "network namespaces need root";
    ASSERT_TRUE(screen_.IsOpen());
    ASSERT_TRUE(log_.Start(lab_.ReceiverNs()));
    std::filesystem::create_directories(lab_.ConfigHome() + "/Velaport");
  }
  void TearDown() override { receiver_.End(); }

  void WriteSetting(const std::string& key, const std::string& value) {
    platform::WriteProfileString("GENERAL", key, value, ConfigFile());
  }
  std::string Setting(const std::string& key) {
    return platform::GetProfileString("GENERAL", key, "<none>", ConfigFile());
  }
  std::string ConfigFile() const { return lab_.ConfigHome() + "/Velaport/config.ini"; }

  // Starts the receiver in the locale of the case (its service counted as
  // running) and waits for its window.
  void StartReceiver(const std::vector<std::string>& args = {}) {
    service_guard_ = std::make_unique<HeldLockFile>(lab_.LockPath("VPService"));
    ASSERT_TRUE(service_guard_->IsHeld());
    ASSERT_TRUE(lab_.StartReceiverOnDesktop(
        receiver_, lab_.File("receiver.out"), args,
        // GTK's own remembered settings (the folder chooser's) stay out of the run.
        {{"LANG", GetParam().locale},
         {"LC_ALL", ""},
         {"LC_MESSAGES", ""},
         {"GSETTINGS_BACKEND", "memory"}}));
    if (std::find(args.begin(), args.end(), "-toTray") == args.end()) WaitForWindow();
  }
  void WaitForWindow() {
    window_ = {};
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (const ScreenWindow& w : screen_.ShownWindows("Velaport"))
            if (w.width == 650 && w.height == 450) window_ = w;
          return window_.width == 650;
        },
        std::chrono::milliseconds(kStartMs)))
        << "no 650 x 450 window; " << WhatTheScreenShows();
  }
  // For a failure: the receiver's state, its windows on the screen and its output.
  std::string WhatTheScreenShows() {
    std::string text = receiver_.IsRunning() ? "the receiver runs" : "the receiver has ended";
    text += "; " + std::to_string(screen_.ManagedWindowCount("Velaport")) + " managed window(s)";
    for (const ScreenWindow& w : screen_.ShownWindows("Velaport"))
      text += "; a window " + std::to_string(w.width) + " x " + std::to_string(w.height);
    return text + "; its output:\n" + ReadBytes(lab_.File("receiver.out"));
  }
  ExpectedWindow& Expected() {
    if (!expected_)
      expected_ = std::make_unique<ExpectedWindow>(lab_.ConfigHome(), GetParam().ui_language);
    return *expected_;
  }
  std::vector<uint32_t> Shown(const Rect& r) {
    ScreenShot shot = screen_.Grab(window_);
    std::vector<uint32_t> pixels;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        pixels.push_back(shot.PixelAt(window_.x + x, window_.y + y));
    return pixels;
  }
  // Waits until the region shows what the engine draws for the expected state.
  ::testing::AssertionResult RegionShows(const Rect& r) {
    const std::vector<uint32_t> expected = Expected().Region(r);
    size_t differences = 0;
    if (WaitUntil(
            [&] {
              differences = Differences(Shown(r), expected);
              return differences == 0;
            },
            10s))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differences << " of " << expected.size() << " pixels differ in " << r.left << ","
           << r.top << "," << r.right << "," << r.bottom;
  }
  // What zbarimg reads in a region of the window, with white around it as a
  // scanner sees the page.
  std::string DecodeRegion(const Rect& r) {
    const std::vector<uint32_t> pixels = Shown(r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    const std::string ppm = lab_.File("code.ppm"), png = lab_.File("code.png");
    {
      std::ofstream out(ppm, std::ios::binary);
      out << "P6\n" << width << " " << height << "\n255\n";
      for (uint32_t p : pixels) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                             static_cast<char>(p)};
        out.write(rgb, 3);
      }
    }
    return ReadQrCode(ppm, png);
  }
  void ClickAt(int x, int y) {
    Xdotool("mousemove " + std::to_string(window_.x + x) + " " + std::to_string(window_.y + y));
    Xdotool("click 1");
  }
  // The input dialog: waits for it, types the text and confirms with Enter.
  void AnswerInputDialog(const std::string& text) {
    ScreenWindow dialog;
    ASSERT_TRUE(WaitUntil([&] {
      for (const ScreenWindow& w : screen_.ShownWindows("Velaport"))
        if (w.width == 350 && w.height == 170) dialog = w;
      return dialog.width == 350;
    })) << "no input dialog";
    Xdotool("windowactivate --sync " + std::to_string(dialog.id));
    // Into the edit field, so the keys reach it whatever the focus was.
    Xdotool("mousemove " + std::to_string(dialog.x + 150) + " " + std::to_string(dialog.y + 90) +
            " click 1");
    if (!text.empty()) Xdotool("type --delay 20 '" + text + "'");
    Xdotool("key Return");
    ASSERT_TRUE(WaitUntil([&] {
      for (const ScreenWindow& w : screen_.ShownWindows("Velaport"))
        if (w.width == 350 && w.height == 170) return false;
      return true;
    })) << "the input dialog stayed";
  }
  // The message box: its text reached the log; Enter closes it.
  void ExpectMessageBox(const std::string& text) {
    ASSERT_TRUE(log_.WaitForLine("message box: " + text, kAnswerMs));
    ScreenWindow box;
    ASSERT_TRUE(WaitUntil([&] {
      for (const ScreenWindow& w : screen_.ShownWindows(""))
        if (w.width > 0) box = w;
      return box.width > 0;
    })) << "no message box on the screen";
    Xdotool("windowactivate --sync " + std::to_string(box.id));
    Xdotool("key Return");
    ASSERT_TRUE(WaitUntil([&] { return screen_.ShownWindows("").empty(); }));
  }

  // Window regions of the status page: device name, password and connected
  // device rows (the labels and their values).
  static constexpr Rect kNameRows{kPageX + 15, kPageY + 15, kPageX + 165, kPageY + 110};
  static constexpr Rect kDeviceRows{kPageX + 15, kPageY + 115, kPageX + 250, kPageY + 158};
  static constexpr Rect kTabStrip{2, 65, 198, 200};

  ReceiverLab lab_{1};
  DesktopScreen screen_;
  LogCollector log_;
  std::unique_ptr<HeldLockFile> service_guard_;
  NamespaceProcess receiver_;
  ScreenWindow window_;
  std::unique_ptr<ExpectedWindow> expected_;
};

TEST_P(MainWindowTest, OpensAt650By450WithItsThreePages) {
  WriteSetting("DeviceName", "Room 12");
  WriteSetting("Password", "4711");
  StartReceiver();
  CBkViewImpl& view = Expected().View();
  view.SetItemText(2009, "Room 12");
  view.SetItemText(2010, "4711");
  view.SetItemText(1053, Expected().Text(langkey::kConnectedDeviceNone));
  EXPECT_TRUE(RegionShows(kTabStrip));
  EXPECT_TRUE(RegionShows(kNameRows));
  EXPECT_TRUE(RegionShows(kDeviceRows));

  // The connection code on the status page decodes to the receiver's
  // address (the only one in its namespace) and the identity's short code.
  std::string id;
  SettingsStore(lab_.ConfigHome()).GetDeviceId(&id);
  const std::string code_text =
      BuildConnectionText({inet_addr(ReceiverLab::ReceiverAddress(1).c_str())}, std::nullopt, id);
  std::string decoded;
  EXPECT_TRUE(WaitUntil([&] {
    return (decoded = DecodeRegion({483, 70, 628, 215})) == code_text;
  })) << "decoded: \""
      << decoded << "\", expected \"" << code_text << "\"";

  // Settings: the receive folder, the automatic start and the language label.
  std::string folder;
  SettingsStore(lab_.ConfigHome()).GetReceivePath(&folder);
  view.SetItemText(1032213, folder);
  ClickAt(100, 133);
  Expected().SelectTab(1);
  EXPECT_TRUE(RegionShows(kTabStrip));
  EXPECT_TRUE(RegionShows({kPageX + 15, kPageY + 20, kPageX + 280, kPageY + 150}));
  ClickAt(100, 180);
  Expected().SelectTab(2);
  EXPECT_TRUE(RegionShows({kPageX + 15, kPageY + 60, kPageX + 300, kPageY + 250}));
  ClickAt(100, 88);
  Expected().SelectTab(0);
  EXPECT_TRUE(RegionShows(kNameRows));
}

TEST_P(MainWindowTest, DeviceNameAndPasswordEditsAreCheckedAndStored) {
  WriteSetting("DeviceName", "Room 12");
  WriteSetting("Password", "4711");
  StartReceiver();
  CBkViewImpl& view = Expected().View();
  view.SetItemText(2010, "4711");
  view.SetItemText(1053, Expected().Text(langkey::kConnectedDeviceNone));

  ClickAt(kPageX + 178, kPageY + 26);  // the pencil of the device name
  AnswerInputDialog("  Lab 3  ");
  ASSERT_TRUE(WaitUntil([&] { return Setting("DeviceName") == "Lab 3"; }));
  view.SetItemText(2009, "Lab 3");
  EXPECT_TRUE(RegionShows(kNameRows));

  for (const std::string& refused : {std::string("50%"), std::string()}) {
    SCOPED_TRACE("typed: \"" + refused + "\"");
    ClickAt(kPageX + 178, kPageY + 26);
    AnswerInputDialog(refused);
    ExpectMessageBox(Expected().Text(langkey::kPcNameError));
    EXPECT_EQ(Setting("DeviceName"), "Lab 3");
  }
  EXPECT_TRUE(RegionShows(kNameRows));

  // The empty password is accepted: pairing needs none from now on.
  ClickAt(kPageX + 178, kPageY + 76);
  AnswerInputDialog("");
  ASSERT_TRUE(WaitUntil([&] { return Setting("Password").empty(); }));
  view.SetItemText(2010, "");
  EXPECT_TRUE(RegionShows(kNameRows));
}

TEST_P(MainWindowTest, PairedDeviceShowsItsLabelAndLeavingRestoresTheText) {
  StartReceiver();
  DeviceOptions options;
  options.name = "Pixel 7";
  auto device = lab_.StartDevice(1, options);
  ASSERT_TRUE(device);
  ASSERT_TRUE(WaitUntilDiscovered(*device, ReceiverLab::ReceiverAddress(1), kStartMs));
  ASSERT_EQ(device->PairAndWait("", kAnswerMs), "1");
  const std::string label = "Pixel 7(" + ReceiverLab::DeviceAddress(1) + ")";
  EXPECT_TRUE(log_.WaitForLine(
      "notice: " + FormatLangText(Expected().Text(langkey::kClientConnectedTip), {label}),
      kAnswerMs));
  CBkViewImpl& view = Expected().View();
  view.SetItemText(1053, label);
  EXPECT_TRUE(RegionShows(kDeviceRows));

  ASSERT_EQ(device->Disconnect(), 0);
  EXPECT_TRUE(log_.WaitForLine(
      "notice: " + FormatLangText(Expected().Text(langkey::kClientDisconnectedTip), {label}),
      kAnswerMs));
  view.SetItemText(1053, Expected().Text(langkey::kConnectedDeviceNone));
  EXPECT_TRUE(RegionShows(kDeviceRows));
}

// No tray host runs on the test's desktop: closing the window only
// minimises it, so it cannot be lost; a second start brings it back.
TEST_P(MainWindowTest, ClosingKeepsTheWindowReachableAndASecondStartBringsItBack) {
  StartReceiver();
  ClickAt(612, 34);  // the close button
  ASSERT_TRUE(WaitUntil([&] { return screen_.ShownWindows("Velaport").empty(); }))
      << "the window stayed on the screen";
  EXPECT_TRUE(receiver_.IsRunning());
  NamespaceProcess second;
  ASSERT_TRUE(
      lab_.StartReceiverOnDesktop(second, "", {}, {{"LANG", GetParam().locale}, {"LC_ALL", ""}}));
  int code = -1;
  ASSERT_TRUE(second.Wait(kStartMs, &code));
  EXPECT_EQ(code, 1) << "the second start ends";
  WaitForWindow();
  EXPECT_TRUE(RegionShows(kTabStrip));
  // The window's close command (the window manager's) hides it the same way.
  screen_.RequestClose(window_.id);
  ASSERT_TRUE(WaitUntil([&] { return screen_.ShownWindows("Velaport").empty(); }));
  EXPECT_TRUE(receiver_.IsRunning());
}

TEST_P(MainWindowTest, ToTrayStartsWithNoWindowShownAndEndsWithCodeZero) {
  StartReceiver({"x", "-toTray", "y"});
  ASSERT_TRUE(log_.WaitForLine("main window starts", kStartMs));
  // Discovery is answered while no window shows.
  auto device = lab_.StartDevice(1);
  ASSERT_TRUE(device);
  ASSERT_TRUE(WaitUntilDiscovered(*device, ReceiverLab::ReceiverAddress(1), kStartMs));
  EXPECT_TRUE(screen_.ShownWindows("Velaport").empty());
  ASSERT_TRUE(receiver_.Signal(SIGTERM));
  int code = -1;
  ASSERT_TRUE(receiver_.Wait(kStartMs, &code));
  EXPECT_EQ(code, 0);
}

// The language list on the settings page switches every text at once, with
// no restart, and keeps the choice.
TEST_P(MainWindowTest, LanguageListSwitchesTheTextsWithoutRestart) {
  StartReceiver();
  ClickAt(100, 133);  // settings
  Expected().SelectTab(1);
  ASSERT_TRUE(RegionShows(kTabStrip));
  // The list: lang_CH, lang_DE, lang_EN, lang_TW; the other language of the
  // case.
  const bool chinese = GetParam().ui_language == 2052;
  ClickAt(kPageX + 60, kPageY + 165);
  std::this_thread::sleep_for(500ms);  // the list opens
  Xdotool(chinese ? "key Down Down Return" : "key Up Up Return");
  const std::string wanted = chinese ? "lang_EN" : "lang_CH";
  ASSERT_TRUE(WaitUntil([&] { return Setting("Lang") == wanted; })) << Setting("Lang");
  expected_.reset();  // the expected drawing in the new language (its "Lang")
  std::string folder;
  SettingsStore(lab_.ConfigHome()).GetReceivePath(&folder);
  Expected().View().SetItemText(1032213, folder);
  Expected().SelectTab(1);
  EXPECT_TRUE(RegionShows(kTabStrip));
  EXPECT_TRUE(RegionShows({kPageX + 15, kPageY + 20, kPageX + 280, kPageY + 150}));
  EXPECT_TRUE(receiver_.IsRunning());
}

// The receive folder through GTK's folder chooser: the path typed into its
// location field is stored (with its separator) and shown on the page.
TEST_P(MainWindowTest, ReceiveFolderIsChosenInTheFolderChooser) {
  if (GetParam().ui_language != 1033) GTEST_SKIP() << "once is enough";
  const std::string chosen = lab_.File("incoming");
  std::filesystem::create_directories(chosen);
  StartReceiver();
  ClickAt(100, 133);  // settings
  ClickAt(kPageX + 293, kPageY + 33);  // the pencil of the folder
  const std::string title = Expected().Text(langkey::kChangeFolderTitle);
  ScreenWindow chooser;
  ASSERT_TRUE(WaitUntil([&] {
    auto shown = screen_.ShownWindows(title);
    if (!shown.empty()) chooser = shown[0];
    return !shown.empty();
  })) << "no folder chooser titled " << title;
  Xdotool("windowactivate --sync " + std::to_string(chooser.id));
  Xdotool("key ctrl+l");
  Xdotool("type --delay 20 '" + chosen + "/'");
  Xdotool("key Return");
  ASSERT_TRUE(WaitUntil([&] { return Setting("RecvPath") == chosen + "/"; }))
      << Setting("RecvPath");
  Expected().View().SetItemText(1032213, chosen + "/");
  Expected().SelectTab(1);
  EXPECT_TRUE(RegionShows({kPageX + 15, kPageY + 20, kPageX + 280, kPageY + 150}));
}

// A device connecting and leaving 200 times while the window follows it and
// refreshes its code: the receiver neither stalls nor ends, and the page
// says no device is connected at the end.
TEST_P(MainWindowTest, TwoHundredConnectionsWhileTheWindowRefreshes) {
  if (GetParam().ui_language != 1033) GTEST_SKIP() << "once is enough";
  StartReceiver();
  auto device = lab_.StartDevice(1);
  ASSERT_TRUE(device);
  ASSERT_TRUE(WaitUntilDiscovered(*device, ReceiverLab::ReceiverAddress(1), kStartMs));
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(device->PairAndWait("", kAnswerMs), "1") << "connection " << i;
    ASSERT_EQ(device->Disconnect(), 0);
  }
  ASSERT_TRUE(WaitUntilDiscovered(*device, ReceiverLab::ReceiverAddress(1), kAnswerMs));
  EXPECT_TRUE(receiver_.IsRunning());
  Expected().View().SetItemText(1053, Expected().Text(langkey::kConnectedDeviceNone));
  EXPECT_TRUE(RegionShows(kDeviceRows));
  ClickAt(100, 133);  // the window still answers
  Expected().SelectTab(1);
  EXPECT_TRUE(RegionShows(kTabStrip));
}

// The hosted network through the real helper program and a stand-in for
// NetworkManager's client: the busy sign gives way to the on switch, a notice
// names the network, the code gains its "s" and "p" lines, and off again.
TEST_P(MainWindowTest, HostedNetworkSwitchesOnAndOffWithTheHelper) {
  if (GetParam().ui_language != 1033) GTEST_SKIP() << "once is enough";
  FakeNmcli nmcli;
  service_guard_.reset();
  ASSERT_TRUE(lab_.StartReceiverOnDesktop(receiver_, lab_.File("receiver.out"), {},
                                          {{"LANG", GetParam().locale},
                                           {"LC_ALL", ""},
                                           {"PATH", nmcli.Folder() + ":" + std::getenv("PATH")}}));
  WaitForWindow();
  std::string id, name, key;
  SettingsStore settings(lab_.ConfigHome());
  settings.GetDeviceId(&id);
  const uint32_t address = inet_addr(ReceiverLab::ReceiverAddress(1).c_str());
  ClickAt(kPageX + 178, kPageY + 198);  // the hosted network's switch (off)
  ASSERT_TRUE(log_.WaitForLine("hosted network start request: 0", kStartMs));
  settings.GetHotspotName(&name);
  settings.GetHotspotPassphrase(&key);
  EXPECT_TRUE(log_.WaitForLine(
      "notice: " + FormatLangText(Expected().Text(langkey::kSoftApOn), {name}), kAnswerMs));
  std::string decoded;
  const std::string on_text =
      BuildConnectionText({address}, HostedNetworkCredentials{name, key}, id);
  EXPECT_TRUE(WaitUntil([&] {
    return (decoded = DecodeRegion({483, 70, 628, 215})) == on_text;
  })) << decoded;
  EXPECT_FALSE(nmcli.Calls().empty());

  ClickAt(kPageX + 178, kPageY + 198);  // the switch (on)
  ASSERT_TRUE(log_.WaitForLine("hosted network stop request: 0", kStartMs));
  EXPECT_TRUE(log_.WaitForLine("notice: " + Expected().Text(langkey::kSoftApOff), kAnswerMs));
  const std::string off_text = BuildConnectionText({address}, std::nullopt, id);
  EXPECT_TRUE(WaitUntil([&] {
    return (decoded = DecodeRegion({483, 70, 628, 215})) == off_text;
  })) << decoded;
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowTest,
                         ::testing::Values(LanguageCase{"en_US.UTF-8", 1033},
                                           LanguageCase{"zh_CN.UTF-8", 2052}),
                         [](const auto& info) {
                           return std::string(info.param.ui_language == 2052 ? "Chinese"
                                                                             : "English");
                         });

}  // namespace
