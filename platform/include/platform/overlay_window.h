// The annotation overlay's windows on the X desktop ($DISPLAY), in place of
// two layered windows: a drawing window over the whole virtual desk that shows
// an off-screen image of the desk's size, and an input window (InputOnly)
// above it that takes the PC's pointer, so that a click draws instead of
// reaching the application under the drawing.
//
// Transparency where nothing is drawn comes from one of two backends, chosen
// by OpenOverlayWindow:
//   ARGB   a compositing manager runs (_NET_WM_CM_Sn has an owner): the drawing
//          window has a 32-bit visual and undrawn pixels are fully transparent;
//   Shape  no compositing manager: the drawing window is cut (X Shape
//          extension) to the drawn pixels; the input window stays whole.
//
// Threads: the windows live on a thread of their own with a display
// connection of their own. Every drawing call runs there: tasks posted with
// Post and the client's pointer callbacks receive the OverlayCanvas. The
// image goes to the screen on a 30 ms tick, only the rectangle invalidated
// since the last tick; nothing is copied while nothing changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Overlay coordinates: origin at the virtual desk's top-left corner.
struct OverlayPoint {
  int x = 0, y = 0;
};

// Right and bottom exclusive; empty when left >= right or top >= bottom.
struct OverlayRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool IsEmpty() const { return left >= right || top >= bottom; }
};

// The colour that stands for "nothing drawn" (0x00BBGGRR): strokes in it erase.
inline constexpr uint32_t kOverlayKeyColour = 0xFF00FF;

// The off-screen image, drawn on by the window thread only.
class OverlayCanvas {
 public:
  virtual ~OverlayCanvas() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // A cubic Bézier curve through the four points, solid, round caps, at the
  // width in pixels, in the colour 0x00BBGGRR; kOverlayKeyColour erases.
  // Pixels are set without antialiasing, so every drawn pixel has exactly the
  // stroke's colour.
  virtual void StrokeBezier(const OverlayPoint (&points)[4], uint32_t colour, int width) = 0;
  // The rectangle (clipped to the image) goes to the screen at the next tick.
  virtual void Invalidate(const OverlayRect& rect) = 0;
  // The image's pixel as 0xAARRGGBB (alpha 0: nothing drawn); for tests.
  virtual uint32_t PixelAt(int x, int y) const = 0;
};

enum class OverlayPointer { kDown, kMove, kUp };

// What the overlay reports; called on the window thread.
class OverlayClient {
 public:
  virtual ~OverlayClient() = default;
  // The PC's left button pressed, moved while pressed, released, at (x, y)
  // in overlay coordinates.
  virtual void OnLocalPointer(OverlayPointer kind, OverlayPoint point, OverlayCanvas& canvas) = 0;
};

class OverlayWindow {
 public:
  // Results of opening, as the annotation start reports them.
  static constexpr int kErrorNoDisplay = -10019;  // no display, or no backend usable
  static constexpr int kErrorWindow = -10020;     // a window could not be created

  using Task = std::function<void(OverlayCanvas& canvas)>;

  virtual ~OverlayWindow() = default;
  // "ARGB" or "Shape".
  virtual const char* Name() const = 0;
  // The virtual desk the windows cover, in screen coordinates.
  virtual OverlayRect Desk() const = 0;
  // Runs task on the window thread after the tasks posted before it. False
  // (task dropped) when 4096 tasks are waiting: a sender faster than the
  // screen loses points rather than memory.
  virtual bool Post(Task task) = 0;
  // Runs task on the window thread and waits until it has run (at most 5 s).
  virtual bool Send(Task task) = 0;
  // Keeps the top-level window (an X window id; 0 forgets it) above the
  // overlay from now on; the toolbar stays usable this way.
  virtual void KeepAbove(unsigned long window) = 0;
};

enum class OverlayBackend { kArgb, kShape };

struct OverlayWindowResult {
  std::unique_ptr<OverlayWindow> window;
  int error = 0;       // 0, kErrorNoDisplay or kErrorWindow
  std::string report;  // which backend and why, or why none
};

// Whether a compositing manager owns the screen now.
bool HasCompositingManager();

// Opens the backend asked for; the windows are shown and above everything
// when this returns. Closing: destroy the object (the thread is joined, the
// windows are destroyed and the screen shows no trace of them).
OverlayWindowResult OpenOverlayWindowOfKind(OverlayBackend kind, OverlayClient* client);

// The factory: ARGB when a compositing manager runs, else Shape. The report
// says which one and why (or why none could open).
OverlayWindowResult OpenOverlayWindow(OverlayClient* client);

}  // namespace platform
