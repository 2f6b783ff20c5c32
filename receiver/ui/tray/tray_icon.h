// The receiver's icon in the desktop's notification area, through the
// StatusNotifier protocol (libayatana-appindicator): the icon (skin picture
// 120), the window's caption as its title, and a menu of two items, "open the
// main window" (40013, also the icon's secondary activation) and "exit"
// (40011), whose texts come from the language table.
//
// Where no StatusNotifier host runs, the icon is simply not seen: HasHost()
// is false and the owner keeps its window reachable another way. A host that
// appears later (the desktop's panel restarted) gets the icon at once, and
// the owner hears of it through on_host_changed.
//
// GTK's thread only.
#pragma once

#include <functional>
#include <string>

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

class CTrayIcon {
 public:
  static constexpr int kOpenMainWindowItem = 40013;
  static constexpr int kExitItem = 40011;

  struct Callbacks {
    std::function<void()> on_open;
    std::function<void()> on_exit;
    std::function<void(bool has_host)> on_host_changed;  // may be empty
  };
  // The language table's lookup (GetLangString in the program).
  using TextSource = std::function<std::string(const std::string& key)>;

  // icon_folder holds "<icon_name>.png" (the skin folder in the program).
  CTrayIcon(Callbacks callbacks, TextSource texts, std::string icon_folder,
            std::string icon_name = "120");
  ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // Shows the icon with the title (at most 127 characters kept) and the menu.
  void Start(const std::string& title);
  // Removes the icon (exit) and the menu; Start may follow again.
  void Stop();
  // The menu's texts again, after a language change.
  void RefreshTexts();

  // Whether a StatusNotifier host shows the icon now.
  bool HasHost() const { return has_host_; }
  // The D-Bus id the icon registers under (tests find it by this).
  static constexpr const char* kIndicatorId = "Velaport";

 private:
  static void OnConnectionChanged(AppIndicator* indicator, int connected, void* self);
  static void OnItemActivated(GtkWidget* item, void* self);

  Callbacks callbacks_;
  TextSource texts_;
  const std::string icon_folder_, icon_name_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  GtkWidget* open_item_ = nullptr;
  GtkWidget* exit_item_ = nullptr;
  bool has_host_ = false;
};
