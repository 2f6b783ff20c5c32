#include "receiver/ui/desktop_loop.h"

#include <gtk/gtk.h>

#include <atomic>

#include "platform/display.h"
#include "receiver/core/main_thread_dispatcher.h"

namespace {

// One wake-up in GTK's queue at a time, however many posts arrive before it
// runs: it takes everything queued by then.
std::atomic<bool> g_wake_queued{false};

gboolean DrainDispatcher(gpointer data) {
  auto* dispatcher = static_cast<MainThreadDispatcher*>(data);
  g_wake_queued = false;
  dispatcher->RunPending();
  if (dispatcher->HasQuit() && gtk_main_level() > 0) gtk_main_quit();
  return G_SOURCE_REMOVE;
}

void QueueWake(MainThreadDispatcher* dispatcher) {
  if (!g_wake_queued.exchange(true)) g_idle_add(DrainDispatcher, dispatcher);
}

}  // namespace

bool InitDesktopLoop() {
  platform::InitDisplayThreads();
  return gtk_init_check(nullptr, nullptr);
}

int RunDesktopLoop(MainThreadDispatcher& dispatcher) {
  dispatcher.BindToCurrentThread();
  dispatcher.SetWakeHandler([&dispatcher] { QueueWake(&dispatcher); });
  // Whatever was posted before the loop, and a quit that came before it.
  QueueWake(&dispatcher);
  if (!dispatcher.HasQuit()) gtk_main();
  dispatcher.SetWakeHandler(nullptr);
  // A wake still queued runs now, while the dispatcher surely exists; it
  // finds it quit and runs nothing.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  return dispatcher.FinishRun();
}
