// The window front end's picture: the VGA's frame shown at 4:3 with integer
// scaling, sharp at any window size, and only the parts that changed.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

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

// The parts of a frame that differ from the previous one: rectangles of
// frame pixels, each a run of rows with the columns that changed in them.
// Rows whose changes lie far apart stay separate rectangles, so that a few
// moving pixels cost a few small updates.
std::vector<PictureRect> ChangedRects(const host::Frame& before, const host::Frame& after);

// Whether an OpenGL renderer's name is one of Mesa's software rasterisers
// (a machine without a graphics processor, or a virtual display).
bool IsSoftwareRasteriser(const char* glRenderer);

// Presents frames in a window. With a graphics processor, pixels are first
// enlarged by a whole factor with nearest-neighbour sampling and then
// filtered down to the final size, so the uneven 1.2 vertical stretch of 400
// lines shows no doubled rows. Without one (SDL's software renderer, or
// OpenGL done by the processor), the picture is scaled once, nearest-
// neighbour, straight into the window's own pixels, and only the changed
// rectangles are scaled and sent to the display.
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
  // Shows the frame if it differs from the one shown last (or the window
  // needs a full redraw); returns whether anything was drawn. A shown frame
  // is kept (swapped with `frame`, which then holds an older picture).
  bool Present(host::Frame& frame);
  // The whole window is drawn again at the next Present (after a resize, an
  // expose or a change to full screen).
  void Invalidate() { invalid_ = true; }
  void ToggleFullScreen();
  // The picture's place in the window as last presented, in window
  // coordinates (for turning mouse positions into the picture's).
  PictureRect picture() const { return picture_; }
  SDL_Window* window() const { return window_; }
  const char* error() const { return error_; }
  // "framebuffer" for the window's own pixels, else SDL's renderer name.
  const std::string& drawnWith() const { return drawnWith_; }
  // The display's refresh rate in Hz (60 when the display does not say).
  int refreshRate() const;

 private:
  bool CreateWindow(const char* title, int scale, bool fullscreen);
  bool EnsureTextures(int frameWidth, int frameHeight, int factor);
  void PresentWithRenderer(const host::Frame& frame);
  void PresentToSurface(const host::Frame& frame, bool whole, const std::vector<PictureRect>& changed);
  void ScaleRect(const host::Frame& frame, SDL_Surface* surface, const PictureRect& place,
                 const PictureRect& source);
  void NotePicture(const PictureRect& place, int outputWidth, int outputHeight);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;      // null: the window's surface
  SDL_Texture* frameTexture_ = nullptr;   // the VGA's pixels
  SDL_Texture* scaledTexture_ = nullptr;  // enlarged by a whole factor
  int textureWidth_ = 0, textureHeight_ = 0, factor_ = 0;
  bool sharp_ = false;  // the two-step enlargement (with a GPU)
  host::Frame shown_;   // the frame on the screen
  bool invalid_ = true;
  // Surface drawing: the source column of every window column and the
  // source row of every window row, for the current placement.
  std::vector<int> sourceX_, sourceY_;
  PictureRect mapped_{0, 0, 0, 0};
  int mappedFrameWidth_ = 0, mappedFrameHeight_ = 0;
  std::vector<SDL_Rect> updates_;
  PictureRect picture_{0, 0, 640, 480};
  std::string drawnWith_;
  const char* error_ = "";
};

}  // namespace frontends
