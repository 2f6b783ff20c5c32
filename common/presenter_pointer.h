// The presenter's pointer (byte-stream class 0xC0): the device drags across
// the running slide with the Ctrl key held, for the show's own pointer tools.
//
//   +------+---------+---------+   code 0xC1 press, 0xC2 move, 0xC3 release
//   | code | value 1 | value 2 |   values big-endian 0..65535 across the slide
//   +------+---------+---------+   rectangle (left to right, top to bottom)
//      0     1     2   3     4
//
// The point is placed on the slide rectangle and sent as an absolute position
// on the virtual desk. Compiled into the receiver (with the rectangle measured
// at each show start) and into the service program (whose rectangle stays
// zero).
#pragma once

#include <cstddef>
#include <cstdint>

#include "hid_input_sink.h"

struct SlideArea {
  // The part of the show window the slide covers, screen pixels.
  int left = 0, top = 0, right = 0, bottom = 0;
  // The virtual desk, as when the rectangle was measured.
  int virtual_x = 0, virtual_y = 0, virtual_width = 0, virtual_height = 0;
};

// Executes one class 0xC0 packet. Packets shorter than 5 bytes, other codes,
// and an area without a virtual desk (nothing measured yet) do nothing.
// Returns 0.
int ProcessPresenterPointer(const uint8_t* payload, size_t size, const SlideArea& area,
                            HIDInputSink& sink);
