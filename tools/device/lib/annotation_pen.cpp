/*
 * Drives the pen over the PC's screen through a paired DeviceEmulator. Commands are act 6 JSON
 * sent over TCP, and pen points are 5-byte byte-stream datagrams over UDP. Line and Circle build
 * point lists in 0..65535 coordinates for Stroke. Answers and the PC's echoes are read back from
 * the emulator's message log. A from_index lets a caller look only at messages after a send it
 * made.
 */
#include "annotation_pen.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "common/device_json.h"
#include "common/device_protocol.h"

namespace {

// A pen code is the class ORed with the action, for example 0xD0 | kDown gives 0xD1.
constexpr int kCmdStart = 0, kCmdStop = 1, kCmdColour = 2, kCmdEraser = 3, kCmdWidth = 4;
constexpr uint8_t kDown = 1, kMove = 2, kUp = 3;

uint16_t Clamp16(double value) {
  return static_cast<uint16_t>(std::lround(std::fmin(65535.0, std::fmax(0.0, value))));
}

}  // namespace

int AnnotationPen::Send(int cmd, Json::Value fields) {
  Json::Value message = MakeCommand(kActAnnotation, cmd);
  // A field with the same name as one of the command's own members replaces it.
  for (const std::string& name : fields.getMemberNames()) message[name] = fields[name];
  return device_.SendJson(message, DeviceChannel::Tcp);
}

int AnnotationPen::Start(int option) {
  Json::Value fields(Json::objectValue);
  fields["option"] = option;
  return Send(kCmdStart, fields);
}

int AnnotationPen::Stop() { return Send(kCmdStop); }

int AnnotationPen::SetColour(int r, int g, int b) {
  Json::Value fields(Json::objectValue);
  fields["r"] = std::to_string(r);
  fields["g"] = std::to_string(g);
  fields["b"] = std::to_string(b);
  return Send(kCmdColour, fields);
}

int AnnotationPen::Eraser() { return Send(kCmdEraser); }

int AnnotationPen::SetWidth(int width) {
  Json::Value fields(Json::objectValue);
  fields["width"] = width;
  return Send(kCmdWidth, fields);
}

bool AnnotationPen::SendPen(uint8_t code, PenPoint point) {
  // Coordinates go high byte first, so x 0x1234 is sent as 0x12 then 0x34.
  return device_.SendByteStream({code, static_cast<uint8_t>(point.x >> 8),
                                 static_cast<uint8_t>(point.x), static_cast<uint8_t>(point.y >> 8),
                                 static_cast<uint8_t>(point.y)}) == 0;
}

bool AnnotationPen::Stroke(const std::vector<PenPoint>& points, uint8_t pen_class, int pause_ms) {
  if (points.empty()) return true;
  const auto pause = [pause_ms] {
    if (pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  };
  // A failed packet does not stop the stroke. Every point and the final up are still sent, and the
  // result reports the failure.
  bool sent = SendPen(pen_class | kDown, points.front());
  for (size_t i = 1; i < points.size(); ++i) {
    pause();
    sent &= SendPen(pen_class | kMove, points[i]);
  }
  pause();
  return SendPen(pen_class | kUp, points.back()) && sent;
}

std::vector<PenPoint> AnnotationPen::Line(PenPoint from, PenPoint to, int steps) {
  std::vector<PenPoint> points;
  // Fewer than 1 step is raised to 1. Line({0,0},{100,0},4) gives x values 0, 25, 50, 75 and 100.
  if (steps < 1) steps = 1;
  for (int i = 0; i <= steps; ++i)
    points.push_back({Clamp16(from.x + (to.x - from.x) * static_cast<double>(i) / steps),
                      Clamp16(from.y + (to.y - from.y) * static_cast<double>(i) / steps)});
  return points;
}

std::vector<PenPoint> AnnotationPen::Circle(PenPoint centre, int radius_x, int radius_y,
                                            int steps) {
  std::vector<PenPoint> points;
  // At least 3 steps are used. The last point (angle 2π) repeats the first, which closes the
  // shape. Drawing starts at centre.x + radius_x, and points past the edge are clamped.
  if (steps < 3) steps = 3;
  for (int i = 0; i <= steps; ++i) {
    const double angle = 2 * M_PI * i / steps;
    points.push_back({Clamp16(centre.x + radius_x * std::cos(angle)),
                      Clamp16(centre.y + radius_y * std::sin(angle))});
  }
  return points;
}

std::optional<Json::Value> AnnotationPen::WaitAnswer(int cmd, uint32_t timeout_ms,
                                                     size_t from_index) {
  auto found = device_.WaitForCommand(kActAnnotation, cmd, timeout_ms, from_index);
  if (!found) return std::nullopt;
  return found->json;
}

std::string AnnotationPen::WaitState(uint32_t timeout_ms, size_t from_index, size_t* found_index) {
  auto found = device_.WaitFor(
      [](const ReceivedMessage& m) { return m.IsCommand(kActAnnotation, kCmdState); }, timeout_ms,
      from_index, found_index);
  return found ? JsonString(found->json, "state") : std::string();
}

std::optional<PenEcho> AnnotationPen::EchoOf(const ReceivedMessage& message) {
  // Only byte-stream messages with exactly 5 bytes and a screen code 0xD1..0xD3 count. Slide-show
  // codes 0xE1..0xE3 are rejected.
  if (message.kind != kKindByteStream || message.payload.size() != 5) return std::nullopt;
  const uint8_t code = message.payload[0];
  if (code < 0xD1 || code > 0xD3) return std::nullopt;
  const auto value = [&](size_t at) {
    return static_cast<uint16_t>(message.payload[at] << 8 | message.payload[at + 1]);
  };
  return PenEcho{code, {value(1), value(3)}};
}

std::vector<PenEcho> AnnotationPen::Echoes(size_t from_index) const {
  std::vector<PenEcho> echoes;
  // Copies the whole log under the emulator's lock, then scans the copy.
  const std::vector<ReceivedMessage> messages = device_.Messages();
  for (size_t i = from_index; i < messages.size(); ++i)
    if (std::optional<PenEcho> echo = EchoOf(messages[i])) echoes.push_back(*echo);
  return echoes;
}
