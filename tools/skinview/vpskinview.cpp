// Shows one skin layout resource as the program would, by id:
//
//   vpskinview ID [--texts] [--pages TABS:PAGE,PAGE,...] [--skin-folder DIR] [--png FILE]
//
// --texts puts the texts of the current language into the layout;
// --pages makes the tab control TABS show the page of the selected tab, as
// the main window does; --png draws the layout into FILE and ends, without a
// display. In the window, every notification is printed as one line on
// standard output:
//   notify 1 <item> <class>     a click
//   notify 2 <item> l,t,r,b     a real window moved
//   notify 5 <tabs> <new> <current>
// and these lines on standard input act on the window:
//   lang N       switch to entry N of the language list (texts follow at once)
//   hide ID / show ID / enable ID / disable ID / tab TABS N
//   quit
// "ready" is printed once the window has been drawn.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/debug_log.h"
#include "common/language_table.h"
#include "receiver/ui/resource_texts.h"
#include "receiver/ui/skin/bk_dialog_view.h"
#include "receiver/ui/skin/bk_engine.h"

namespace {

struct Options {
  int id = 0;
  bool texts = false;
  int tabs = 0;
  std::vector<int> pages;
  std::string skin_folder;
  std::string png;
};

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--texts") {
      o->texts = true;
    } else if (arg == "--pages") {
      const char* v = next();
      if (!v) return false;
      std::string pages_arg = v;
      size_t colon = pages_arg.find(':');
      if (colon == std::string::npos) return false;
      o->tabs = std::atoi(pages_arg.substr(0, colon).c_str());
      std::stringstream list(pages_arg.substr(colon + 1));
      for (std::string page; std::getline(list, page, ',');)
        o->pages.push_back(std::atoi(page.c_str()));
    } else if (arg == "--skin-folder") {
      const char* v = next();
      if (!v) return false;
      o->skin_folder = v;
    } else if (arg == "--png") {
      const char* v = next();
      if (!v) return false;
      o->png = v;
    } else if (o->id == 0 && std::atoi(arg.c_str()) > 0) {
      o->id = std::atoi(arg.c_str());
    } else {
      return false;
    }
  }
  return o->id > 0;
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class Viewer : public CBkDialogImpl {
 public:
  Viewer(BkEngine& engine, Options options) : CBkDialogImpl(engine), options_(std::move(options)) {}

  void ApplyTexts() {
    if (options_.texts)
      ApplyResourceTexts(View().Impl(), options_.id,
                         [](std::string_view key) { return GetLangString(key); });
  }

  void Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    int a = 0, b = 0;
    in >> verb >> a >> b;
    CBkViewImpl& view = View().Impl();
    if (verb == "lang") {
      LanguageTable::Instance().SelectByIndex(static_cast<size_t>(a));
      ApplyTexts();
      Say("lang " + LanguageTable::Instance().CurrentCode());
    } else if (verb == "hide" || verb == "show") {
      view.SetItemVisible(a, verb == "show");
    } else if (verb == "enable" || verb == "disable") {
      view.EnableItem(a, verb == "enable");
    } else if (verb == "tab") {
      view.SelectTab(a, b);
    } else if (verb == "quit") {
      EndDialog(0);
    }
  }

 protected:
  void OnInitDialog() override {
    // The real windows the documents make room for.
    for (int id : {1044003}) View().AddRealWindow(id, gtk_entry_new());
    GtkWidget* languages = gtk_combo_box_text_new();
    int index = 0;
    const std::string current = LanguageTable::Instance().CurrentCode();
    for (const auto& [code, path] : LanguageTable::Instance().List()) {
      gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(languages),
                                     LanguageTable::LanguageName(path).c_str());
      if (code == current) gtk_combo_box_set_active(GTK_COMBO_BOX(languages), index);
      ++index;
    }
    View().AddRealWindow(2007, languages);
    View().AddRealWindow(1057, gtk_drawing_area_new());
    ApplyTexts();
    g_signal_connect_after(View().Widget(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) {
                             static bool said = false;
                             if (!said) Say("ready");
                             said = true;
                             return FALSE;
                           }),
                           nullptr);
  }

  int OnBkNotify(const BkNotify& n) override {
    char line[160];
    if (n.code == bknotify::kTabChanging) {
      std::snprintf(line, sizeof line, "notify 5 %d %d %d", n.item_id, n.new_index,
                    n.current_index);
      Say(line);
      if (n.item_id == options_.tabs)
        for (size_t i = 0; i < options_.pages.size(); ++i)
          View().Impl().SetItemVisible(options_.pages[i], static_cast<int>(i) == n.new_index);
    } else if (n.code == bknotify::kRealWndMoved) {
      std::snprintf(line, sizeof line, "notify 2 %d %d,%d,%d,%d", n.item_id, n.rect.left,
                    n.rect.top, n.rect.right, n.rect.bottom);
      Say(line);
    } else {
      std::snprintf(line, sizeof line, "notify %d %d %s", n.code, n.item_id, n.class_name.c_str());
      Say(line);
      if (n.code == bknotify::kClick && n.item_id == 2) EndDialog(0);  // Escape, the close command
    }
    return 0;
  }

 private:
  Options options_;
};

int DrawToFile(BkEngine& engine, const Options& options) {
  CBkViewImpl view(engine);
  if (view.LoadLayer(options.id) != 0) return 1;
  if (options.texts)
    ApplyResourceTexts(view, options.id, [](std::string_view key) { return GetLangString(key); });
  const BkLayerInfo& layer = view.Layer();
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, std::max(1, layer.width), std::max(1, layer.height));
  cairo_t* cr = cairo_create(surface);
  view.Paint(cr, {0, 0, layer.width, layer.height});
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, options.png.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok ? 0 : 1;
}

bool g_input_open = true;

gboolean OnInput(GIOChannel* channel, GIOCondition condition, gpointer viewer) {
  gchar* line = nullptr;
  if ((condition & G_IO_IN) &&
      g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) == G_IO_STATUS_NORMAL) {
    std::string text(line);
    g_free(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    static_cast<Viewer*>(viewer)->Command(text);
    return TRUE;
  }
  g_input_open = false;
  return FALSE;  // end of input: the window stays until it is closed
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, &options)) {
    std::fprintf(
        stderr, "usage: %s ID [--texts] [--pages TABS:PAGE,...] [--skin-folder DIR] [--png FILE]\n",
        argv[0]);
    return 2;
  }
  DebugLog::StartProcessLog();
  LanguageTable::Instance().Load(
      [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
  BkEngine& engine = BkEngine::Instance();
  if (!options.skin_folder.empty()) engine.Resources().SetSkinFolder(options.skin_folder);
  engine.Init();
  int result = 0;
  if (!options.png.empty()) {
    result = DrawToFile(engine, options);
  } else if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    result = 1;
  } else {
    Viewer viewer(engine, options);
    GIOChannel* input = g_io_channel_unix_new(0);
    guint watch =
        g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), OnInput, &viewer);
    viewer.DoModal(options.id);
    if (g_input_open) g_source_remove(watch);
    g_io_channel_unref(input);
  }
  DebugLog::StopProcessLog();
  return result;
}
