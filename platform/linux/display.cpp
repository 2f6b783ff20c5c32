#include "platform/display.h"

#include <X11/Xlib.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>

namespace platform {
namespace {

std::atomic<void (*)(std::string_view)> g_error_sink{nullptr};
std::atomic<uint64_t> g_error_count{0};

// Runs inside Xlib with the display locked: no requests here, only the
// local error text and our log.
int OnDisplayError(Display* display, XErrorEvent* error) {
  g_error_count.fetch_add(1);
  static std::mutex seen_lock;
  static std::set<std::pair<int, int>> seen;
  {
    std::lock_guard lock(seen_lock);
    if (!seen.insert({error->error_code, error->request_code}).second) return 0;
  }
  char text[160] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  char line[320];
  std::snprintf(line, sizeof line,
                "display error %d (%s) on request %d.%d, resource 0x%lx; ignored, and further "
                "ones of this kind are not logged",
                error->error_code, text, error->request_code, error->minor_code,
                static_cast<unsigned long>(error->resourceid));
  if (auto sink = g_error_sink.load()) sink(line);
  return 0;
}

}  // namespace

bool CanOpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  InitDisplayThreads();
  Display* display = XOpenDisplay(name);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

void InitDisplayThreads() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(OnDisplayError);
  });
}

void SetDisplayErrorSink(void (*sink)(std::string_view line)) { g_error_sink = sink; }

uint64_t DisplayErrorCount() { return g_error_count.load(); }

}  // namespace platform
