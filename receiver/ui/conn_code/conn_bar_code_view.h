// The connection code on the status page: a drawing area that shows
// BarCode.bmp stretched into its rectangle with a white margin of 10 pixels.
// Refresh rebuilds the text from the PC's addresses, the hosted network and
// the installation identity, writes the bitmap file and redraws.
//
// A symbol that cannot be made or a file that cannot be written is logged
// (once until it works again) and leaves the view white; the program goes on.
//
// GTK's thread only.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "receiver/ui/conn_code/connection_code.h"

class SettingsStore;

class CConnBarCodeView {
 public:
  // The control id of the status page's realwnd that hosts the view.
  static constexpr int kRealWndId = 1057;
  static constexpr int kMargin = 10;

  using AddressSource = std::function<std::vector<uint32_t>()>;

  // bitmap_path: the file rewritten on every refresh. addresses: the PC's
  // IPv4 addresses in network byte order (the system's table by default).
  CConnBarCodeView(SettingsStore& settings, std::string bitmap_path,
                   AddressSource addresses = SystemAddresses);
  ~CConnBarCodeView();
  CConnBarCodeView(const CConnBarCodeView&) = delete;
  CConnBarCodeView& operator=(const CConnBarCodeView&) = delete;

  // The widget to place on realwnd 1057; the view keeps a reference.
  GtkWidget* Widget() const { return area_; }

  // hosted: the network's name and key while it is on. 0 when the file was
  // written and loaded, -1 when the view shows white.
  int Refresh(const std::optional<HostedNetworkCredentials>& hosted);

  // The period of the refresh while the view is on screen.
  static constexpr guint kRefreshPeriodMs = 3000;
  using HostedSource = std::function<std::optional<HostedNetworkCredentials>()>;
  // From now on the view refreshes itself when it comes on screen and every
  // 3 s while it stays there and its window is not minimised; hosted gives
  // the hosted network's name and key while it is on. Off screen (window
  // hidden or minimised, another page shown) nothing is rebuilt.
  void SetAutoRefresh(HostedSource hosted);
  // How many refreshes ran (tests and benchmarks).
  int RefreshCount() const { return refresh_count_; }

  const std::string& Text() const { return text_; }
  const std::string& BitmapPath() const { return path_; }

  static std::vector<uint32_t> SystemAddresses();
  // "BarCode.bmp" in the settings store's folder; empty when it has none.
  static std::string DefaultBitmapPath(const SettingsStore& settings);

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void OnMap(GtkWidget* widget, gpointer self);
  static void OnUnmap(GtkWidget* widget, gpointer self);
  static gboolean OnTick(gpointer self);
  bool WindowMinimised() const;
  void StopTimer();
  // Logs a failure once until the next success.
  void Fail(const std::string& what);
  void DropPicture();

  SettingsStore& settings_;
  const std::string path_;
  AddressSource addresses_;
  GtkWidget* area_ = nullptr;
  GdkPixbuf* picture_ = nullptr;
  std::string text_;
  std::string last_failure_;
  HostedSource hosted_;
  guint timer_ = 0;
  int refresh_count_ = 0;
};
