#include "platform/overlay_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <cairo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "x_display.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(30);
constexpr size_t kMaxTasks = 4096;
constexpr auto kSendLimit = std::chrono::seconds(5);

bool CompositorOwnsScreen(Display* display) {
  char name[32];
  std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(display));
  return XGetSelectionOwner(display, XInternAtom(display, name, False)) != None;
}

OverlayRect Intersect(const OverlayRect& a, const OverlayRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

OverlayRect Union(const OverlayRect& a, const OverlayRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// The off-screen image: premultiplied ARGB32 rows, which is also the pixel
// layout of a 32-bit visual and (alpha ignored) of a 24-bit one.
class ImageCanvas : public OverlayCanvas {
 public:
  ImageCanvas(int width, int height)
      : width_(width),
        height_(height),
        stride_(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)),
        pixels_(static_cast<size_t>(stride_ / 4) * height, 0) {
    surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_.data()),
                                                   CAIRO_FORMAT_ARGB32, width, height, stride_);
    cr_ = cairo_create(surface_);
    // The drawing is a set of whole pixels: a stroke's pixels carry exactly its
    // colour, and the Shape backend can cut the window along them.
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  }
  ~ImageCanvas() override {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int Stride() const { return stride_; }
  char* Data() { return reinterpret_cast<char*>(pixels_.data()); }

  void StrokeBezier(const OverlayPoint (&p)[4], uint32_t colour, int width) override {
    // Integer points name pixels; Cairo's pixel centres lie half a unit in.
    cairo_new_path(cr_);
    cairo_move_to(cr_, p[0].x + 0.5, p[0].y + 0.5);
    cairo_curve_to(cr_, p[1].x + 0.5, p[1].y + 0.5, p[2].x + 0.5, p[2].y + 0.5, p[3].x + 0.5,
                   p[3].y + 0.5);
    if (colour == kOverlayKeyColour) {
      cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    } else {
      cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_rgb(cr_, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                           ((colour >> 16) & 0xFF) / 255.0);
    }
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
    cairo_surface_flush(surface_);
  }

  void Invalidate(const OverlayRect& rect) override {
    dirty_ = Union(dirty_, Intersect(rect, {0, 0, width_, height_}));
  }

  uint32_t PixelAt(int x, int y) const override {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y) * (stride_ / 4) + x];
  }

  // The rectangle invalidated since the last call.
  OverlayRect TakeDirty() {
    OverlayRect dirty = dirty_;
    dirty_ = {};
    return dirty;
  }
  bool IsDirty() const { return !dirty_.IsEmpty(); }

 private:
  const int width_, height_, stride_;
  std::vector<uint32_t> pixels_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  OverlayRect dirty_;
};

class X11OverlayWindow : public OverlayWindow {
 public:
  X11OverlayWindow(OverlayBackend kind, OverlayClient* client) : kind_(kind), client_(client) {}
  ~X11OverlayWindow() override {
    {
      std::lock_guard hold(lock_);
      stopping_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    if (wake_fd_ >= 0) close(wake_fd_);
  }

  // Starts the window thread and waits until the windows are shown or failed.
  int Open(std::string* why) {
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) {
      *why = "no event descriptor";
      return kErrorNoDisplay;
    }
    std::promise<int> ready;
    std::future<int> result = ready.get_future();
    thread_ = std::thread([this, &ready, why] { Run(ready, why); });
    return result.get();
  }

  const char* Name() const override { return kind_ == OverlayBackend::kArgb ? "ARGB" : "Shape"; }
  OverlayRect Desk() const override { return desk_; }

  bool Post(Task task) override {
    {
      std::lock_guard hold(lock_);
      if (stopping_ || tasks_.size() >= kMaxTasks) return false;
      tasks_.push_back(std::move(task));
    }
    Wake();
    return true;
  }

  bool Send(Task task) override {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (!Post([task = std::move(task), done](OverlayCanvas& canvas) {
          task(canvas);
          done->set_value();
        }))
      return false;
    return finished.wait_for(kSendLimit) == std::future_status::ready;
  }

  void KeepAbove(unsigned long window) override {
    Post([this, window](OverlayCanvas&) {
      toolbar_ = window;
      restack_wanted_ = true;
    });
  }

