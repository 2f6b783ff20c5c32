/*
 * Keeps at most one mirror session behind a shared pointer and starts or stops it on request.
 * Start checks for a known display adapter, copies the replaceable hooks under their own lock,
 * builds the session options and publishes the session only after it has opened. Stop takes the
 * session out before stopping it, so later pushes from stream readers get 0. Disconnect
 * notifications and window closes both become the configured stop request.
 */
#include "vp_video_display.h"

#include "common/debug_log.h"
#include "display_adapter_check.h"
#include "display_probe.h"
#include "driver_warning.h"
#include "mirror_decoder.h"

namespace {

constexpr int32_t kDefaultWidth = 1280;
constexpr int32_t kDefaultHeight = 720;

}  // namespace

VPVideoDisplay& VPVideoDisplay::Instance() {
  // Never destroyed: observers of the notification center live to the end.
  static VPVideoDisplay* display = new VPVideoDisplay;
  return *display;
}

VPVideoDisplay::VPVideoDisplay() {
  adapter_source_ = [] { return platform::ListDisplayAdapters(); };
  driver_warning_ = ShowDriverWarning;
  NotificationCenter::Instance().Subscribe(kClientDisconnectedNotification, this);
}

void VPVideoDisplay::SetConfiguredSize(int32_t width, int32_t height) {
  // Pictures set the real size anyway; an absurd announcement must not make
  // us allocate gigabytes before the first picture.
  bool sane = width > 0 && height > 0 && width <= MirrorDecoder::kMaxPictureWidth &&
              height <= MirrorDecoder::kMaxPictureHeight;
  if (!sane) VPLog("Mirror size %dx%d ignored", width, height);
  width_ = sane ? width : kDefaultWidth;
  height_ = sane ? height : kDefaultHeight;
}

void VPVideoDisplay::SetRotation(int32_t rotation) {
  // Values 0 to 2 are kept; anything else, such as -1 or 7, becomes 3.
  rotation_ = (rotation >= 0 && rotation <= 2) ? rotation : 3;
}

void VPVideoDisplay::SetAdapterSource(AdapterSource source) {
  std::lock_guard lock(seams_lock_);
  adapter_source_ = std::move(source);
}

void VPVideoDisplay::SetDriverWarning(DriverWarning warning) {
  std::lock_guard lock(seams_lock_);
  driver_warning_ = std::move(warning);
}

void VPVideoDisplay::SetStopRequest(StopRequest request) {
  std::lock_guard lock(seams_lock_);
  stop_request_ = std::move(request);
}

std::shared_ptr<MirrorSession> VPVideoDisplay::CurrentSession() const {
  std::lock_guard lock(session_lock_);
  return session_;
}

bool VPVideoDisplay::IsRunning() const { return CurrentSession() != nullptr; }

bool VPVideoDisplay::Start() {
  std::lock_guard start_stop(start_stop_lock_);
  // An already running session counts as success, so a repeated start does not open a second one.
  if (CurrentSession()) return true;
  if (headless_) {
    VPLog("Mirror display refused: the receiver runs headless");
    return false;
  }
  AdapterSource adapters;
  DriverWarning warning;
  StopRequest stop_request;
  MirrorSession::Options options;
  {
    // The hooks are copied under the lock, so a setter replacing one cannot change it while Start
    // calls it outside the lock.
    std::lock_guard lock(seams_lock_);
    adapters = adapter_source_;
    warning = driver_warning_;
    stop_request = stop_request_;
    options.probe = probe_;
  }
  if (!DisplayAdapterCheck(adapters())) {
    VPLog("No known display adapter; mirror display refused");
    warning("no_install_video_driver");
    return false;
  }
  options.width = width_;
  options.height = height_;
  // The session reads rotation through this pointer at each picture, so later SetRotation calls
  // reach a running session.
  options.rotation = &rotation_;
  // Captures a copy of the stop request, so a later SetStopRequest does not affect a session
  // already open.
  options.on_window_closed = [stop_request] {
    if (stop_request) stop_request();
  };
  auto session = std::make_shared<MirrorSession>(std::move(options));
  // A failed open has undone itself, so a later Start begins from a clean state.
  if (!session->Open()) return false;
  // The session is published only after Open succeeds, so PushChunk never reaches a session that
  // is still opening.
  std::lock_guard lock(session_lock_);
  session_ = std::move(session);
  return true;
}

void VPVideoDisplay::Stop() {
  std::lock_guard start_stop(start_stop_lock_);
  std::shared_ptr<MirrorSession> session;
  {
    std::lock_guard lock(session_lock_);
    // The session is swapped out first, so new pushes find no session while Stop waits for the
    // threads.
    session.swap(session_);
  }
  if (!session) return;
  session->Stop();
  rotation_ = 0;
  // A reader that still holds the session gets 0 from it; its queues are
  // freed with the last holder.
}

int VPVideoDisplay::PushChunk(std::unique_ptr<EncodedChunk> chunk) {
  std::shared_ptr<MirrorSession> session = CurrentSession();
  return session ? session->PushChunk(std::move(chunk)) : 0;
}

void VPVideoDisplay::OnNotification(const std::string& name, const void* payload) {
  (void)payload;
  if (name != kClientDisconnectedNotification) return;
  StopRequest request;
  {
    std::lock_guard lock(seams_lock_);
    request = stop_request_;
  }
  // The hook is called outside the lock, so a hook that calls one of the setters does not block on
  // seams_lock_.
  if (request) request();
}
