// A JPG file as tests look at it: its size and the colour at its centre.
#pragma once

#include <cstdint>
#include <string>

struct JpegFacts {
  int width = 0, height = 0;
  uint32_t centre = 0;  // 0xRRGGBB
};

// False when the file is missing or not an image.
bool ReadJpeg(const std::string& path, JpegFacts* facts);