 private:
  void Wake() {
    if (wake_fd_ < 0) return;
    const uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof one) < 0) {
      // Already woken: the counter is full only when the thread is far behind.
    }
  }

  void Run(std::promise<int>& ready, std::string* why) {
    InitDisplayThreads();
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
      *why = "no display connection";
      ready.set_value(kErrorNoDisplay);
      return;
    }
    const int error = CreateWindows(why);
    if (error != 0) {
      DestroyWindows();
      XCloseDisplay(display_);
      ready.set_value(error);
      return;
    }
    ready.set_value(0);  // `ready` and `why` belong to Open from here on
    Loop();
    DestroyWindows();
    XCloseDisplay(display_);
  }

  int CreateWindows(std::string* why) {
    const int screen = DefaultScreen(display_);
    root_ = RootWindow(display_, screen);
    ScreenRect primary, desk;
    QueryScreenAreas(display_, &primary, &desk);
    desk_ = {desk.x, desk.y, desk.x + desk.width, desk.y + desk.height};
    canvas_ = std::make_unique<ImageCanvas>(desk.width, desk.height);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask;
    unsigned long mask = CWOverrideRedirect | CWEventMask;
    Visual* visual = DefaultVisual(display_, screen);
    int depth = DefaultDepth(display_, screen);
    if (kind_ == OverlayBackend::kArgb) {
      XVisualInfo info;
      if (!XMatchVisualInfo(display_, screen, 32, TrueColor, &info)) {
        *why = "the screen offers no 32-bit visual";
        return kErrorNoDisplay;
      }
      visual = info.visual;
      depth = 32;
      colormap_ = XCreateColormap(display_, root_, visual, AllocNone);
      attributes.colormap = colormap_;
      attributes.border_pixel = 0;
      attributes.background_pixel = 0;  // transparent until drawn
      mask |= CWColormap | CWBorderPixel | CWBackPixel;
    } else {
      int event_base = 0, error_base = 0;
      if (!XShapeQueryExtension(display_, &event_base, &error_base)) {
        *why = "the server has no X Shape extension";
        return kErrorNoDisplay;
      }
      if (depth != 24 || visual->red_mask != 0xFF0000 || visual->blue_mask != 0xFF) {
        *why = "the default visual is not 24-bit RGB";
        return kErrorNoDisplay;
      }
      attributes.background_pixmap = None;  // the image repaints every exposure
      mask |= CWBackPixmap;
    }
    drawing_ = XCreateWindow(display_, root_, desk.x, desk.y, desk.width, desk.height, 0, depth,
                             InputOutput, visual, mask, &attributes);
    XSetWindowAttributes input_attributes{};
    input_attributes.override_redirect = True;
    input_attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    input_attributes.cursor = cursor_ = XCreateFontCursor(display_, XC_left_ptr);
    input_ = XCreateWindow(display_, root_, desk.x, desk.y, desk.width, desk.height, 0, 0,
                           InputOnly, CopyFromParent, CWOverrideRedirect | CWEventMask | CWCursor,
                           &input_attributes);
    if (!drawing_ || !input_) {
      *why = "the overlay windows could not be created";
      return kErrorWindow;
    }
    NameWindow(drawing_, "HelloWin1");
    NameWindow(input_, "HelloWin2");
    image_ = XCreateImage(display_, visual, depth, ZPixmap, 0, canvas_->Data(), desk.width,
                          desk.height, 32, canvas_->Stride());
    if (!image_) {
      *why = "no image of the desk's size";
      return kErrorWindow;
    }
    gc_ = XCreateGC(display_, drawing_, 0, nullptr);
    if (kind_ == OverlayBackend::kShape)  // nothing drawn yet: nothing of the window shows
      XShapeCombineRectangles(display_, drawing_, ShapeBounding, 0, 0, nullptr, 0, ShapeSet,
                              Unsorted);
    // Other windows mapped or restacked later are noticed and the overlay
    // goes back on top (see RestackIfCovered).
    XSelectInput(display_, root_, SubstructureNotifyMask);
    XMapRaised(display_, drawing_);
    XMapRaised(display_, input_);
    XSync(display_, False);
    return 0;
  }

  void NameWindow(Window window, const char* class_name) {
    XClassHint hint;
    hint.res_name = const_cast<char*>("Velaport");
    hint.res_class = const_cast<char*>(class_name);
    XSetClassHint(display_, window, &hint);
  }

  void DestroyWindows() {
    if (image_) {
      image_->data = nullptr;  // the canvas owns the pixels
      XDestroyImage(image_);
      image_ = nullptr;
    }
    if (gc_) XFreeGC(display_, gc_);
    if (input_) XDestroyWindow(display_, input_);
    if (drawing_) XDestroyWindow(display_, drawing_);
    if (cursor_) XFreeCursor(display_, cursor_);
    if (colormap_) XFreeColormap(display_, colormap_);
    gc_ = nullptr;
    input_ = drawing_ = cursor_ = colormap_ = 0;
    XSync(display_, False);
  }

  // Sleeps until the display, a task or the next tick; a tick only comes
  // while something waits to be shown, so an idle overlay costs nothing.
  void Loop() {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    Clock::time_point last_present = Clock::now() - kTick;
    for (;;) {
      int timeout = -1;
      if (canvas_->IsDirty() || restack_wanted_) {
        const auto wait = last_present + kTick - Clock::now();
        timeout = static_cast<int>(
            std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
      }
      if (XPending(display_) == 0) poll(fds, 2, timeout);
      uint64_t count = 0;
      if (read(wake_fd_, &count, sizeof count) < 0) {
        // Nothing written since the last read.
      }
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        HandleEvent(event);
      }
      // After the events: a window whose map was read here was announced
      // (KeepAbove) before it mapped, so the restack below already knows it.
      if (!RunTasks()) return;
      if (!exposed_.IsEmpty()) {
        CopyImage(Intersect(exposed_, {0, 0, canvas_->Width(), canvas_->Height()}));
        exposed_ = {};
        XFlush(display_);
      }
      if ((canvas_->IsDirty() || restack_wanted_) && Clock::now() >= last_present + kTick) {
        last_present = Clock::now();
        Present(canvas_->TakeDirty());
        if (restack_wanted_) RestackIfCovered();
        XFlush(display_);
      }
    }
  }

  // False once the overlay is closing.
  bool RunTasks() {
    std::deque<Task> tasks;
    {
      std::lock_guard hold(lock_);
      if (stopping_) return false;
      tasks.swap(tasks_);
    }
    for (Task& task : tasks) task(*canvas_);
    return true;
  }

  void HandleEvent(const XEvent& event) {
    switch (event.type) {
      case Expose:
        // The server lost these pixels (a window above went, the shape grew):
        // copy them again, without cutting the window anew.
        if (event.xexpose.window == drawing_)
          exposed_ = Union(exposed_,
                           {event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                            event.xexpose.y + event.xexpose.height});
        break;
      case ButtonPress:
        if (event.xbutton.window == input_ && event.xbutton.button == Button1)
          client_->OnLocalPointer(OverlayPointer::kDown, {event.xbutton.x, event.xbutton.y},
                                  *canvas_);
        break;
      case MotionNotify:
        if (event.xmotion.window == input_ && (event.xmotion.state & Button1Mask))
          client_->OnLocalPointer(OverlayPointer::kMove, {event.xmotion.x, event.xmotion.y},
                                  *canvas_);
        break;
      case ButtonRelease:
        if (event.xbutton.window == input_ && event.xbutton.button == Button1)
          client_->OnLocalPointer(OverlayPointer::kUp, {event.xbutton.x, event.xbutton.y},
                                  *canvas_);
        break;
      case MapNotify:
        if (event.xmap.window != drawing_ && event.xmap.window != input_) restack_wanted_ = true;
        break;
      case ConfigureNotify:
        if (event.xconfigure.window != drawing_ && event.xconfigure.window != input_)
          restack_wanted_ = true;
        break;
      default:
        break;
    }
  }

  // Shows what was drawn in the rectangle: the Shape backend first cuts the
  // window anew there (pixels outside the shape keep no content), then the
  // image is copied.
  void Present(const OverlayRect& rect) {
    if (rect.IsEmpty()) return;
    if (kind_ == OverlayBackend::kShape) ReshapeArea(rect);
    CopyImage(rect);
  }

  void CopyImage(const OverlayRect& rect) {
    XPutImage(display_, drawing_, gc_, image_, rect.left, rect.top, rect.left, rect.top,
              rect.right - rect.left, rect.bottom - rect.top);
  }

  // The window's shape inside the rectangle becomes the drawn pixels there:
  // the drawn pixels are added, then the undrawn ones taken away, so a pixel
  // that stays drawn never leaves the shape (no flicker, no exposure).
  void ReshapeArea(const OverlayRect& rect) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const int row_bytes = (width + 7) / 8;
    std::vector<char> drawn(static_cast<size_t>(row_bytes) * height, 0);
    std::vector<char> undrawn(drawn.size(), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::vector<char>& bits =
            canvas_->PixelAt(rect.left + x, rect.top + y) >> 24 ? drawn : undrawn;
        bits[static_cast<size_t>(y) * row_bytes + x / 8] |= static_cast<char>(1 << (x % 8));
      }
    CombineBitmap(rect, width, height, row_bytes, drawn.data(), ShapeUnion);
    CombineBitmap(rect, width, height, row_bytes, undrawn.data(), ShapeSubtract);
  }

  void CombineBitmap(const OverlayRect& rect, int width, int height, int row_bytes, char* bits,
                     int operation) {
    Pixmap mask = XCreatePixmap(display_, drawing_, width, height, 1);
    GC mask_gc = XCreateGC(display_, mask, 0, nullptr);
    XSetForeground(display_, mask_gc, 1);  // a bitmap's set bits are drawn in the foreground
    XSetBackground(display_, mask_gc, 0);
    XImage* image =
        XCreateImage(display_, nullptr, 1, XYBitmap, 0, bits, width, height, 8, row_bytes);
    image->byte_order = LSBFirst;
    image->bitmap_bit_order = LSBFirst;
    XPutImage(display_, mask, mask_gc, image, 0, 0, 0, 0, width, height);
    image->data = nullptr;  // the caller owns the bits
    XDestroyImage(image);
    XFreeGC(display_, mask_gc);
    XShapeCombineMask(display_, drawing_, ShapeBounding, rect.left, rect.top, mask, operation);
    XFreePixmap(display_, mask);
  }

  // The top-level window of the root that holds window (its frame when a
  // window manager decorates it); 0 when it is gone.
  Window TopLevelOf(Window window) {
    for (;;) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return 0;
      if (children) XFree(children);
      if (parent == root_ || parent == 0) return window;
      window = parent;
    }
  }

  // Keeps the overlay on top: directly under the toolbar while one is known
  // (a window manager decides where a framed window goes, so the overlay
  // moves rather than the toolbar), else above every other window. Only
  // when a mapped window lies above the overlay (or between it and the
  // toolbar); runs on the tick, so two programs that both want the top
  // cannot make it spin.
  void RestackIfCovered() {
    restack_wanted_ = false;
    const Window toolbar = toolbar_ ? TopLevelOf(toolbar_) : 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root_, &root, &parent, &children, &count)) return;
    bool covered = false, ours_seen = false, toolbar_seen = false;
    for (unsigned i = 0; i < count && !toolbar_seen; ++i) {  // bottom to top
      const Window child = children[i];
      if (child == toolbar) {
        toolbar_seen = true;
        covered |= !ours_seen;  // the toolbar lies under the overlay
      } else if (child == input_) {
        ours_seen = true;
      } else if (ours_seen && child != drawing_) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, child, &attributes) &&
            attributes.map_state == IsViewable)
          covered = true;
      }
    }
    if (children) XFree(children);
    if (!covered) return;
    if (toolbar) {
      XWindowChanges below{};
      below.sibling = toolbar;
      below.stack_mode = Below;
      XConfigureWindow(display_, input_, CWSibling | CWStackMode, &below);
      below.sibling = input_;
      XConfigureWindow(display_, drawing_, CWSibling | CWStackMode, &below);
    } else {
      XRaiseWindow(display_, drawing_);
      XRaiseWindow(display_, input_);
    }
  }

  const OverlayBackend kind_;
  OverlayClient* const client_;
  std::thread thread_;
  int wake_fd_ = -1;

  std::mutex lock_;
  bool stopping_ = false;
  std::deque<Task> tasks_;

  // Window thread only, after Open.
  Display* display_ = nullptr;
  Window root_ = 0, drawing_ = 0, input_ = 0;
  Cursor cursor_ = 0;
  Colormap colormap_ = 0;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  std::unique_ptr<ImageCanvas> canvas_;
  OverlayRect desk_;
  unsigned long toolbar_ = 0;
  bool restack_wanted_ = false;
  OverlayRect exposed_;  // lost on the screen, to be copied again at once
};

}  // namespace

