/*
 * Maps each placeholder item of the skinned window documents to the language key that supplies its
 * text, and writes the looked-up texts into a view. ResourceTexts holds one fixed table for all
 * three documents; ApplyResourceTexts picks the rows of one document and chooses the setter each
 * row needs.
 */
#include "receiver/ui/resource_texts.h"

#include <vector>

#include "common/language_keys.h"
#include "receiver/ui/skin/bk_view_impl.h"

namespace {

// Layer document ids, matched against the window argument of ApplyResourceTexts.
constexpr int kMainWindow = 110, kToolbar = 116, kInputDialog = 118;
// Item id of the tab control; rows with a tab index name this id and set one tab's title.
constexpr int kTabControl = 2000;

}  // namespace

const std::vector<ResourceText>& ResourceTexts() {
  using namespace langkey;
  // Built once on first call; function-local static initialisation is thread-safe in C++11.
  static const std::vector<ResourceText> texts = {
      {kMainWindow, kTabControl, 0, kTabStatus, false},
      {kMainWindow, kTabControl, 1, kTabSettings, false},
      {kMainWindow, kTabControl, 2, kTabAbout, false},
      // Status page.
      {kMainWindow, 1041, -1, kPcName, false},
      {kMainWindow, 1042, -1, kConnectPassword, false},
      {kMainWindow, 1052, -1, kConnectedDeviceTip, false},
      {kMainWindow, 1053, -1, kConnectedDeviceNone, false},
      {kMainWindow, 1056, -1, kConnectionCodeTip, false},
      {kMainWindow, 1058, -1, kLockAccess, false},
      {kMainWindow, 1054, -1, kSoftApTip, false},
      {kMainWindow, 1067, -1, kDownloadAppHelp, true},
      // Settings page.
      {kMainWindow, 1043, -1, kFilePath, false},
      {kMainWindow, 1032216, -1, kAutoStart, false},
      {kMainWindow, 1048, -1, kAutoStartTip, false},
      {kMainWindow, 1049, -1, kLanguageTip, false},
      // About page.
      {kMainWindow, 1045, -1, kHomeQrCodeTip, false},
      {kMainWindow, 1044, -1, kCopyright, true},
      {kToolbar, 1036001, -1, kAnnotationStop, false},
      {kInputDialog, 1044004, -1, kConfirmButton, false},
      {kInputDialog, 1044005, -1, kCancelButton, false},
  };
  return texts;
}

void ApplyResourceTexts(CBkViewImpl& view, int window,
                        const std::function<std::string(std::string_view key)>& lookup) {
  // Example: window 110 matches 17 rows (3 tab titles and 14 items), so lookup runs 17 times; 116
  // matches one row and 118 two.
  for (const ResourceText& text : ResourceTexts()) {
    if (text.window != window) continue;
    // Whatever lookup returns, empty included, replaces the item's text.
    std::string value = lookup(text.key);
    // A tab index wins over the rich flag; only rows without one are split into rich and plain
    // text.
    if (text.tab_index >= 0)
      view.SetTabTitle(text.item, text.tab_index, value);
    else if (text.rich)
      view.SetRichText(text.item, value);
    else
      view.SetItemText(text.item, value);
  }
}
