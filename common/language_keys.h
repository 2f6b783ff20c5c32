// Every text key that the receiver and the updater look up in the language
// files, with the number of "%s" placeholders its value must hold. The shipped
// files are checked against this list, and the code's keys against it, by the
// tests: a key used anywhere must be named here.
#pragma once

#include <string_view>

struct LanguageKey {
  std::string_view key;
  int placeholders;  // "%s" the value is formatted with; 0 when shown as it is
};

namespace langkey {

// The language's own name, shown in the language list.
inline constexpr std::string_view kLanguageName = "language";

// The receiver.
inline constexpr std::string_view kErrorTitle = "vela_error_title";
inline constexpr std::string_view kPcName = "vela_pc_name";
inline constexpr std::string_view kConnectPassword = "vela_connect_pwd";
inline constexpr std::string_view kConnectedDeviceTip = "vela_stat_connected_device_tip";
inline constexpr std::string_view kConnectedDeviceNone = "vela_stat_connected_device";
inline constexpr std::string_view kConnectionCodeTip = "vela_stat_conn_barcode_tip";
// The key ends with one space, as the files have it.
inline constexpr std::string_view kLockAccess = "vela_lock_access ";
inline constexpr std::string_view kSoftApTip = "vela_softap_tip";
inline constexpr std::string_view kSoftApInfo = "vela_softap_info";  // name, key
inline constexpr std::string_view kSoftApOn = "vela_softap_on";      // name
inline constexpr std::string_view kSoftApOff = "vela_softap_off";
inline constexpr std::string_view kSoftApError = "vela_softap_error";
inline constexpr std::string_view kDownloadAppHelp = "vela_click_download_apk_help";
inline constexpr std::string_view kTabStatus = "vela_tab_text_status";
inline constexpr std::string_view kTabSettings = "vela_tab_text_set";
inline constexpr std::string_view kTabAbout = "vela_tab_text_about";
inline constexpr std::string_view kFilePath = "vela_file_path";
inline constexpr std::string_view kOpenFolder = "vela_open_folder_btn";
inline constexpr std::string_view kChangeFolderTitle = "vela_change_folder_dialog_title";
inline constexpr std::string_view kAutoStart = "vela_auto_start";
inline constexpr std::string_view kAutoStartTip = "vela_auto_start_tip";
inline constexpr std::string_view kLanguageTip = "vela_lang_tip";
inline constexpr std::string_view kHomeQrCodeTip = "vela_home_qrcode_tip";
inline constexpr std::string_view kCopyright = "vela_copyright";
inline constexpr std::string_view kClientConnectedTip = "vela_client_connected_tip";        // label
inline constexpr std::string_view kClientDisconnectedTip = "vela_client_disconnected_tip";  // label
inline constexpr std::string_view kOpenMainWindow = "vela_open_main_window";
inline constexpr std::string_view kExitProgram = "vela_exit_program";
inline constexpr std::string_view kConfirmButton = "vela_confirm_button";
inline constexpr std::string_view kCancelButton = "vela_cancel_button";
inline constexpr std::string_view kPcNameError = "pc_name_error";
inline constexpr std::string_view kAnnotationStop = "vela_annotation_stop";
inline constexpr std::string_view kNoVideoDriver = "no_install_video_driver";

// The updater.
inline constexpr std::string_view kUpdateTitle = "vela_update_title";
inline constexpr std::string_view kUpdateConfirm = "vela_update_confirm";
inline constexpr std::string_view kUpdateSuccess = "vela_update_success";
inline constexpr std::string_view kUpdateFailed = "vela_update_failed";

inline constexpr LanguageKey kAll[] = {
    {kLanguageName, 0},      {kErrorTitle, 0},         {kPcName, 0},
    {kConnectPassword, 0},   {kConnectedDeviceTip, 0}, {kConnectedDeviceNone, 0},
    {kConnectionCodeTip, 0}, {kLockAccess, 0},         {kSoftApTip, 0},
    {kSoftApInfo, 2},        {kSoftApOn, 1},           {kSoftApOff, 0},
    {kSoftApError, 0},       {kDownloadAppHelp, 0},    {kTabStatus, 0},
    {kTabSettings, 0},       {kTabAbout, 0},           {kFilePath, 0},
    {kOpenFolder, 0},        {kChangeFolderTitle, 0},  {kAutoStart, 0},
    {kAutoStartTip, 0},      {kLanguageTip, 0},        {kHomeQrCodeTip, 0},
    {kCopyright, 0},         {kClientConnectedTip, 1}, {kClientDisconnectedTip, 1},
    {kOpenMainWindow, 0},    {kExitProgram, 0},        {kConfirmButton, 0},
    {kCancelButton, 0},      {kPcNameError, 0},        {kAnnotationStop, 0},
    {kNoVideoDriver, 0},     {kUpdateTitle, 0},        {kUpdateConfirm, 0},
    {kUpdateSuccess, 0},     {kUpdateFailed, 0},
};

}  // namespace langkey