bool HasCompositingManager() {
  Display* display = SharedDisplay();
  return display && CompositorOwnsScreen(display);
}

OverlayWindowResult OpenOverlayWindowOfKind(OverlayBackend kind, OverlayClient* client) {
  auto window = std::make_unique<X11OverlayWindow>(kind, client);
  OverlayWindowResult result;
  std::string why;
  result.error = window->Open(&why);
  result.report = std::string(window->Name()) + (result.error == 0 ? "" : " not usable: " + why);
  if (result.error == 0) result.window = std::move(window);
  return result;
}

OverlayWindowResult OpenOverlayWindow(OverlayClient* client) {
  if (!SharedDisplay()) return {nullptr, OverlayWindow::kErrorNoDisplay, "no display connection"};
  const bool composited = HasCompositingManager();
  const std::string reason = composited
                                 ? " (a compositing manager blends a 32-bit window)"
                                 : " (no compositing manager: the window is cut to the drawing)";
  OverlayWindowResult result =
      OpenOverlayWindowOfKind(composited ? OverlayBackend::kArgb : OverlayBackend::kShape, client);
  if (result.error == 0) {
    result.report = "annotation overlay: " + result.report + reason;
    return result;
  }
  if (!composited) return result;
  // A compositor on a screen without a 32-bit visual: cutting still works.
  std::string first = result.report;
  result = OpenOverlayWindowOfKind(OverlayBackend::kShape, client);
  result.report = "annotation overlay: " + first + "; " + result.report +
                  (result.error == 0 ? " (cut to the drawing instead)" : "");
  return result;
}

}  // namespace platform
