// The desktop's panel as far as the StatusNotifier protocol goes, for tests
// on a private session bus: a watcher that owns its name and remembers who
// registered which item, and a host's reading and clicking of an item's menu
// (com.canonical.dbusmenu). The watcher answers from the thread-default main
// context of its creator, which must be iterated; the host calls block, so
// run them where the item's process is served.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

inline constexpr const char* kWatcherXml =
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

struct MenuEntry {
  int id;
  std::string label;
};

// The menu as a host reads it: the item's "Menu" property, then GetLayout.
inline std::vector<MenuEntry> ReadMenu(GDBusConnection* host, const std::string& sender,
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

inline void Click(GDBusConnection* host, const std::string& sender, const std::string& menu_path,
                  int id) {
  GVariant* reply = g_dbus_connection_call_sync(
      host, sender.c_str(), menu_path.c_str(), "com.canonical.dbusmenu", "Event",
      g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

// A connection of its own to the bus at address (a host's); null on failure.
inline GDBusConnection* ConnectToBus(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}
