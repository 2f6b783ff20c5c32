/*
 * Turns the main window's controls, device notifications and hosted-network requests into updates
 * of the skinned view and the settings store. Clicks reach OnBkNotify, which hands each control id
 * to a private action. Notifications from other threads become tasks on the main-thread
 * dispatcher, which HandleMessage carries out. A hosted-network start or stop runs on a worker
 * thread and posts kHostedStarted or kHostedStopped, whose handlers clear the busy state. The
 * worker writes hosted_on_ under hosted_lock_, and hosted_busy_ is read and written only on the
 * main thread.
 */
#include "receiver/ui/main_window/home_view_ui_handler.h"

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "common/debug_log.h"
#include "common/language_keys.h"
#include "common/language_table.h"
#include "common/settings_store.h"
#include "platform/process.h"
#include "receiver/core/main_thread_dispatcher.h"
#include "receiver/link/client_list.h"
#include "receiver/ui/main_window/home_view_host.h"
#include "receiver/ui/resource_texts.h"
#include "receiver/ui/skin/bk_view_impl.h"

namespace {

constexpr int kMainWindow = 110;
// The constructor subscribes to each of these four names, and the destructor removes them all at
// once.
constexpr const char* kSubscribed[] = {kClientConnectedNotification,
                                       kClientDisconnectedNotification,
                                       kAnnotationStartNotification, kAnnotationStopNotification};

std::string Lang(std::string_view key) { return GetLangString(key); }

// Rich text takes markup; values from the settings file are shown as they are.
std::string EscapeMarkup(const std::string& text) {
  // With length -1 the text is read up to its terminating NUL, and the newly allocated result is
  // freed once it has been copied; "a<b" becomes "a&lt;b".
  gchar* escaped = g_markup_escape_text(text.c_str(), -1);
  std::string result = escaped;
  g_free(escaped);
  return result;
}

}  // namespace

CHomeViewUIHandler::CHomeViewUIHandler(HomeViewHost& host, Services services)
    : host_(host), services_(std::move(services)) {
  for (const char* name : kSubscribed) services_.notifications.Subscribe(name, this);
}

CHomeViewUIHandler::~CHomeViewUIHandler() {
  // Unsubscribing first stops new posts from notifications; the join is needed because the
  // worker's lambda holds this.
  services_.notifications.UnsubscribeAll(this);
  if (hosted_worker_.joinable()) hosted_worker_.join();
}

void CHomeViewUIHandler::OnInitDialog() {
  RefreshPages();
  // Lock access starts on and the hosted network off; AutoStart counts as on when the key is
  // missing, because 1 is the default.
  ShowSwitch(mainctl::kLockOn, mainctl::kLockOff, true);
  CBkViewImpl& view = host_.View();
  view.SetItemVisible(mainctl::kHostedOn, false);
  view.SetItemVisible(mainctl::kHostedOff, true);
  view.SetItemVisible(mainctl::kHostedBusy, false);
  ShowSwitch(mainctl::kAutoStartOn, mainctl::kAutoStartOff,
             services_.settings.ReadInt("AutoStart", 1) == 1);
  SelectPage(0);
}

