// The emulator's pen shapes and its reading of the PC's echo datagrams.
#include <gtest/gtest.h>

#include <cmath>

#include "annotation_pen.h"

namespace {

TEST(AnnotationPen, LineRunsFromEndToEndInEvenSteps) {
  // Four steps give five points; index 2 lies halfway: x = 1000 + (3000 - 1000) / 2 = 2000 and y =
  // 2000 + (1000 - 2000) / 2 = 1500.
  const auto line = AnnotationPen::Line({1000, 2000}, {3000, 1000}, 4);
  ASSERT_EQ(line.size(), 5u);
  EXPECT_EQ(line.front().x, 1000);
  EXPECT_EQ(line.front().y, 2000);
  EXPECT_EQ(line[2].x, 2000);
  EXPECT_EQ(line[2].y, 1500);
  EXPECT_EQ(line.back().x, 3000);
  EXPECT_EQ(line.back().y, 1000);
}

TEST(AnnotationPen, CircleIsClosedOnItsRadiiAndStaysInRange) {
  // 120 steps give 121 points, the last repeating the first, and each point must fit the ellipse
  // with radius 14000 across and 20000 down to within 1%.
  const auto circle = AnnotationPen::Circle({32768, 32768}, 14000, 20000, 120);
  ASSERT_EQ(circle.size(), 121u);
  EXPECT_EQ(circle.front().x, circle.back().x);
  EXPECT_EQ(circle.front().y, circle.back().y);
  for (const PenPoint& p : circle) {
    const double dx = (p.x - 32768) / 14000.0, dy = (p.y - 32768) / 20000.0;
    EXPECT_NEAR(dx * dx + dy * dy, 1.0, 0.01);
  }
  // Near the edge the points are held inside 0..65535.
  for (const PenPoint& p : AnnotationPen::Circle({1000, 64000}, 5000, 5000, 16)) {
    // With centre y 64000 and radius 5000 the outline would reach 69000, so the 65535 bound is
    // exercised here.
    EXPECT_LE(p.x, 65535);
    EXPECT_LE(p.y, 65535);
  }
}

TEST(AnnotationPen, EchoDatagramsAreReadAndOtherMessagesAreNot) {
  ReceivedMessage echo;
  echo.kind = kKindByteStream;
  // Code byte, then x and y as big-endian 16-bit values: 0x12, 0x34 reads as 0x1234.
  echo.payload = {0xD2, 0x12, 0x34, 0xFF, 0x01};
  const auto read = AnnotationPen::EchoOf(echo);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->code, 0xD2);
  EXPECT_EQ(read->point.x, 0x1234);
  EXPECT_EQ(read->point.y, 0xFF01);

  ReceivedMessage keep_alive;
  keep_alive.kind = kKindByteStream;
  keep_alive.payload = {0x00};
  // A payload of one byte, another code byte and a JSON kind each give no echo.
  EXPECT_FALSE(AnnotationPen::EchoOf(keep_alive));
  ReceivedMessage other_code = echo;
  other_code.payload[0] = 0xD4;
  EXPECT_FALSE(AnnotationPen::EchoOf(other_code));
  ReceivedMessage json = echo;
  json.kind = kKindJson;
  EXPECT_FALSE(AnnotationPen::EchoOf(json));
}

}  // namespace
