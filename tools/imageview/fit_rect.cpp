/*
 * Computes the largest rectangle with the image's proportions that fits in the area, centred.
 * Non-positive sizes give the whole area.
 */
#include "fit_rect.h"

#include <cstdint>

FitRect FitPicture(int image_w, int image_h, int area_w, int area_h) {
  FitRect r{0, 0, area_w, area_h};
  if (image_w <= 0 || image_h <= 0 || area_w <= 0 || area_h <= 0) return r;
  // Compare area_w / area_h with image_w / image_h without rounding.
  if (static_cast<int64_t>(area_w) * image_h > static_cast<int64_t>(area_h) * image_w) {
    r.w = static_cast<int>(static_cast<int64_t>(area_h) * image_w / image_h);
    r.x = (area_w - r.w) / 2;
  } else {
    r.h = static_cast<int>(static_cast<int64_t>(area_w) * image_h / image_w);
    r.y = (area_h - r.h) / 2;
  }
  // A minimum of one pixel for extreme shapes.
  if (r.w < 1) r.w = 1;
  if (r.h < 1) r.h = 1;
  return r;
}
