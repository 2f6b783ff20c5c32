/*
 * Keeps a GTK drawing area that paints the connection code. Refresh builds the text from the
 * address source, the hosted network and the settings' device id, encodes it, writes the bitmap
 * file and loads it back as the pixbuf that OnDraw stretches into the area; Fail logs each new
 * failure once. SetAutoRefresh hooks map and unmap: mapping refreshes at once and starts a 3 s
 * timer whose ticks refresh unless the window is minimised, and unmapping stops the timer. The
 * destructor stops the timer and disconnects the handlers before dropping the widget, since every
 * handler carries this.
 */
#include "receiver/ui/conn_code/conn_bar_code_view.h"

#include "common/debug_log.h"
#include "common/settings_store.h"
#include "receiver/link/network_identity.h"

CConnBarCodeView::CConnBarCodeView(SettingsStore& settings, std::string bitmap_path,
                                   AddressSource addresses)
    : settings_(settings), path_(std::move(bitmap_path)), addresses_(std::move(addresses)) {
  area_ = gtk_drawing_area_new();
  // Sinks the floating reference so the view holds its own reference whatever container later
  // takes the widget; the destructor's unref balances it.
  g_object_ref_sink(area_);
  gtk_widget_set_app_paintable(area_, TRUE);
  g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
}

CConnBarCodeView::~CConnBarCodeView() {
  StopTimer();
  // Removes the draw, map and unmap handlers carrying this, so a widget kept alive by a container
  // never calls into the destroyed view.
  g_signal_handlers_disconnect_by_data(area_, this);
  g_object_unref(area_);
  DropPicture();
}

std::vector<uint32_t> CConnBarCodeView::SystemAddresses() {
  std::vector<uint32_t> addresses;
  GetLocalAddresses(&addresses);
  return addresses;
}

std::string CConnBarCodeView::DefaultBitmapPath(const SettingsStore& settings) {
  const std::string& ini = settings.FilePath();
  const size_t slash = ini.rfind('/');
  // A settings path with no '/' gives an empty path; "/a/b/config.ini" gives "/a/b/BarCode.bmp".
  if (slash == std::string::npos) return {};
  return ini.substr(0, slash + 1) + "BarCode.bmp";
}

int CConnBarCodeView::Refresh(const std::optional<HostedNetworkCredentials>& hosted) {
  ++refresh_count_;
  std::string device_id;
  settings_.GetDeviceId(&device_id);
  text_ = BuildConnectionText(addresses_(), hosted, device_id);
  // The old picture goes before any step can fail, so a failed refresh draws white instead of a
  // stale code.
  DropPicture();
  const QrSymbol symbol = EncodeConnectionCode(text_);
  if (symbol.size == 0) {
    Fail("the QR encoder gave no symbol for the connection text");
  } else if (!WriteBarCodeFile(path_, BarCodeBitmapFile(symbol))) {
    Fail("Unable to open file \"" + path_ + "\" for the connection code");
  } else {
    GError* error = nullptr;
    picture_ = gdk_pixbuf_new_from_file(path_.c_str(), &error);
    if (!picture_) {
      Fail("the connection code \"" + path_ +
           "\" does not load: " + (error ? error->message : "unknown error"));
      g_clear_error(&error);
    } else if (!last_failure_.empty()) {
      VPLog("the connection code shows again");
      last_failure_.clear();
    }
  }
  gtk_widget_queue_draw(area_);
  return picture_ ? 0 : -1;
}

void CConnBarCodeView::Fail(const std::string& what) {
  // Repeats of the remembered message are not logged; a different failure is logged and becomes
  // the remembered one.
  if (what != last_failure_) VPLog("%s; the connection code shows white", what.c_str());
  last_failure_ = what;
}

void CConnBarCodeView::DropPicture() {
  if (picture_) g_object_unref(picture_);
  picture_ = nullptr;
}

// The whole item white, the picture stretched into it 10 pixels in from every
// side; GTK double-buffers the paint, so the screen gets it in one piece.
gboolean CConnBarCodeView::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<CConnBarCodeView*>(data);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // With kMargin 10 and a 200 x 150 area, the picture fills 180 x 130 from (10, 10); an area 20
  // pixels wide or high or less stays white.
  const int inner_w = width - 2 * kMargin, inner_h = height - 2 * kMargin;
  if (!self->picture_ || inner_w <= 0 || inner_h <= 0) return TRUE;
  const int pic_w = gdk_pixbuf_get_width(self->picture_);
  const int pic_h = gdk_pixbuf_get_height(self->picture_);
  cairo_save(cr);
  cairo_translate(cr, kMargin, kMargin);
  // Each axis is scaled on its own to fill the inner rectangle exactly, so a non-square area
  // stretches the square code.
  cairo_scale(cr, static_cast<double>(inner_w) / pic_w, static_cast<double>(inner_h) / pic_h);
  gdk_cairo_set_source_pixbuf(cr, self->picture_, 0, 0);
  // Modules stay sharp-edged at any size: the scanner needs clean edges.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  return TRUE;
}

void CConnBarCodeView::SetAutoRefresh(HostedSource hosted) {
  // Only the first call connects map and unmap; later calls just replace the hosted source that
  // the next refresh reads.
  const bool first = !hosted_;
  hosted_ = std::move(hosted);
  if (!first) return;
  g_signal_connect(area_, "map", G_CALLBACK(OnMap), this);
  g_signal_connect(area_, "unmap", G_CALLBACK(OnUnmap), this);
  // A view that is already on screen gets no map signal, so its first refresh and timer are
  // started here.
  if (gtk_widget_get_mapped(area_)) OnMap(area_, this);
}

// On screen: a fresh code at once, then one every period.
void CConnBarCodeView::OnMap(GtkWidget*, gpointer data) {
  auto* self = static_cast<CConnBarCodeView*>(data);
  // Stops any running timer first, so a second map never leaves two timers.
  self->StopTimer();
  self->Refresh(self->hosted_());
  self->timer_ = g_timeout_add(kRefreshPeriodMs, &CConnBarCodeView::OnTick, self);
}

void CConnBarCodeView::OnUnmap(GtkWidget*, gpointer data) {
  static_cast<CConnBarCodeView*>(data)->StopTimer();
}

gboolean CConnBarCodeView::OnTick(gpointer data) {
  auto* self = static_cast<CConnBarCodeView*>(data);
  // Minimised ticks skip the rebuild but keep the timer; only StopTimer removes it.
  if (!self->WindowMinimised()) self->Refresh(self->hosted_());
  return G_SOURCE_CONTINUE;
}

// A minimised window keeps its widgets mapped; its state tells.
bool CConnBarCodeView::WindowMinimised() const {
  GtkWidget* top = gtk_widget_get_toplevel(area_);
  GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
  return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED);
}

void CConnBarCodeView::StopTimer() {
  // Zero means no timer; resetting to zero keeps a second call harmless.
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}
