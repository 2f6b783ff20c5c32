/*
 * Loads the image with SDL_image and converts it to RGB888, so each pixel is one 32-bit word, then
 * reads the width, the height and the pixel at row h/2, column w/2, masked to 0xRRGGBB.
 */
#include "jpeg_image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

bool ReadJpeg(const std::string& path, JpegFacts* facts) {
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (loaded == nullptr) return false;
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
  SDL_FreeSurface(loaded);
  if (rgb == nullptr) return false;
  facts->width = rgb->w;
  facts->height = rgb->h;
  const auto* row = static_cast<const uint8_t*>(rgb->pixels) + (rgb->h / 2) * rgb->pitch;
  facts->centre = reinterpret_cast<const uint32_t*>(row)[rgb->w / 2] & 0xFFFFFF;
  SDL_FreeSurface(rgb);
  return true;
}
