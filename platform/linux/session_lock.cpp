/*
 * Watches whether the user's session is locked, on a loop thread. Start creates the shared State,
 * starts its loop and has the loop subscribe to two kinds of signal: the login manager's Lock and
 * Unlock for this process's session, and ActiveChanged from two screen-saver interfaces on the
 * session bus. Each signal goes through OnSignal to Apply, which calls on_locked or on_unlocked
 * only when the state flips. Stop hands Unsubscribe to the loop, stops the loop and frees the
 * State, after which Start may be called again.
 */
#include "platform/session_lock.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "glib_loop_thread.h"
#include "private_bus.h"

namespace platform {

struct SessionLockWatcher::State {
  Callback on_locked;
  Callback on_unlocked;
  Report report;
  // Counts Subscribe calls, at most three per Start: one login-manager subscription and two
  // screen-saver ones. It is atomic since SourceCount may read it off the loop thread.
  std::atomic<int> sources{0};
  int locked = -1;  // unknown until the first signal; loop thread only

  struct Subscription {
    GDBusConnection* connection;
    guint id;
  };
  std::vector<Subscription> subscriptions;  // loop thread only
  GLibLoopThread loop;  // last: stopped before the members it uses go

  // Starting from -1, the first signal always calls a callback. Repeats are dropped, so Lock,
  // Lock, Unlock gives one on_locked then one on_unlocked, whichever bus they came from.
  void Apply(bool now_locked) {
    const int value = now_locked ? 1 : 0;
    if (locked == value) return;
    locked = value;
    const Callback& callback = now_locked ? on_locked : on_unlocked;
    if (callback) callback();
  }
  void WatchLogind();
  void WatchScreenSavers();
  void Unsubscribe();
  void Subscribe(GDBusConnection* connection, const char* sender, const char* interface,
                 const char* path);
  static void OnSignal(GDBusConnection* connection, const gchar* sender, const gchar* path,
                       const gchar* interface, const gchar* member, GVariant* parameters,
                       gpointer data);
};

namespace {

// The session bus address without starting a bus: the environment's, else
// the per-user socket when it exists.
std::string SessionBusAddress() {
  const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (env && *env) return env;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    std::string socket = std::string(runtime) + "/bus";
    if (access(socket.c_str(), F_OK) == 0) return "unix:path=" + socket;
  }
  return {};
}

}  // namespace

// Subscriptions pass no member, so every signal of the interface arrives here and is filtered by
// name. Login-manager Session signals carry Lock or Unlock; any other interface reports
// ActiveChanged(b), where true means locked.
void SessionLockWatcher::State::OnSignal(GDBusConnection*, const gchar*, const gchar*,
                                         const gchar* interface, const gchar* member,
                                         GVariant* parameters, gpointer data) {
  auto* state = static_cast<State*>(data);
  const std::string name = member;
  if (g_str_equal(interface, "org.freedesktop.login1.Session")) {
    if (name == "Lock") state->Apply(true);
    if (name == "Unlock") state->Apply(false);
    return;
  }
  // The type check skips an ActiveChanged of another shape rather than letting g_variant_get read
  // a mismatched tuple.
  if (name == "ActiveChanged" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    state->Apply(active);
  }
}

void SessionLockWatcher::State::Subscribe(GDBusConnection* connection, const char* sender,
                                          const char* interface, const char* path) {
  // A nullptr sender or path matches any. The data pointer is this, so the State must outlive the
  // subscription, which Unsubscribe ends before the State is freed.
  guint id = g_dbus_connection_signal_subscribe(connection, sender, interface, nullptr, path,
                                                nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnSignal,
                                                this, nullptr);
  // The subscription takes its own reference, so callers drop theirs after subscribing and the
  // connection lives until Unsubscribe closes it.
  subscriptions.push_back({G_DBUS_CONNECTION(g_object_ref(connection)), id});
  ++sources;
}

void SessionLockWatcher::State::WatchLogind() {
  GError* error = nullptr;
  GDBusConnection* system = ConnectSystemBus(&error);
  if (!system) {
    report("session lock: system bus unavailable (" + ErrorText(error) + ")");
    return;
  }
  // Asks the login manager which session owns this process, waiting at most 5000 ms. The reply is
  // the object path whose signals are subscribed below.
  GVariant* reply = g_dbus_connection_call_sync(
      system, "org.freedesktop.login1", "/org/freedesktop/login1",
      "org.freedesktop.login1.Manager", "GetSessionByPID",
      g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    report("session lock: no login session (" + ErrorText(error) + ")");
    g_object_unref(system);
    return;
  }
  const gchar* path = nullptr;
  // The &o form borrows the path from reply, so reply is released only after Subscribe has used
  // it.
  g_variant_get(reply, "(&o)", &path);
  Subscribe(system, "org.freedesktop.login1", "org.freedesktop.login1.Session", path);
  AwaitMatchRules(system);
  g_variant_unref(reply);
  g_object_unref(system);
}

void SessionLockWatcher::State::WatchScreenSavers() {
  const std::string address = SessionBusAddress();
  if (address.empty()) {
    report("session lock: no session bus");
    return;
  }
  GError* error = nullptr;
  GDBusConnection* session = ConnectPrivateBus(address, &error);
  if (!session) {
    report("session lock: session bus unavailable (" + ErrorText(error) + ")");
    return;
  }
  // Both screen-saver interfaces are followed, from any sender and path; a signal from either
  // reaches Apply.
  Subscribe(session, nullptr, "org.freedesktop.ScreenSaver", nullptr);
  Subscribe(session, nullptr, "org.gnome.ScreenSaver", nullptr);
  AwaitMatchRules(session);
  g_object_unref(session);
}

// Each subscription's connection is closed and released here, so the connections opened by
// WatchLogind and WatchScreenSavers end with it. The sources count is left as it was.
void SessionLockWatcher::State::Unsubscribe() {
  for (const Subscription& s : subscriptions) {
    g_dbus_connection_signal_unsubscribe(s.connection, s.id);
    g_dbus_connection_close_sync(s.connection, nullptr, nullptr);
    g_object_unref(s.connection);
  }
  subscriptions.clear();
}

SessionLockWatcher::SessionLockWatcher() = default;

SessionLockWatcher::~SessionLockWatcher() { Stop(); }

bool SessionLockWatcher::Start(Callback on_locked, Callback on_unlocked, Report report) {
  // A second Start without Stop is refused and leaves the running watcher untouched.
  if (state_) return false;
  state_ = std::make_unique<State>();
  state_->on_locked = std::move(on_locked);
  state_->on_unlocked = std::move(on_unlocked);
  // A missing report becomes a no-op, so the loop-thread code can call it unconditionally.
  state_->report = report ? std::move(report) : [](const std::string&) {};
  state_->loop.Start();
  State* state = state_.get();
  // The subscribing runs on the loop thread, the only thread that touches subscriptions and
  // locked.
  state_->loop.Invoke([state] {
    state->WatchLogind();
    state->WatchScreenSavers();
  });
  return true;
}

void SessionLockWatcher::Stop() {
  if (!state_) return;
  State* state = state_.get();
  // Unsubscribe is handed to the loop before the loop stops, since subscriptions belong to the
  // loop thread. The State is freed only after the loop has stopped.
  state_->loop.Invoke([state] { state->Unsubscribe(); });
  state_->loop.Stop();
  state_.reset();
}

int SessionLockWatcher::SourceCount() const { return state_ ? state_->sources.load() : 0; }

}  // namespace platform