void CHomeViewUIHandler::RefreshPages() {
  CBkViewImpl& view = host_.View();
  // Texts come in the current language, so the same call brings the pages up to date after a
  // language change.
  ApplyResourceTexts(view, kMainWindow, Lang);
  std::string value;
  services_.settings.GetDeviceName(&value);
  view.SetItemText(mainctl::kDeviceName, value);
  services_.settings.GetPassword(&value);
  view.SetItemText(mainctl::kPassword, value);
  services_.settings.GetReceivePath(&value);
  view.SetItemText(mainctl::kReceiveFolder, value);

  std::vector<ClientRecord> clients = services_.clients.Snapshot();
  // Only the first client in the snapshot is shown, as name and address through the pattern
  // "%s(%s)"; with no clients the label is empty, which shows the "none" text.
  ShowConnectedDevice(
      clients.empty() ? std::string()
                      : FormatLangText("%s(%s)", {clients.front().name, clients.front().address}));
  if (IsHostedNetworkOn()) SetHostedInfo();

  // The combo box is filled only once, so a later refresh does not add the names a second time;
  // selected stays -1 when the current code is not listed.
  if (!host_.HasLanguages()) {
    LanguageTable& table = LanguageTable::Instance();
    const std::string current = table.CurrentCode();
    std::vector<std::string> names;
    int selected = -1;
    for (const auto& [code, path] : table.List()) {
      // The index is taken before push_back, so it equals the entry's position in names.
      if (code == current) selected = static_cast<int>(names.size());
      names.push_back(LanguageTable::LanguageName(path));
    }
    host_.FillLanguages(names, selected);
  }
  host_.RefreshConnectionCode();
}

int CHomeViewUIHandler::OnBkNotify(const BkNotify& notify) {
  // Only the kTabs control switches pages; a tab change from any other item is ignored.
  if (notify.code == bknotify::kTabChanging) {
    if (notify.item_id == mainctl::kTabs) SelectPage(notify.new_index);
    return 0;
  }
  if (notify.code != bknotify::kClick) return 0;
  switch (notify.item_id) {
    case mainctl::kCloseCommand:
    case mainctl::kClose:
      host_.HideWindow();
      break;
    case mainctl::kMinimize:
      host_.MinimizeWindow();
      break;
    case mainctl::kEditName:
      EditDeviceName();
      break;
    case mainctl::kEditPassword:
      EditPassword();
      break;
    // Each switch is two items, and the visible one shows the current state, so clicking the Off
    // item turns the setting on.
    case mainctl::kLockOff:
      SetLockAccess(true);
      break;
    case mainctl::kLockOn:
      SetLockAccess(false);
      break;
    case mainctl::kHostedOff:
      StartHostedNetwork();
      break;
    case mainctl::kHostedOn:
      StopHostedNetwork();
      break;
    case mainctl::kAutoStartOff:
      SetAutoStart(true);
      break;
    case mainctl::kAutoStartOn:
      SetAutoStart(false);
      break;
    case mainctl::kChooseFolder:
      ChooseReceiveFolder();
      break;
    case mainctl::kOpenFolder:
      OpenReceiveFolder();
      break;
    case mainctl::kDownloadHelp:
      host_.View().SelectTab(mainctl::kTabs, 2);
      SelectPage(2);
      break;
    case mainctl::kWebSite:
      platform::ShellExecute("open", kWebSiteAddress);
      break;
    default:
      break;
  }
  return 0;
}

void CHomeViewUIHandler::SelectPage(int index) {
  // The order follows the tab indexes 0 to 2: exactly one page shows for an index in that range,
  // and none otherwise.
  const int pages[] = {mainctl::kStatusPage, mainctl::kSettingsPage, mainctl::kAboutPage};
  for (int i = 0; i < 3; ++i) host_.View().SetItemVisible(pages[i], i == index);
}

void CHomeViewUIHandler::OnLanguageSelected(int index) {
  // -1, which the combo box reports when no entry is active, is ignored.
  if (index < 0) return;
  LanguageTable::Instance().SelectByIndex(static_cast<size_t>(index));
  RefreshPages();
}

