/*
 * Calls back when the machine wakes from sleep, by listening on a private system bus connection
 * for logind's PrepareForSleep signal on a dedicated GLib loop thread. Start brings up the loop,
 * then connects and subscribes on that thread, and tears everything down if that fails. Stop
 * disconnects on the loop thread before stopping the loop. The callback runs on the loop thread.
 */
#include "platform/resume_watcher.h"

#include <gio/gio.h>

#include "glib_loop_thread.h"
#include "private_bus.h"

namespace platform {

struct ResumeWatcher::State {
  Callback on_resumed;
  GDBusConnection* connection = nullptr;  // loop thread only
  guint subscription = 0;
  GLibLoopThread loop;  // last: stopped before the members it uses go

  static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
    // logind sends true before sleep and false after waking; only false fires the callback.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going_to_sleep = TRUE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    if (!going_to_sleep) static_cast<State*>(data)->on_resumed();
  }

  // On the loop thread.
  bool Connect(const Report& report) {
    GError* error = nullptr;
    connection = ConnectSystemBus(&error);
    if (!connection) {
      report("resume from sleep: system bus unavailable (" + ErrorText(error) + ")");
      return false;
    }
    // The match is limited to logind's sender, interface, member and path. this is the callback
    // data, so State must outlive the subscription.
    subscription = g_dbus_connection_signal_subscribe(
        connection, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, this, nullptr);
    // Ensures that a resume after Start returns is not missed for lack of a match rule.
    AwaitMatchRules(connection);
    return true;
  }

  // On the loop thread.
  void Disconnect() {
    if (!connection) return;
    // Unsubscribing first stops OnSignal calls before the connection is closed and released.
    g_dbus_connection_signal_unsubscribe(connection, subscription);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    connection = nullptr;
  }
};

ResumeWatcher::ResumeWatcher() = default;

ResumeWatcher::~ResumeWatcher() { Stop(); }

bool ResumeWatcher::Start(Callback on_resumed, Report report) {
  // A second Start while running fails and keeps the first callback.
  if (state_) return false;
  state_ = std::make_unique<State>();
  state_->on_resumed = std::move(on_resumed);
  state_->loop.Start();
  // A missing report becomes a no-op, so Connect can always call it.
  const Report say = report ? std::move(report) : [](const std::string&) {};
  bool watching = false;
  State* state = state_.get();
  // watching is read once Invoke returns; say and watching are locals captured by reference.
  state_->loop.Invoke([state, &say, &watching] { watching = state->Connect(say); });
  // Connect left connection null, so Stop only stops the loop and frees the state.
  if (!watching) Stop();
  return watching;
}

void ResumeWatcher::Stop() {
  if (!state_) return;
  State* state = state_.get();
  // Disconnect runs on the loop thread, the only thread that uses connection, and must finish
  // before the loop stops.
  state_->loop.Invoke([state] { state->Disconnect(); });
  state_->loop.Stop();
  state_.reset();
}

}  // namespace platform
