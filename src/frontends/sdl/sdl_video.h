// The window front end's picture: the VGA's frame shown at 4:3 with integer
// scaling, sharp at any window size.
#pragma once

#include <SDL.h>

#include "platform/host/machine.h"

namespace frontends {

struct PictureRect {
  int x, y, width, height;
};

// The 4:3 size at which a frame of the given resolution is shown at scale 1:
// its width, and three quarters of it as height (640x400 -> 640x480,
// 320x200 -> 320x240, 720x400 -> 720x540).
PictureRect NaturalSize(int frameWidth, int frameHeight);

// Where the picture goes in a window (or screen) of the given size: the
// largest whole multiple of the natural size that fits, centred; a window
// smaller than the natural size gets the largest 4:3 rectangle that fits.
PictureRect PlacePicture(int frameWidth, int frameHeight, int windowWidth,
                         int windowHeight);

// Presents frames in a window. Pixels are first enlarged by a whole factor
// with nearest-neighbour sampling and then filtered down to the final size,
// so the uneven 1.2 vertical stretch of 400 lines shows no doubled rows
// (with a software renderer: one nearest-neighbour scaling).
class Screen {
 public:
  Screen() = default;
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Creates the window at the given whole scale of 640x480, or (scale 0)
  // the largest that fits the desktop. False (with the reason in error())
  // if that fails.
  bool Open(const char* title, int scale, bool fullscreen);
  void Present(const host::Frame& frame);
  void ToggleFullScreen();
  // The picture's place in the window as last presented, in window
  // coordinates (for turning mouse positions into the picture's).
  PictureRect picture() const { return picture_; }
  SDL_Window* window() const { return window_; }
  const char* error() const { return error_; }

 private:
  bool EnsureTextures(int frameWidth, int frameHeight, int factor);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frameTexture_ = nullptr;  // the VGA's pixels
  SDL_Texture* scaledTexture_ = nullptr;  // enlarged by a whole factor
  int textureWidth_ = 0, textureHeight_ = 0, factor_ = 0;
  bool sharp_ = false;  // the two-step enlargement (with a GPU)
  PictureRect picture_{0, 0, 640, 480};
  const char* error_ = "";
};

}  // namespace frontends
