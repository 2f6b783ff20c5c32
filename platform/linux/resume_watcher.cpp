#include "platform/resume_watcher.h"

#include <gio/gio.h>

#include <future>
#include <thread>

namespace platform {

struct ResumeWatcher::State {
  Callback on_resumed;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* connection = nullptr;  // watcher thread only
  guint subscription = 0;
  std::thread thread;

  static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going_to_sleep = TRUE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    if (!going_to_sleep) static_cast<State*>(data)->on_resumed();
  }

  // A private connection: it never ends the process when the bus goes away.
  bool Connect(const Report& report) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (address)
      connection = g_dbus_connection_new_for_address_sync(
          address,
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
    g_free(address);
    if (!connection) {
      report(std::string("resume from sleep: system bus unavailable (") +
             (error ? error->message : "unknown error") + ")");
      g_clear_error(&error);
      return false;
    }
    subscription = g_dbus_connection_signal_subscribe(
        connection, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, this, nullptr);
    // Once the bus answers this call the match rule above is in force.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    return true;
  }

  void Run(const Report& report, std::promise<bool>& ready) {
    g_main_context_push_thread_default(context);
    const bool connected = Connect(report);
    ready.set_value(connected);
    if (connected) g_main_loop_run(loop);
    if (connection) {
      g_dbus_connection_signal_unsubscribe(connection, subscription);
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
      connection = nullptr;
    }
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
  }
};

ResumeWatcher::ResumeWatcher() = default;

ResumeWatcher::~ResumeWatcher() { Stop(); }

bool ResumeWatcher::Start(Callback on_resumed, Report report) {
  if (state_) return false;
  state_ = std::make_unique<State>();
  state_->on_resumed = std::move(on_resumed);
  state_->context = g_main_context_new();
  state_->loop = g_main_loop_new(state_->context, FALSE);
  std::promise<bool> ready;
  std::future<bool> started = ready.get_future();
  State* state = state_.get();
  const Report say = report ? std::move(report) : [](const std::string&) {};
  state_->thread = std::thread([state, &ready, &say] { state->Run(say, ready); });
  const bool watching = started.get();
  if (!watching) Stop();
  return watching;
}

void ResumeWatcher::Stop() {
  if (!state_) return;
  g_main_context_invoke(
      state_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      state_->loop);
  state_->thread.join();
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->context);
  state_.reset();
}

}  // namespace platform
