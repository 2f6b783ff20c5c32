/*
 * Tests the device-name checks. IsSafeDeviceName must refuse every entry of HostileNames and
 * accept ordinary names. ParseSlideImageName splits a relative folder from a slide number.
 * ParseSlideImageSize reads width and height from a key=value string.
 */
#include <gtest/gtest.h>

#include "hostile_names.h"
#include "receiver/core/device_names.h"

namespace {

TEST(DeviceNames, RefusesEveryHostileName) {
  for (const std::string& name : HostileNames()) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_FALSE(IsSafeDeviceName(name));
  }
}

TEST(DeviceNames, AcceptsOrdinaryNames) {
  for (const char* name : {"photo.JPG", "Report 2026 (final).docx", "..hidden", "a..b", "x.",
                           "名前.png", "C", "1:2.txt", "7f3a-uid-0001"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsSafeDeviceName(name));
  }
  // A 255-character name is still accepted.
  EXPECT_TRUE(IsSafeDeviceName(std::string(255, 'a')));
}

TEST(DeviceNames, SlideImageNameKeepsItsFolderInside) {
  auto name = ParseSlideImageName("deck/0003.jpg");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->folder, "deck");
  EXPECT_EQ(name->slide, 3);
  // Backslashes come back as forward slashes in the folder, and a trailing 12345 yields slide
  // 1234.
  name = ParseSlideImageName("a\\b/12345");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->folder, "a/b");
  EXPECT_EQ(name->slide, 1234);
  name = ParseSlideImageName("0007");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->folder, "");
  EXPECT_EQ(name->slide, 7);
  // Each of these is refused: parent references, absolute or drive-prefixed paths, an empty
  // segment, a trailing slash, an empty string and a dot segment.
  for (const char* bad : {"../0001", "deck/../../0001", "/tmp/0001", "C:/0001", "deck//0001",
                          "deck/", "", "deck/./0001"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseSlideImageName(bad));
  }
}

TEST(DeviceNames, SlideImageSize) {
  int w = -1, h = -1;
  ParseSlideImageSize("width=800;height=600", &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  // Both outputs are written on every call, so a missing or unreadable field comes back as 0
  // rather than keeping the previous value.
  ParseSlideImageSize("height=90", &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 90);
  ParseSlideImageSize("width=abc;height=", &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

}  // namespace
