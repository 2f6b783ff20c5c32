#include "platform/keep_awake.h"

#include <gio/gio.h>

namespace platform {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr int kCallTimeoutMs = 1000;

std::string TakeMessage(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

}  // namespace

bool ScreenSaverInhibitor::Request(const std::string& application, const std::string& reason,
                                   std::string* error) {
  if (connection_) return true;
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (!bus) {
    *error = "no session bus: " + TakeMessage(failure);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kService, kPath, kService, "Inhibit",
      g_variant_new("(ss)", application.c_str(), reason.c_str()), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &failure);
  if (!reply) {
    *error = "no screen saver service: " + TakeMessage(failure);
    g_object_unref(bus);
    return false;
  }
  g_variant_get(reply, "(u)", &cookie_);
  g_variant_unref(reply);
  connection_ = bus;
  return true;
}

void ScreenSaverInhibitor::Withdraw() {
  if (!connection_) return;
  auto* bus = static_cast<GDBusConnection*>(connection_);
  GVariant* reply = g_dbus_connection_call_sync(bus, kService, kPath, kService, "UnInhibit",
                                                g_variant_new("(u)", cookie_), nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                                                nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  g_object_unref(bus);
  connection_ = nullptr;
  cookie_ = 0;
}

}  // namespace platform
