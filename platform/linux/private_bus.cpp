/*
 * Opens private D-Bus connections, turns a GError into text and blocks until the bus has answered
 * a request sent on a connection.
 */
#include "private_bus.h"

namespace platform {

GDBusConnection* ConnectPrivateBus(const std::string& address, GError** error) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error);
}

GDBusConnection* ConnectSystemBus(GError** error) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, error);
  // If the address lookup fails, error stays set and no connection is attempted.
  GDBusConnection* connection = address ? ConnectPrivateBus(address, error) : nullptr;
  g_free(address);
  return connection;
}

std::string ErrorText(GError* error) {
  std::string text = error ? error->message : "unknown error";
  // Only the local copy of the pointer is cleared, so callers must not use or free the error
  // afterwards.
  g_clear_error(&error);
  return text;
}

void AwaitMatchRules(GDBusConnection* connection) {
  // GetId serves only as a cheap round trip; the reply is discarded, and the 5000 ms timeout
  // bounds the wait.
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

}  // namespace platform
