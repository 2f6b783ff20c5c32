// The X backends of the screen grabber, written against XCB: every request's
// error comes back with its own reply, so a grab refused during a size change
// is a failed call here, not a message to Xlib's process-wide error handler
// (whose default ends the process).
#include "platform/screen_capture.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {

FrameMemory::FrameMemory(size_t bytes) : size_(bytes) {
  static std::atomic<uint64_t> serials{0};
  serial_ = ++serials;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id >= 0) {
    void* memory = shmat(id, nullptr, 0);
    // Removed at once: Linux lets the display server attach it later still.
    shmctl(id, IPC_RMID, nullptr);
    if (memory != reinterpret_cast<void*>(-1)) {
      data_ = static_cast<uint8_t*>(memory);
      segment_id_ = id;
      return;
    }
  }
  data_ = new uint8_t[bytes];
}

FrameMemory::~FrameMemory() {
  if (segment_id_ >= 0)
    shmdt(data_);
  else
    delete[] data_;
}

namespace {

// A display connection, its root window at the current size, XRandR's
// screen-change events selected on it, and a DAMAGE object on the root window
// (drawing in any window reports damage there).
class XcbScreen {
 public:
  XcbScreen() = default;
  XcbScreen(const XcbScreen&) = delete;
  XcbScreen& operator=(const XcbScreen&) = delete;
  ~XcbScreen() {
    if (connection_) xcb_disconnect(connection_);
  }

  // Connects and checks that the screen's pixels are 32-bit BGRx in memory
  // order. reason tells why not.
  bool Open(std::string* reason) {
    int screen_number = 0;
    connection_ = xcb_connect(nullptr, &screen_number);
    if (!connection_ || xcb_connection_has_error(connection_)) {
      *reason = "no display connection";
      return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
      *reason = "no such screen";
      return false;
    }
    root_ = it.data->root;
    if (!HasPackedBgrx(setup, it.data)) {
      *reason = "screen pixels are not 32-bit BGRx";
      return false;
    }
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr);
    if (!geometry) {
      *reason = "root window geometry unreadable";
      return false;
    }
    width_ = geometry->width;
    height_ = geometry->height;
    free(geometry);
    SelectScreenChanges();
    FollowDrawing();
    return true;
  }

