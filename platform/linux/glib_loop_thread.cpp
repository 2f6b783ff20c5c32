#include "glib_loop_thread.h"

#include <future>

namespace platform {
GLibLoopThread::GLibLoopThread()
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {}

GLibLoopThread::~GLibLoopThread() {
  Stop();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

bool GLibLoopThread::Start() {
  if (thread_.joinable()) return false;
  thread_ = std::thread([this] { Run(); });
  // Queued on the loop's own context: it runs once the loop does.
  Invoke([] {});
  return true;
}

void GLibLoopThread::Invoke(const std::function<void()>& work) {
  struct Call {
    const std::function<void()>& work;
    std::promise<void> done;
  } call{work, {}};
  std::future<void> done = call.done.get_future();
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<Call*>(data);
        call->work();
        call->done.set_value();
        return G_SOURCE_REMOVE;
      },
      &call);
  done.wait();
}

void GLibLoopThread::Stop() {
  if (!thread_.joinable()) return;
  // Queued on the loop's own context, so it also ends a loop that has not
  // begun to run yet.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
}

void GLibLoopThread::Run() {
  g_main_context_push_thread_default(context_);
  g_main_loop_run(loop_);
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
}

}  // namespace platform
