// The device's pen over the PC's screen (act 6): start and stop drawing,
// colour, eraser and width, and strokes of pen packets; the PC's answers and
// the echo of strokes drawn at the PC itself. Works over a paired
// DeviceEmulator.
//
// Pen packet (byte stream, UDP), and the PC's echo of its own strokes:
//   | code | x hi | x lo | y hi | y lo |   code 0xD1 down, 0xD2 move, 0xD3 up
//                                         (0xE1..0xE3 over the slide show);
//                                         x, y 0..65535 across the area
// Answers (act 6): cmd 20 "state" "on"/"off", cmd 21 the colour, cmd 22 the
// eraser, cmd 23 the width.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device_emulator.h"

struct PenPoint {
  uint16_t x = 0, y = 0;  // 0..65535 across the area
};

struct PenEcho {
  uint8_t code = 0;  // 0xD1 down, 0xD2 move, 0xD3 up
  PenPoint point;
};

class AnnotationPen {
 public:
  static constexpr int kCmdState = 20;

  explicit AnnotationPen(DeviceEmulator& device) : device_(device) {}

  // option 0 annotates the screen, 2 the running slide show. 0 when sent.
  int Start(int option = 0);
  int Stop();
  // The colour as the phone sends it: decimal texts.
  int SetColour(int r, int g, int b);
  int Eraser();
  int SetWidth(int width);
  int Send(int cmd, Json::Value fields = Json::Value(Json::objectValue));

  // Pen down at the first point, moves through the others, up at the last,
  // pausing pause_ms between packets (a phone sends about 120 a second).
  // pen_class 0xD0 (screen) or 0xE0 (slide). False when a packet could not go.
  bool Stroke(const std::vector<PenPoint>& points, uint8_t pen_class = kClassScreenPen,
              int pause_ms = 0);
  bool SendPen(uint8_t code, PenPoint point);

  // Shapes in 0..65535 coordinates: steps + 1 points from `from` to `to`, and
  // a closed circle (ellipse on a wide screen) of steps + 1 points.
  static std::vector<PenPoint> Line(PenPoint from, PenPoint to, int steps);
  static std::vector<PenPoint> Circle(PenPoint centre, int radius_x, int radius_y, int steps);

  // The "state" of the next act 6 cmd 20 answer from from_index on; empty on time-out.
  std::string WaitState(uint32_t timeout_ms, size_t from_index = 0, size_t* found_index = nullptr);
  // The next answer with cmd from from_index on.
  std::optional<Json::Value> WaitAnswer(int cmd, uint32_t timeout_ms, size_t from_index = 0);
  // The PC's echo datagrams received so far, from from_index on, in order.
  std::vector<PenEcho> Echoes(size_t from_index = 0) const;
  // An echo datagram's content; empty for other messages.
  static std::optional<PenEcho> EchoOf(const ReceivedMessage& message);

 private:
  DeviceEmulator& device_;
};
