/*
 * Gives tests a view of the X desktop: managed windows and their titles read from EWMH properties,
 * window geometry, screen pixels, coarse colour classes, and close requests sent to the window
 * manager. DesktopScreen opens one display connection at construction. ClientWindows and Title
 * feed ShownWindows and ManagedWindowCount, which match titles exactly. Grab copies a clipped
 * rectangle into a ScreenShot with a single XGetImage, so all its pixels come from one picture.
 * ClassifyPixel sorts 0xRRGGBB values into patches.
 */
#include "desktop_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Only format-32 properties are read, and Xlib hands these back as unsigned longs. A missing
// property, a failed read or any other format gives an empty list. At most 4096 items are read,
// and anything beyond that is dropped.
std::vector<unsigned long> WindowListProperty(Display* display, Window window, const char* name) {
  std::vector<unsigned long> windows;
  Atom actual;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                         AnyPropertyType, &actual, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    auto* values = reinterpret_cast<unsigned long*>(data);
    windows.assign(values, values + count);
  }
  if (data) XFree(data);
  return windows;
}

// Windows come and go while the test looks at them (a window destroyed between
// listing and reading it); such errors only mean "not there any more".
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

DesktopScreen::DesktopScreen() {
  display_ = XOpenDisplay(nullptr);
  // The handler applies to the whole process, so it silences X errors on every Xlib connection in
  // the test, not only this one.
  XSetErrorHandler(IgnoreXError);
}

DesktopScreen::~DesktopScreen() {
  if (display_) XCloseDisplay(display_);
}

// The root carries this property only once a window manager has set it, so an empty list means
// none has claimed the screen yet.
bool DesktopScreen::HasWindowManager() {
  return !WindowListProperty(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK")
              .empty();
}

std::vector<unsigned long> DesktopScreen::ClientWindows() {
  return WindowListProperty(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST");
}

// The EWMH title (UTF-8) first, then WM_NAME in whatever encoding it has: a
// program whose locale is UTF-8 (GTK sets the locale) writes WM_NAME as
// UTF8_STRING, which XFetchName does not read.
std::string DesktopScreen::Title(unsigned long window) {
  std::string title;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom net_name = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  if (XGetWindowProperty(display_, window, net_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data && type == utf8 && format == 8) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  if (data) XFree(data);
  XTextProperty property{};
  // This is reached when _NET_WM_NAME is absent or is not 8-bit UTF8_STRING. The raw bytes are
  // kept in whatever encoding WM_NAME has.
  if (XGetWMName(display_, window, &property) && property.value) {
    title.assign(reinterpret_cast<char*>(property.value), property.nitems);
    XFree(property.value);
  }
  return title;
}

std::vector<ScreenWindow> DesktopScreen::ShownWindows(const std::string& title) {
  std::vector<ScreenWindow> shown;
  for (unsigned long id : ClientWindows()) {
    XWindowAttributes attributes;
    // A window that vanished makes XGetWindowAttributes fail, and the ignoring error handler lets
    // the loop simply skip it. Windows that are unmapped or have an unmapped parent are skipped
    // too.
    if (Title(id) != title || !XGetWindowAttributes(display_, id, &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    ScreenWindow w;
    w.id = id;
    Window child;
    // The origin is translated to root coordinates, because attributes.x and attributes.y are
    // relative to the parent, which is often the window manager's frame.
    XTranslateCoordinates(display_, id, DefaultRootWindow(display_), 0, 0, &w.x, &w.y, &child);
    w.width = attributes.width;
    w.height = attributes.height;
    shown.push_back(w);
  }
  return shown;
}

int DesktopScreen::ManagedWindowCount(const std::string& title) {
  int count = 0;
  // Each match adds the bool's value, 1 or 0.
  for (unsigned long id : ClientWindows()) count += Title(id) == title;
  return count;
}

uint32_t DesktopScreen::PixelAt(int x, int y) {
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  // Only the low 24 bits are kept, which drops anything the visual puts above the three colour
  // bytes.
  return static_cast<uint32_t>(pixel & 0xFFFFFF);
}

bool DesktopScreen::HasIcon(unsigned long window) {
  return !WindowListProperty(display_, window, "_NET_WM_ICON").empty();
}

Patch DesktopScreen::PatchAt(int x, int y) { return ClassifyPixel(PixelAt(x, y)); }

// Example: 0x102030 against 0x1A2030 differs only in red, by 0x1A minus 0x10, which is 10. With a
// tolerance of 24 they count as near.
bool PixelNear(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    const int difference =
        static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(difference) > tolerance) return false;
  }
  return true;
}

ScreenShot DesktopScreen::Grab(const ScreenWindow& window) {
  ScreenShot shot;
  // Only what lies on the screen can be read: a window may reach past its
  // edge (a frame above it pushes it down).
  const int screen_width = DisplayWidth(display_, DefaultScreen(display_));
  const int screen_height = DisplayHeight(display_, DefaultScreen(display_));
  // Example: a window at x = -10 that is 100 wide on a 1920-wide screen gives left = 0 and width =
  // min(90, 1920) - 0 = 90. A window wholly off screen gets a width of zero or less and returns an
  // empty shot.
  const int left = std::max(window.x, 0), top = std::max(window.y, 0);
  const int width = std::min(window.x + window.width, screen_width) - left;
  const int height = std::min(window.y + window.height, screen_height) - top;
  if (width <= 0 || height <= 0) return shot;
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), left, top,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
  if (!image) return shot;
  shot.x_ = left;
  shot.y_ = top;
  shot.width_ = width;
  shot.height_ = height;
  shot.pixels_.resize(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x)
      shot.pixels_[static_cast<size_t>(row) * width + x] =
          static_cast<uint32_t>(XGetPixel(image, x, row) & 0xFFFFFF);
  XDestroyImage(image);
  return shot;
}

uint32_t ScreenShot::PixelAt(int x, int y) const {
  x -= x_;
  y -= y_;
  // Coordinates are screen coordinates, shifted by the grabbed rectangle's origin before the
  // bounds check.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

// White and black are tested first. A channel between 110 and 150 is neither high nor low, so such
// pixels fall to Other. Example: 0xC83232 has r = 200 (high), g = 50 and b = 50 (both low), so it
// is Red.
Patch ClassifyPixel(uint32_t pixel) {
  int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  auto high = [](int c) { return c > 150; };
  auto low = [](int c) { return c < 110; };
  if (r > 190 && g > 190 && b > 190) return Patch::White;
  if (r < 70 && g < 70 && b < 70) return Patch::Black;
  if (high(r) && low(g) && low(b)) return Patch::Red;
  if (high(g) && low(r) && low(b)) return Patch::Green;
  if (high(b) && low(r) && low(g)) return Patch::Blue;
  return Patch::Other;
}

bool DesktopScreen::KeepsAbove(unsigned long window) {
  Atom above = XInternAtom(display_, "_NET_WM_STATE_ABOVE", False);
  // _NET_WM_STATE is a list of atoms, so ABOVE may sit anywhere in it.
  for (unsigned long atom : WindowListProperty(display_, window, "_NET_WM_STATE"))
    if (atom == above) return true;
  return false;
}

void DesktopScreen::RequestClose(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // from a pager or tool, as the window manager's own close
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display_);
}

const char* PatchName(Patch patch) {
  switch (patch) {
    case Patch::Red: return "red";
    case Patch::Green: return "green";
    case Patch::Blue: return "blue";
    case Patch::White: return "white";
    case Patch::Black: return "black";
    case Patch::Other: return "other";
  }
  // Reached only when patch holds a value outside the enumerators.
  return "?";
}