std::string CHomeViewUIHandler::TrimText(const std::string& text) {
  const char* begin = text.c_str();
  const char* end = begin + text.size();
  // Invalid UTF-8 is returned unchanged, because the character-walking calls below need valid
  // input.
  if (!g_utf8_validate(begin, static_cast<gssize>(text.size()), nullptr)) return text;
  while (begin < end && g_unichar_isspace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last || !g_unichar_isspace(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

bool CHomeViewUIHandler::IsValidDeviceName(const std::string& name) {
  // " My%PC " trims to "My%PC", which is refused; whitespace alone trims to empty, which is
  // refused too.
  return !name.empty() && name.find('%') == std::string::npos;
}

void CHomeViewUIHandler::EditDeviceName() {
  std::string text;
  // Cancelling keeps the old name. A failed save is only logged, and the view still shows the new
  // name.
  if (!host_.AskText(&text)) return;
  const std::string name = TrimText(text);
  if (!IsValidDeviceName(name)) {
    host_.ShowMessage(Lang(langkey::kPcNameError));
    return;
  }
  if (!services_.settings.WriteString("DeviceName", name))
    VPLog("device name could not be saved to the settings file");
  host_.View().SetItemText(mainctl::kDeviceName, name);
}

// Any trimmed text, the empty one included: an empty password means none.
void CHomeViewUIHandler::EditPassword() {
  std::string text;
  if (!host_.AskText(&text)) return;
  const std::string password = TrimText(text);
  if (!services_.settings.WriteString("Password", password))
    VPLog("password could not be saved to the settings file");
  host_.View().SetItemText(mainctl::kPassword, password);
}

void CHomeViewUIHandler::ShowSwitch(int on_id, int off_id, bool on) {
  host_.View().SetItemVisible(on_id, on);
  host_.View().SetItemVisible(off_id, !on);
}

// Off frees the owner so that another device may take over; on (and every
// device connection) restores the saved owner when none has paired since.
void CHomeViewUIHandler::SetLockAccess(bool on) {
  ShowSwitch(mainctl::kLockOn, mainctl::kLockOff, on);
  services_.clients.SetOwnerExclusive(on);
}

void CHomeViewUIHandler::SetAutoStart(bool on) {
  ShowSwitch(mainctl::kAutoStartOn, mainctl::kAutoStartOff, on);
  host_.SetAutoStart(on);
  // "1" or "0" is the form OnInitDialog reads back with ReadInt.
  services_.settings.WriteString("AutoStart", on ? "1" : "0");
}

void CHomeViewUIHandler::ChooseReceiveFolder() {
  std::string current, folder;
  services_.settings.GetReceivePath(&current);
  if (!host_.ChooseFolder(Lang(langkey::kChangeFolderTitle), current, &folder)) return;
  // The store hands every reader the folder with its trailing separator.
  if (folder.empty() || folder.back() != '/') folder += '/';
  if (!services_.settings.WriteString("RecvPath", folder))
    VPLog("receive folder could not be saved to the settings file");
  host_.View().SetItemText(mainctl::kReceiveFolder, folder);
}

void CHomeViewUIHandler::OpenReceiveFolder() {
  std::string folder;
  services_.settings.GetReceivePath(&folder);
  std::error_code error;
  // The non-throwing overload reports failure in error; the folder is opened even when it could
  // not be created.
  std::filesystem::create_directories(folder, error);
  if (error)
    VPLog("receive folder %s could not be created: %s", folder.c_str(), error.message().c_str());
  host_.OpenFolder(folder);
}

void CHomeViewUIHandler::ShowConnectedDevice(const std::string& label) {
  host_.View().SetItemText(mainctl::kConnectedDevice,
                           label.empty() ? Lang(langkey::kConnectedDeviceNone) : label);
}

void CHomeViewUIHandler::SetHostedInfo() {
  // The name and key are those stored at the last successful start; escaping makes a passphrase
  // holding "<" or "&" show literally.
  host_.View().SetRichText(mainctl::kHostedInfo,
                           EscapeMarkup(FormatLangText(Lang(langkey::kSoftApInfo),
                                                       {HostedNetworkName(), HostedNetworkKey()})));
}

bool CHomeViewUIHandler::IsHostedNetworkOn() const {
  // The lock is needed because the worker thread writes hosted_on_.
  std::lock_guard lock(hosted_lock_);
  return hosted_on_;
}

std::string CHomeViewUIHandler::HostedNetworkName() const {
  std::lock_guard lock(hosted_lock_);
  return hosted_name_;
}

std::string CHomeViewUIHandler::HostedNetworkKey() const {
  std::lock_guard lock(hosted_lock_);
  return hosted_key_;
}

void CHomeViewUIHandler::RunHostedRequest(const HostedNetworkCall& call, bool starting,
                                          int message) {
  // Start and stop are refused while hosted_busy_ is set, so any earlier worker has already posted
  // its message, and this join only waits for the thread to end.
  if (hosted_worker_.joinable()) hosted_worker_.join();  // it has posted its answer already
  hosted_busy_ = true;
  hosted_worker_ = std::thread([this, call, starting, message] {
    // An empty call counts as failure (-1). Only 0 changes hosted_on_, so a failed start leaves it
    // off and a failed stop leaves it on.
    const int result = call ? call() : -1;
    {
      std::lock_guard lock(hosted_lock_);
      if (result == 0) hosted_on_ = starting;
    }
    VPLog("hosted network %s request: %d", starting ? "start" : "stop", result);
    // The main thread compares hosted_on_ with the request to decide whether it succeeded.
    PostMessage(message);
  });
}

void CHomeViewUIHandler::StartHostedNetwork() {
  if (hosted_busy_) return;
  CBkViewImpl& view = host_.View();
  // The busy sign takes the place of the Off item, and the item is also disabled while the request
  // runs.
  view.SetItemVisible(mainctl::kHostedBusy, true);
  view.EnableItem(mainctl::kHostedOff, false);
  view.SetItemVisible(mainctl::kHostedOff, false);
  RunHostedRequest(services_.start_hosted, true, mainmsg::kHostedStarted);
}

void CHomeViewUIHandler::StopHostedNetwork() {
  if (hosted_busy_) return;
  CBkViewImpl& view = host_.View();
  view.SetItemVisible(mainctl::kHostedBusy, true);
  view.EnableItem(mainctl::kHostedOn, false);
  view.SetItemVisible(mainctl::kHostedOn, false);
  RunHostedRequest(services_.stop_hosted, false, mainmsg::kHostedStopped);
}

void CHomeViewUIHandler::OnHostedStarted() {
  hosted_busy_ = false;
  CBkViewImpl& view = host_.View();
  view.SetItemVisible(mainctl::kHostedBusy, false);
  view.EnableItem(mainctl::kHostedOff, true);
  // The start failed if hosted_on_ is still false: the switch goes back to off and an error is
  // shown.
  if (!IsHostedNetworkOn()) {
    ShowSwitch(mainctl::kHostedOn, mainctl::kHostedOff, false);
    host_.ShowMessage(Lang(langkey::kSoftApError));
    return;
  }
  std::string name, key;
  services_.settings.GetHotspotName(&name);
  services_.settings.GetHotspotPassphrase(&key);
  {
    // The name and key are stored under the lock before the connection code is refreshed, because
    // CMainDlg::HostedNetwork reads them through the getters.
    std::lock_guard lock(hosted_lock_);
    hosted_name_ = name;
    hosted_key_ = key;
  }
  SetHostedInfo();
  host_.ShowNotice(FormatLangText(Lang(langkey::kSoftApOn), {name}));
  ShowSwitch(mainctl::kHostedOn, mainctl::kHostedOff, true);
  host_.RefreshConnectionCode();
}

void CHomeViewUIHandler::OnHostedStopped() {
  hosted_busy_ = false;
  CBkViewImpl& view = host_.View();
  view.SetItemVisible(mainctl::kHostedBusy, false);
  view.EnableItem(mainctl::kHostedOn, true);
  if (IsHostedNetworkOn()) {
    ShowSwitch(mainctl::kHostedOn, mainctl::kHostedOff, true);
    host_.ShowMessage(Lang(langkey::kSoftApError));
    return;
  }
  host_.ShowNotice(Lang(langkey::kSoftApOff));
  // Once the network is stopped, its name and key line is cleared.
  view.SetRichText(mainctl::kHostedInfo, "");
  ShowSwitch(mainctl::kHostedOn, mainctl::kHostedOff, false);
  host_.RefreshConnectionCode();
}

void CHomeViewUIHandler::OnResumed() {
  // Only a network that is on and not busy is restarted. Because the busy sign is not shown here,
  // OnHostedStarted's clearing of it changes nothing on screen.
  if (!IsHostedNetworkOn() || hosted_busy_) return;
  VPLog("resumed from sleep: starting the hosted network again");
  RunHostedRequest(services_.start_hosted, true, mainmsg::kHostedStarted);
}

void CHomeViewUIHandler::OnDisplayChanged() {
  VPLog("display changed");
  if (services_.display_changed) services_.display_changed();
}

void CHomeViewUIHandler::ShowFromTray() {
  host_.ShowWindowToFront();
  std::string name;
  services_.settings.GetDeviceName(&name);
  // The device name is reloaded from the settings each time the window is shown from the tray.
  host_.View().SetItemText(mainctl::kDeviceName, name);
}

void CHomeViewUIHandler::PostMessage(int message, int wparam, int lparam, std::string text) {
  // The task captures this, so the handler must outlive any queued task; RunMainWindow keeps the
  // window alive and drops pending tasks at the end.
  services_.dispatcher.Post([this, message, wparam, lparam, text = std::move(text)] {
    HandleMessage(message, wparam, lparam, text);
  });
}

void CHomeViewUIHandler::HandleMessage(int message, int wparam, int lparam,
                                       const std::string& text) {
  switch (message) {
    case mainmsg::kTrayCallback:
      // Only a double click (515) shows the window; other mouse messages do nothing here.
      if (lparam == mainmsg::kTrayDoubleClick) ShowFromTray();
      break;
    case mainmsg::kConnectedDevice:
      // Without a label the text goes back only when no device is left.
      if (!text.empty())
        ShowConnectedDevice(text);
      else if (services_.clients.Count() == 0)
        ShowConnectedDevice("");
      break;
    case mainmsg::kAnnotation:
      host_.ShowToolbar(wparam);
      break;
    case mainmsg::kToolbarQuit:
      host_.StopToolbar();
      break;
    case mainmsg::kHostedStarted:
      OnHostedStarted();
      break;
    case mainmsg::kHostedStopped:
      OnHostedStopped();
      break;
    case mainmsg::kDeviceConnected:
      // Every device connection switches lock access back on, both the switch and the client list.
      SetLockAccess(true);
      break;
    case mainmsg::kStopHosted:
      // The network is stopped only when it is on; StopHostedNetwork itself does nothing while a
      // request is busy.
      if (IsHostedNetworkOn()) StopHostedNetwork();
      break;
    default:
      break;
  }
}

void CHomeViewUIHandler::OnNotification(const std::string& name, const void* payload) {
  // The payload must point at a std::string label, and null gives an empty label. On a connection,
  // three tasks are posted in order: the lock, the label and the notice.
  const std::string label = payload ? *static_cast<const std::string*>(payload) : std::string();
  if (name == kClientConnectedNotification) {
    PostMessage(mainmsg::kDeviceConnected);
    PostMessage(mainmsg::kConnectedDevice, 0, 0, label);
    const std::string notice = FormatLangText(Lang(langkey::kClientConnectedTip), {label});
    // The notice is formatted on the notifying thread and shown as a main-thread task.
    services_.dispatcher.Post([this, notice] { host_.ShowNotice(notice); });
  } else if (name == kClientDisconnectedNotification) {
    // With no label, the connected-device text goes back to "none" only when no client is left.
    PostMessage(mainmsg::kConnectedDevice);
    const std::string notice = FormatLangText(Lang(langkey::kClientDisconnectedTip), {label});
    services_.dispatcher.Post([this, notice] { host_.ShowNotice(notice); });
  } else if (name == kAnnotationStartNotification) {
    PostMessage(mainmsg::kAnnotation, 1);
  } else if (name == kAnnotationStopNotification) {
    PostMessage(mainmsg::kAnnotation, 0);
  }
}
