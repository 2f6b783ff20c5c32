// Where a picture goes inside an area: as large as fits without distortion,
// centred.
#pragma once

struct FitRect {
  int x, y, w, h;
};

// Picture of image_w x image_h in an area of area_w x area_h (all > 0).
FitRect FitPicture(int image_w, int image_h, int area_w, int area_h);
