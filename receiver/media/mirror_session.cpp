#include "mirror_session.h"

#include <SDL.h>

#include <chrono>

#include "common/debug_log.h"
#include "display_probe.h"
#include "mirror_renderer.h"
#include "platform/display.h"
#include "platform/system.h"
#include "sdl_lock.h"
#include "window_geometry.h"

namespace {

constexpr const char* kWindowTitle = "Velaport_VideoShow";
// How often the event thread looks for SDL events when there are none.
constexpr auto kEventPollInterval = std::chrono::milliseconds(10);

bool IsPortrait(int rotation) { return rotation == 1 || rotation == 3; }

SDL_Window* CreateMirrorWindow(const WindowRect& rect, bool positioned, bool shown) {
  Uint32 flags = shown ? (SDL_WINDOW_SHOWN | SDL_WINDOW_ALWAYS_ON_TOP) : SDL_WINDOW_HIDDEN;
  int x = positioned ? rect.x : SDL_WINDOWPOS_UNDEFINED;
  int y = positioned ? rect.y : SDL_WINDOWPOS_UNDEFINED;
  // Made for OpenGL when it is there, so that the accelerated renderer can use
  // the window as it is; without it the software renderer draws into it.
  SDL_Window* window =
      SDL_CreateWindow(kWindowTitle, x, y, rect.width, rect.height, flags | SDL_WINDOW_OPENGL);
  if (!window) window = SDL_CreateWindow(kWindowTitle, x, y, rect.width, rect.height, flags);
  if (!window) VPLog("SDL_CreateWindow failed: %s", SDL_GetError());
  return window;
}

void Join(std::thread& thread) {
  if (thread.joinable()) thread.join();
}

}  // namespace

MirrorSession::MirrorSession(Options options) : options_(std::move(options)) {}

int32_t MirrorSession::Rotation() const { return options_.rotation ? options_.rotation->load() : 0; }

bool MirrorSession::Open() {
  platform::InitDisplayThreads();
  {
    std::lock_guard lock(SdlLock());
    // The receiver handles its own signals; SDL must not turn them into events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      VPLog("SDL_Init failed: %s", SDL_GetError());
      return false;
    }
    video_started_ = true;
    // A device's screen is being shown: no screen saver over it.
    SDL_DisableScreenSaver();
  }
  running_ = true;
  if (!decoder_.Open()) {
    Stop();
    return false;
  }
  window_thread_ = std::thread([this] { WindowThread(); });
  decode_thread_ = std::thread([this] { DecodeThread(); });
  bool opened = windows_ready_.Wait(kWindowsReadyTimeoutMs) && creation_result_;
  if (opened) {
    render_thread_ = std::thread([this] { RenderThread(); });
    opened = renderer_ready_.Wait(kWindowsReadyTimeoutMs) && creation_result_;
  }
  if (!opened) {
    VPLog("Mirror windows or renderer not created");
    Stop();
    return false;
  }
  event_thread_ = std::thread([this] { EventThread(); });
  return true;
}

void MirrorSession::Stop() {
  running_ = false;
  chunk_budget_.Close();
  chunks_.Abort();
  pictures_.Abort();
  Join(event_thread_);
  Join(render_thread_);
  Join(decode_thread_);
  windows_release_.Set();
  Join(window_thread_);
  decoder_.Close();
  DestroyWindows();
  std::lock_guard lock(SdlLock());
  if (!video_started_) return;
  video_started_ = false;
  SDL_EnableScreenSaver();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int MirrorSession::PushChunk(std::unique_ptr<EncodedChunk> chunk) {
  const size_t length = chunk->length;
  if (!chunk_budget_.Acquire(length)) return 0;
  if (chunks_.Push(std::move(chunk))) return 1;
  chunk_budget_.Release(length);
  return 0;
}

void MirrorSession::DecodeThread() {
  RunDecodeLoop(decoder_, chunks_, pictures_, running_, options_.probe, &chunk_budget_);
}

bool MirrorSession::CreateWindows() {
  std::lock_guard lock(SdlLock());
  SDL_Rect screen{}, usable{};
  if (SDL_GetDisplayBounds(0, &screen) != 0) return false;
  // The work area as the window manager publishes it; the whole screen when none does.
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = screen;
  WindowRect landscape = LandscapeWindowRect({usable.x, usable.y, usable.w, usable.h});
  WindowRect portrait = PortraitWindowRect(screen.w, screen.h);
  portrait.x += screen.x;
  portrait.y += screen.y;
  if (IsPortrait(Rotation())) {
    landscape_window_ = CreateMirrorWindow(landscape, false, false);
    portrait_window_ = landscape_window_ ? CreateMirrorWindow(portrait, true, true) : nullptr;
  } else {
    portrait_window_ = CreateMirrorWindow(portrait, true, false);
    landscape_window_ = portrait_window_ ? CreateMirrorWindow(landscape, false, true) : nullptr;
  }
  return landscape_window_ && portrait_window_;
}

void MirrorSession::DestroyWindows() {
  std::lock_guard lock(SdlLock());
  if (landscape_window_) SDL_DestroyWindow(landscape_window_);
  if (portrait_window_) SDL_DestroyWindow(portrait_window_);
  landscape_window_ = nullptr;
  portrait_window_ = nullptr;
}

void MirrorSession::WindowThread() {
  creation_result_ = CreateWindows();
  windows_ready_.Set();
  // The windows' messages are read by EventThread (SDL has one event queue
  // per process); this thread holds the windows until Stop releases it.
  windows_release_.Wait();
}

void MirrorSession::RenderThread() {
  const std::string folder = platform::ProgramFolder();
  MirrorRenderer renderer(landscape_window_, portrait_window_);
  renderer.SetIcon(folder + "/logo.png");
  if (!renderer.Create(options_.width, options_.height)) {
    creation_result_ = false;
    renderer_ready_.Set();
    return;
  }
  creation_result_ = true;
  renderer_ready_.Set();
  renderer.ShowWaitingPicture(folder + "/sdl_wait.bmp", Rotation());
  while (running_) {
    PicturePtr picture;
    if (!pictures_.Pop(picture)) continue;
    renderer.Present(*picture, Rotation());
    if (options_.probe) options_.probe->OnPicturePresented(picture->pts);
  }
  // The renderer's textures and renderers go with it, on this thread.
}

void MirrorSession::EventThread() {
  while (running_) {
    SDL_Event event;
    int got;
    {
      std::lock_guard lock(SdlLock());
      SDL_PumpEvents();
      got = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    if (got < 0) {
      VPLog("SDL event wait failed: %s", SDL_GetError());
      return;
    }
    if (got == 0) {
      std::this_thread::sleep_for(kEventPollInterval);
      continue;
    }
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
        options_.on_window_closed)
      options_.on_window_closed();
  }
}
