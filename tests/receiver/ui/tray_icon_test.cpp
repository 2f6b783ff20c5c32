// The tray icon against a StatusNotifier watcher that the test plays on a
// private session bus: the icon registers, its menu holds the two items with
// their texts, activating each item over D-Bus (as a host does on a click)
// calls back, and without a watcher the icon waits and registers once one
// appears.
#include "receiver/ui/tray/tray_icon.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/line_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    " <method name='RegisterStatusNotifierItem'><arg name='s' type='s' "
    "direction='in'/></method>"
    " <method name='RegisterStatusNotifierHost'><arg name='s' type='s' "
    "direction='in'/></method>"
    " <property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    " <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    " <property name='ProtocolVersion' type='i' access='read'/>"
    " <signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    " <signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    " <signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

// The desktop's panel as far as the protocol goes: it owns the watcher's
// name and remembers who registered which item.
class FakeWatcher {
 public:
  explicit FakeWatcher(const std::string& address) {
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection_) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &FakeWatcher::OnCall, &FakeWatcher::OnGet, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owner_ = g_bus_own_name_on_connection(connection_, "org.kde.StatusNotifierWatcher",
                                          G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                          nullptr);
  }
  ~FakeWatcher() {
    if (owner_) g_bus_unown_name(owner_);
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
  }
  bool IsOpen() const { return connection_ != nullptr; }
  // The item's bus name and object path, once it registered.
  std::string item_sender, item_path;

 private:
  static void OnCall(GDBusConnection*, const char* sender, const char*, const char*,
                     const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakeWatcher*>(data);
    if (std::string(method) == "RegisterStatusNotifierItem") {
      const char* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      self->item_sender = sender;
      self->item_path = service;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* OnGet(GDBusConnection*, const char*, const char*, const char*,
                         const char* property, GError**, gpointer) {
    const std::string name = property;
    if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (name == "ProtocolVersion") return g_variant_new_int32(0);
    return g_variant_new_strv(nullptr, 0);
  }

  GDBusConnection* connection_ = nullptr;
  guint owner_ = 0;
};

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a desktop (scripts/with-desktop.sh)";
    // A bus of the test's own: no panel of the machine sees the icon.
    ASSERT_TRUE(bus_.Start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                                    "--address=unix:path=" + dir_.File("bus")}));
    ASSERT_TRUE(bus_.NextLine(&address_, 10s));
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus started on ours
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void TearDown() override { bus_.End(); }

  static void Pump(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(5ms);
    }
  }
  static bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 15s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) Pump(20ms);
    return done();
  }
  // Blocking D-Bus calls of a host run off the main thread, which keeps
  // serving the item meanwhile.
  static void OffMain(const std::function<void()>& work) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
      work();
      finished = true;
    });
    PumpUntil([&] { return finished.load(); }, 30s);
    worker.join();
  }

  TempDir dir_;
  LineProcess bus_;
  std::string address_;
};

struct MenuEntry {
  int id;
  std::string label;
};

// The menu as a host reads it: the item's "Menu" property, then GetLayout.
std::vector<MenuEntry> ReadMenu(GDBusConnection* host, const std::string& sender,
                                const std::string& item_path, std::string* menu_path) {
  std::vector<MenuEntry> entries;
  GVariant* menu = g_dbus_connection_call_sync(
      host, sender.c_str(), item_path.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (!menu) return entries;
  GVariant* path = nullptr;
  g_variant_get(menu, "(v)", &path);
  *menu_path = g_variant_get_string(path, nullptr);
  g_variant_unref(path);
  g_variant_unref(menu);
  const char* no_properties[] = {nullptr};
  GVariant* layout = g_dbus_connection_call_sync(
      host, sender.c_str(), menu_path->c_str(), "com.canonical.dbusmenu", "GetLayout",
      g_variant_new("(ii^as)", 0, -1, no_properties), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
      nullptr, nullptr);
  if (!layout) return entries;
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry entry{};
    g_variant_get_child(child, 0, "i", &entry.id);
    GVariant* properties = g_variant_get_child_value(child, 1);
    const char* label = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &label)) entry.label = label;
    entries.push_back(entry);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);
  return entries;
}

void Click(GDBusConnection* host, const std::string& sender, const std::string& menu_path, int id) {
  GVariant* reply = g_dbus_connection_call_sync(
      host, sender.c_str(), menu_path.c_str(), "com.canonical.dbusmenu", "Event",
      g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

bool g_chinese = false;

std::string Texts(const std::string& key) {
  if (key == "vela_open_main_window") return g_chinese ? "打开主界面" : "Open main window";
  if (key == "vela_exit_program") return g_chinese ? "退出" : "Exit";
  return "UNKNOWN";
}

TEST_F(TrayIconTest, MenuItemsExistAndCallBack) {
  FakeWatcher watcher(address_);
  ASSERT_TRUE(watcher.IsOpen());
  int opened = 0, exited = 0;
  std::vector<bool> host_changes;
  CTrayIcon tray(
      {[&] { ++opened; }, [&] { ++exited; }, [&](bool has) { host_changes.push_back(has); }}, Texts,
      dir_.Path());
  tray.Start("Velaport");
  ASSERT_TRUE(PumpUntil([&] { return !watcher.item_path.empty() && tray.HasHost(); }));
  EXPECT_EQ(host_changes, std::vector<bool>{true});

  GDBusConnection* host = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(host, nullptr);
  std::string menu_path;
  std::vector<MenuEntry> entries;
  OffMain([&] { entries = ReadMenu(host, watcher.item_sender, watcher.item_path, &menu_path); });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "Open main window");
  EXPECT_EQ(entries[1].label, "Exit");

  OffMain([&] { Click(host, watcher.item_sender, menu_path, entries[0].id); });
  EXPECT_TRUE(PumpUntil([&] { return opened == 1; }));
  EXPECT_EQ(exited, 0);
  OffMain([&] { Click(host, watcher.item_sender, menu_path, entries[1].id); });
  EXPECT_TRUE(PumpUntil([&] { return exited == 1; }));
  EXPECT_EQ(opened, 1);

  // A language change reaches the menu.
  g_chinese = true;
  tray.RefreshTexts();
  OffMain([&] { entries = ReadMenu(host, watcher.item_sender, watcher.item_path, &menu_path); });
  g_chinese = false;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "打开主界面");
  EXPECT_EQ(entries[1].label, "退出");
  tray.Stop();
  g_dbus_connection_close_sync(host, nullptr, nullptr);
  g_object_unref(host);
}

TEST_F(TrayIconTest, WithoutHostRunsOnAndRegistersWhenOneAppears) {
  std::vector<bool> host_changes;
  CTrayIcon tray({[] {}, [] {}, [&](bool has) { host_changes.push_back(has); }}, Texts,
                 dir_.Path());
  tray.Start("Velaport");
  Pump(1500ms);
  EXPECT_FALSE(tray.HasHost());
  // The panel starts (or restarts): the icon goes to it by itself.
  FakeWatcher watcher(address_);
  ASSERT_TRUE(watcher.IsOpen());
  ASSERT_TRUE(PumpUntil([&] { return tray.HasHost(); }));
  EXPECT_FALSE(watcher.item_path.empty());
  ASSERT_FALSE(host_changes.empty());
  EXPECT_TRUE(host_changes.back());
}

}  // namespace
