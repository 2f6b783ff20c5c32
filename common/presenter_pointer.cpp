/*
 * Drags the pointer across a slide while Ctrl is held, for 5-byte packets 0xC1..0xC3. The two
 * 0..65535 values are first scaled onto the slide rectangle in screen pixels. The result is then
 * re-expressed as 0..65535 across the virtual desk for absolute virtual-desk mouse events.
 */
#include "presenter_pointer.h"

#include "platform/input.h"

int ProcessPresenterPointer(const uint8_t* payload, size_t size, const SlideArea& area,
                            HIDInputSink& sink) {
  if (size < 5) return 0;
  const uint8_t code = payload[0];
  if (code < 0xC1 || code > 0xC3) return 0;
  // Before any measurement the desk is unknown: dividing by it would place
  // the pointer nowhere meaningful.
  if (area.virtual_width <= 0 || area.virtual_height <= 0) return 0;
  const unsigned value1 = (payload[1] << 8) | payload[2];
  const unsigned value2 = (payload[3] << 8) | payload[4];
  // Example: left 100, right 1100, value1 32768 gives 100 + 1000 × 0.500008 = 600. With desk x 0
  // and width 1920, that point becomes 600/1920 × 65535, truncated to 20479.
  const int x = static_cast<int>(area.left +
                                 (area.right - area.left) * static_cast<double>(value1 / 65535.0f));
  const int y = static_cast<int>(area.top +
                                 (area.bottom - area.top) * static_cast<double>(value2 / 65535.0f));
  const int nx =
      static_cast<int>(static_cast<double>(x - area.virtual_x) / area.virtual_width * 65535.0);
  const int ny =
      static_cast<int>(static_cast<double>(y - area.virtual_y) / area.virtual_height * 65535.0);
  const uint32_t flags =
      platform::kMouseEventAbsolute | platform::kMouseEventVirtualDesk | platform::kMouseEventMove;
  switch (code) {
    case 0xC1:
      // Ctrl goes down before the button and comes up only after the release in 0xC3.
      sink.SendKey(platform::kVkControl, 0, 0);
      sink.SendMouse(flags | platform::kMouseEventLeftDown, nx, ny, 0);
      break;
    case 0xC2:
      sink.SendMouse(flags, nx, ny, 0);
      break;
    case 0xC3:
      sink.SendMouse(flags | platform::kMouseEventLeftUp, nx, ny, 0);
      sink.SendKey(platform::kVkControl, 0, platform::kKeyEventKeyUp);
      break;
  }
  return 0;
}