  xcb_connection_t* Connection() const { return connection_; }
  xcb_window_t Root() const { return root_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  bool ScreenChanged() {
    PollEvents();
    return changed_;
  }

  bool MayHaveChanged() {
    PollEvents();
    return !damage_ || damaged_;
  }

  // Called before each grab request: drawing from here on is reported anew.
  // The subtraction is a request without a reply, sent with the grab's.
  void BeforeGrab() {
    if (!damage_ || !damaged_) return;
    xcb_damage_subtract(connection_, damage_, XCB_NONE, XCB_NONE);
    damaged_ = false;
  }

 private:
  static bool HasPackedBgrx(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool bits32 = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
      if (f.data->depth == screen->root_depth) bits32 = f.data->bits_per_pixel == 32;
    if (!bits32) return false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id != screen->root_visual) continue;
        return v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 &&
               v.data->blue_mask == 0xFF;
      }
    }
    return false;
  }

  // Reads what the server has sent without waiting. While nothing arrives,
  // this allocates nothing.
  void PollEvents() {
    if (xcb_connection_has_error(connection_)) {
      changed_ = true;
      return;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      const uint8_t type = event->response_type & 0x7F;
      if (type == 0) {
        // An error: one about the damage object means drawing cannot be
        // followed (every grab is then taken); a refused grab fails by itself.
        auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
        if (damage_ && error->major_code == damage_opcode_) damage_ = 0;
      } else if (randr_event_base_ &&
                 type == randr_event_base_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY) {
        auto* change = reinterpret_cast<xcb_randr_screen_change_notify_event_t*>(event);
        if (change->width != width_ || change->height != height_) changed_ = true;
      } else if (damage_ && type == damage_event_base_ + XCB_DAMAGE_NOTIFY) {
        damaged_ = true;
      }
      free(event);
    }
  }

  void FollowDrawing() {
    const xcb_query_extension_reply_t* damage =
        xcb_get_extension_data(connection_, &xcb_damage_id);
    if (!damage || !damage->present) return;
    xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
        connection_, xcb_damage_query_version(connection_, 1, 1), nullptr);
    if (!version) return;
    free(version);
    damage_opcode_ = damage->major_opcode;
    damage_event_base_ = damage->first_event;
    damage_ = xcb_generate_id(connection_);
    // Non-empty level: one event when the screen goes from still to drawn on,
    // none more until the next subtraction.
    xcb_damage_create(connection_, damage_, root_, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    damaged_ = true;
    xcb_flush(connection_);
  }

  void SelectScreenChanges() {
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
    if (!randr || !randr->present) return;
    randr_event_base_ = randr->first_event;
    xcb_randr_query_version_reply_t* version = xcb_randr_query_version_reply(
        connection_, xcb_randr_query_version(connection_, 1, 2), nullptr);
    free(version);
    xcb_randr_select_input(connection_, root_, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
    xcb_flush(connection_);
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  int width_ = 0;
  int height_ = 0;
  uint8_t randr_event_base_ = 0;
  bool changed_ = false;
  uint32_t damage_ = 0;  // 0: drawing not followed
  uint8_t damage_opcode_ = 0;
  uint8_t damage_event_base_ = 0;
  bool damaged_ = true;
};

class SharedMemoryGrabber : public ScreenGrabber {
 public:
  ~SharedMemoryGrabber() override {
    if (attached_) xcb_shm_detach(screen_.Connection(), segment_);
    for (const Attachment& a : callers_)
      if (a.serial && a.segment) xcb_shm_detach(screen_.Connection(), a.segment);
    xcb_flush(screen_.Connection());
    if (memory_) shmdt(memory_);
  }
  const char* Name() const override { return "MIT-SHM"; }

  ScreenGrabberResult Open(std::unique_ptr<SharedMemoryGrabber> self) {
    ScreenGrabberResult result;
    if (!screen_.Open(&result.reason)) {
      result.try_next = false;
      return result;
    }
    width_ = screen_.Width();
    height_ = screen_.Height();
    xcb_connection_t* c = screen_.Connection();
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present) {
      result.reason = "the server has no MIT-SHM";
      return result;
    }
    // One segment for the grabber's life; removed at once, so that it goes
    // with the last detach however the process ends.
    const int id = shmget(IPC_PRIVATE, FrameBytes(), IPC_CREAT | 0600);
    if (id < 0) {
      result.reason = "no shared memory segment";
      return result;
    }
    void* memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      result.reason = "shared memory not attachable";
      return result;
    }
    memory_ = static_cast<uint8_t*>(memory);
    segment_ = xcb_generate_id(c);
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_shm_attach_checked(c, segment_, static_cast<uint32_t>(id), 0));
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
      free(error);
      result.reason = "the server cannot attach our segment (remote display?)";
      return result;
    }
    attached_ = true;
    result.grabber = std::move(self);
    return result;
  }

  bool Grab(uint8_t* dest) override {
    if (!GrabIntoSegment(segment_)) return false;
    std::memcpy(dest, memory_, FrameBytes());
    return true;
  }

  bool GrabInto(FrameMemory& dest) override {
    if (dest.Size() < FrameBytes()) return false;
    const uint32_t segment = SegmentOf(dest);
    return segment ? GrabIntoSegment(segment) : Grab(dest.Data());
  }

  bool ScreenChanged() override { return screen_.ScreenChanged(); }
  bool MayHaveChanged() override { return screen_.MayHaveChanged(); }

 private:
  // Unchecked: a checked request costs libxcb a bookkeeping record per grab;
  // a refused grab still gives no reply, and its error arrives as an event
  // that ScreenChanged discards.
  bool GrabIntoSegment(uint32_t segment) {
    xcb_connection_t* c = screen_.Connection();
    screen_.BeforeGrab();
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image_unchecked(c, screen_.Root(), 0, 0, static_cast<uint16_t>(width_),
                                    static_cast<uint16_t>(height_), ~0u,
                                    XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
        nullptr);
    if (!reply) return false;
    free(reply);
    return true;
  }

  // The server's name for the caller's segment, attached on first use (the
  // capture slots are few and live long); 0 when it is ordinary memory or the
  // server refused it, which is remembered: such memory is filled by a copy.
  uint32_t SegmentOf(const FrameMemory& memory) {
    if (memory.SegmentId() < 0) return 0;
    for (const Attachment& a : callers_)
      if (a.serial == memory.Serial()) return a.segment;
    xcb_connection_t* c = screen_.Connection();
    Attachment& slot = callers_[next_caller_];
    next_caller_ = (next_caller_ + 1) % callers_.size();
    if (slot.serial && slot.segment) xcb_shm_detach(c, slot.segment);
    slot.serial = memory.Serial();
    slot.segment = xcb_generate_id(c);
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_shm_attach_checked(c, slot.segment, static_cast<uint32_t>(memory.SegmentId()), 0));
    if (error) {
      free(error);
      slot.segment = 0;
    }
    return slot.segment;
  }

  struct Attachment {
    uint64_t serial = 0;
    uint32_t segment = 0;  // 0: refused
  };

  XcbScreen screen_;
  uint8_t* memory_ = nullptr;
  uint32_t segment_ = 0;
  bool attached_ = false;
  std::array<Attachment, 4> callers_{};
  size_t next_caller_ = 0;
};

