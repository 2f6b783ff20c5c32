// vpimageview FILE: shows one picture full screen on the primary screen,
// fitted without distortion on black. Escape, a click or closing the window
// ends it. Exit status 0, or 1 when the picture or the window cannot be had.
// The window's title is the file's name, so that a desktop can tell it.
#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>
#include <string>

#include "fit_rect.h"

namespace {

// Owns the SDL objects behind one shown picture. Show fills the fields in order, and any that stay
// null are skipped on destruction.
struct Viewer {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int image_w = 0, image_h = 0;

  // The objects are released in reverse order of creation: the texture belongs to the renderer,
  // and the renderer to the window.
  ~Viewer() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
  }

  // Redraws from scratch at the renderer's current output size, so each redraw fits the picture to
  // the area as it is at that moment.
  void Draw() {
    int area_w = 0, area_h = 0;
    SDL_GetRendererOutputSize(renderer, &area_w, &area_h);
    const FitRect fit = FitPicture(image_w, image_h, area_w, area_h);
    const SDL_Rect target{fit.x, fit.y, fit.w, fit.h};
    // Opaque black clears the whole area. This leaves bars around the picture wherever its
    // proportions differ from the screen's.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // A null source rectangle copies the whole texture, scaled into target.
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    SDL_RenderPresent(renderer);
  }
};

// Only '/' separates folders. "/photos/cat.png" gives "cat.png", and a name without a slash is
// returned whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Any mouse button ends the viewer, as do Escape, the window's close request and a quit request.
// Other keys are ignored.
bool Ends(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
    case SDL_MOUSEBUTTONDOWN: return true;
    case SDL_KEYDOWN: return event.key.keysym.sym == SDLK_ESCAPE;
    case SDL_WINDOWEVENT: return event.window.event == SDL_WINDOWEVENT_CLOSE;
    default: return false;
  }
}

int Show(const std::string& path) {
  SDL_Surface* picture = IMG_Load(path.c_str());
  if (!picture) {
    std::fprintf(stderr, "vpimageview: %s\n", IMG_GetError());
    return 1;
  }
  Viewer viewer;
  viewer.image_w = picture->w;
  viewer.image_h = picture->h;
  SDL_Rect screen{0, 0, 800, 600};
  SDL_GetDisplayBounds(0, &screen);
  viewer.window = SDL_CreateWindow(BaseName(path).c_str(), screen.x, screen.y, screen.w, screen.h,
                                   SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
  // Each step runs only when the one before it succeeded. The single check of texture therefore
  // covers a failed window, renderer or texture, and SDL_GetError describes whichever failed.
  if (viewer.window) viewer.renderer = SDL_CreateRenderer(viewer.window, -1, 0);
  if (viewer.renderer) viewer.texture = SDL_CreateTextureFromSurface(viewer.renderer, picture);
  // The surface is freed on both paths, because the texture keeps its own copy of the pixels.
  SDL_FreeSurface(picture);
  if (!viewer.texture) {
    std::fprintf(stderr, "vpimageview: %s\n", SDL_GetError());
    // Returning destroys whatever the Viewer did manage to create.
    return 1;
  }
  SDL_RaiseWindow(viewer.window);
  viewer.Draw();
  SDL_Event event;
  // Blocks until an event arrives instead of polling. Every window event, such as an exposure or a
  // resize, triggers a full redraw.
  while (SDL_WaitEvent(&event)) {
    if (Ends(event)) break;
    if (event.type == SDL_WINDOWEVENT) viewer.Draw();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vpimageview FILE\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "vpimageview: %s\n", SDL_GetError());
    return 1;
  }
  IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
  // Show returns before IMG_Quit and SDL_Quit run, so its Viewer has released its SDL objects by
  // then.
  const int result = Show(argv[1]);
  IMG_Quit();
  SDL_Quit();
  return result;
}
