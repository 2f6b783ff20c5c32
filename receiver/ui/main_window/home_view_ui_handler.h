// The logic of the main window: the three pages' contents and every action
// of their controls, the device notices, the hosted-network switch with its
// busy sign and worker thread, the lock-access switch, and the window's
// private messages 2024-2036.
//
// The private messages are tasks on the main-thread dispatcher: a device
// link thread posts them (never sends: the client list posts its
// notifications with its lock held, and a handler that waited for the main
// thread while the main thread asks that list anything would never return).
//
// Main thread, apart from OnNotification (any thread) and the hosted-network
// worker, which only posts.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "receiver/core/notification_center.h"

struct BkNotify;
class ClientList;
class HomeViewHost;
class MainThreadDispatcher;
class SettingsStore;

// The window's private messages (the window's own message numbers, 2024 on).
namespace mainmsg {
inline constexpr int kTrayCallback = 2024;     // wParam 1, lParam: the mouse message
inline constexpr int kConnectedDevice = 2025;  // text: the label, or empty
inline constexpr int kAnnotation = 2026;       // wParam 1 start, 0 stop
inline constexpr int kToolbarQuit = 2027;
inline constexpr int kHostedStarted = 2028;
inline constexpr int kHostedStopped = 2029;
// 2033 (StopMirroring) is posted by the mirror display itself
// (PostStopMirroringMessage), as a task of its own.
inline constexpr int kDeviceConnected = 2035;
inline constexpr int kStopHosted = 2036;
// lParam of the tray callback: a double click shows the window, a release of
// the right button opens the menu.
inline constexpr int kTrayDoubleClick = 515;
inline constexpr int kTrayRightButtonUp = 517;
}  // namespace mainmsg

// Control ids of resources 110-113 that the logic acts on.
namespace mainctl {
inline constexpr int kClose = 1036006, kMinimize = 1036007, kCloseCommand = 2;
inline constexpr int kTabs = 2000, kStatusPage = 2004, kSettingsPage = 2005, kAboutPage = 2006;
inline constexpr int kDeviceName = 2009, kPassword = 2010, kConnectedDevice = 1053;
inline constexpr int kEditName = 1063, kEditPassword = 1066;
inline constexpr int kLockOff = 1061, kLockOn = 1062;
inline constexpr int kHostedOff = 1059, kHostedOn = 1060, kHostedBusy = 1068, kHostedInfo = 1055;
inline constexpr int kDownloadHelp = 1067, kWebSite = 1051;
inline constexpr int kConnectionCode = 1057, kLanguages = 2007;
inline constexpr int kReceiveFolder = 1032213, kChooseFolder = 1032214, kOpenFolder = 1032215;
inline constexpr int kAutoStartOff = 1064, kAutoStartOn = 1065;
}  // namespace mainctl

class CHomeViewUIHandler : public SWINotificationObserver {
 public:
  // Returns 0 when the hosted network started (stopped); blocks up to 30 s.
  using HostedNetworkCall = std::function<int()>;
  struct Services {
    SettingsStore& settings;
    ClientList& clients;
    MainThreadDispatcher& dispatcher;
    NotificationCenter& notifications;
    HostedNetworkCall start_hosted;
    HostedNetworkCall stop_hosted;
    // The capture manager re-reads the primary screen's size.
    std::function<void()> display_changed;
  };
  // The maker's web site (link 1051).
  static constexpr const char* kWebSiteAddress = "https://velaport.example.com/";

  // Subscribes to the two client and the two annotation notifications.
  CHomeViewUIHandler(HomeViewHost& host, Services services);
  // Unsubscribes and waits for a hosted-network worker still running.
  ~CHomeViewUIHandler() override;
  CHomeViewUIHandler(const CHomeViewUIHandler&) = delete;
  CHomeViewUIHandler& operator=(const CHomeViewUIHandler&) = delete;

  // The window was built: pages filled, switches in their start state
  // (lock access on, hosted network off, automatic start from "AutoStart").
  void OnInitDialog();
  // Texts, values, connected device, hosted-network line, language list and
  // connection code (at creation and after each language change).
  void RefreshPages();

  // Skin notifications of the main window (clicks, tab changes).
  int OnBkNotify(const BkNotify& notify);
  // The language combo box chose entry index.
  void OnLanguageSelected(int index);
  // Any thread: the private message as a task on the main-thread dispatcher.
  void PostMessage(int message, int wparam = 0, int lparam = 0, std::string text = {});
  // Main thread: the private message itself.
  void HandleMessage(int message, int wparam, int lparam, const std::string& text);
  // The tray's "open" item (and a second start): show, reload the name.
  void ShowFromTray();
  // The system resumed from sleep: a hosted network that was on is started
  // again.
  void OnResumed();
  // The screen changed size: the capture manager re-reads it.
  void OnDisplayChanged();

  // SWINotificationObserver: any thread; only posts.
  void OnNotification(const std::string& name, const void* payload) override;

  // For the connection code: the hosted network's state, name and key as
  // loaded when it last started.
  bool IsHostedNetworkOn() const;
  std::string HostedNetworkName() const;
  std::string HostedNetworkKey() const;
  bool IsHostedNetworkBusy() const { return hosted_busy_; }

  // Trims white space at both ends (Unicode white space included).
  static std::string TrimText(const std::string& text);
  // A device name is refused when empty or holding "%".
  static bool IsValidDeviceName(const std::string& name);

 private:
  void SelectPage(int index);
  void EditDeviceName();
  void EditPassword();
  void SetLockAccess(bool on);
  void SetAutoStart(bool on);
  void ChooseReceiveFolder();
  void OpenReceiveFolder();
  void StartHostedNetwork();
  void StopHostedNetwork();
  // Runs call on a worker thread and posts message with its result.
  void RunHostedRequest(const HostedNetworkCall& call, bool starting, int message);
  void OnHostedStarted();
  void OnHostedStopped();
  void ShowConnectedDevice(const std::string& label);
  void ShowSwitch(int on_id, int off_id, bool on);
  void SetHostedInfo();

  HomeViewHost& host_;
  Services services_;

  mutable std::mutex hosted_lock_;  // state, name and key: the worker writes the state
  bool hosted_on_ = false;
  std::string hosted_name_, hosted_key_;
  bool hosted_busy_ = false;
  std::thread hosted_worker_;
};