class GetImageGrabber : public ScreenGrabber {
 public:
  const char* Name() const override { return "GetImage"; }

  ScreenGrabberResult Open(std::unique_ptr<GetImageGrabber> self) {
    ScreenGrabberResult result;
    if (!screen_.Open(&result.reason)) {
      result.try_next = false;
      return result;
    }
    width_ = screen_.Width();
    height_ = screen_.Height();
    result.grabber = std::move(self);
    return result;
  }

  bool Grab(uint8_t* dest) override {
    xcb_connection_t* c = screen_.Connection();
    screen_.BeforeGrab();
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_.Root(), 0, 0,
                      static_cast<uint16_t>(width_), static_cast<uint16_t>(height_), ~0u),
        &error);
    free(error);
    if (!reply) return false;
    const bool whole = static_cast<size_t>(xcb_get_image_data_length(reply)) >= FrameBytes();
    if (whole) std::memcpy(dest, xcb_get_image_data(reply), FrameBytes());
    free(reply);
    return whole;
  }

  bool ScreenChanged() override { return screen_.ScreenChanged(); }
  bool MayHaveChanged() override { return screen_.MayHaveChanged(); }

 private:
  XcbScreen screen_;
};

}  // namespace

ScreenGrabberResult OpenScreenGrabberOfKind(ScreenGrabberKind kind) {
  if (kind == ScreenGrabberKind::SharedMemory) {
    auto grabber = std::make_unique<SharedMemoryGrabber>();
    SharedMemoryGrabber* raw = grabber.get();
    return raw->Open(std::move(grabber));
  }
  auto grabber = std::make_unique<GetImageGrabber>();
  GetImageGrabber* raw = grabber.get();
  return raw->Open(std::move(grabber));
}

std::unique_ptr<ScreenGrabber> OpenScreenGrabber(std::string* report) {
  report->clear();
  for (ScreenGrabberKind kind : {ScreenGrabberKind::SharedMemory, ScreenGrabberKind::GetImage}) {
    ScreenGrabberResult result = OpenScreenGrabberOfKind(kind);
    if (result.grabber) {
      *report += std::string("screen capture: ") + result.grabber->Name() + " at " +
                 std::to_string(result.grabber->Width()) + "x" +
                 std::to_string(result.grabber->Height());
      return std::move(result.grabber);
    }
    *report += std::string(kind == ScreenGrabberKind::SharedMemory ? "MIT-SHM" : "GetImage") +
               " not used: " + result.reason + "; ";
    if (!result.try_next) break;
  }
  *report += "no screen capture";
  return nullptr;
}

}  // namespace platform
