#include "frontends/sdl/sdl_video.h"

#include <algorithm>

namespace frontends {

PictureRect NaturalSize(int frameWidth, int frameHeight) {
  (void)frameHeight;  // every mode fills the 4:3 screen
  return {0, 0, frameWidth, frameWidth * 3 / 4};
}

PictureRect PlacePicture(int frameWidth, int frameHeight, int windowWidth,
                         int windowHeight) {
  PictureRect natural = NaturalSize(frameWidth, frameHeight);
  int width, height;
  int scale = std::min(windowWidth / natural.width,
                       windowHeight / natural.height);
  if (scale >= 1) {
    width = natural.width * scale;
    height = natural.height * scale;
  } else if (windowWidth * 3 <= windowHeight * 4) {
    width = windowWidth;
    height = windowWidth * 3 / 4;
  } else {
    height = windowHeight;
    width = windowHeight * 4 / 3;
  }
  return {(windowWidth - width) / 2, (windowHeight - height) / 2, width,
          height};
}

Screen::~Screen() {
  if (scaledTexture_) SDL_DestroyTexture(scaledTexture_);
  if (frameTexture_) SDL_DestroyTexture(frameTexture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool Screen::Open(const char* title, int requestedScale, bool fullscreen) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error_ = SDL_GetError();
    return false;
  }
  int scale = requestedScale > 0 ? requestedScale : 1;
  SDL_Rect usable;
  if (requestedScale <= 0 && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    // Leave room for the window's decorations.
    scale = std::max(1, std::min((usable.w - 32) / 640, (usable.h - 64) / 480));
  }
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                 (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (!window_) {
    error_ = SDL_GetError();
    return false;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) {
    error_ = SDL_GetError();
    return false;
  }
  // Without a graphics processor the two-step enlargement costs more than a
  // frame's time; there the picture is scaled once, nearest-neighbour.
  SDL_RendererInfo info;
  sharp_ = SDL_GetRendererInfo(renderer_, &info) == 0 &&
           !(info.flags & SDL_RENDERER_SOFTWARE) &&
           (info.flags & SDL_RENDERER_TARGETTEXTURE);
  SDL_ShowCursor(SDL_DISABLE);  // the emulated driver draws its own pointer
  return true;
}

bool Screen::EnsureTextures(int frameWidth, int frameHeight, int factor) {
  if (frameTexture_ && frameWidth == textureWidth_ &&
      frameHeight == textureHeight_ && factor == factor_) {
    return true;
  }
  if (scaledTexture_) SDL_DestroyTexture(scaledTexture_);
  if (frameTexture_) SDL_DestroyTexture(frameTexture_);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  frameTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                    SDL_TEXTUREACCESS_STREAMING, frameWidth,
                                    frameHeight);
  scaledTexture_ = nullptr;
  if (sharp_) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    scaledTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_TARGET,
                                       frameWidth * factor,
                                       frameHeight * factor);
  }
  textureWidth_ = frameWidth;
  textureHeight_ = frameHeight;
  factor_ = factor;
  return frameTexture_ && (scaledTexture_ || !sharp_);
}

void Screen::Present(const host::Frame& frame) {
  if (!renderer_ || frame.width <= 0 || frame.height <= 0) return;
  int outputWidth, outputHeight;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  PictureRect place =
      PlacePicture(frame.width, frame.height, outputWidth, outputHeight);
  // Enlarge by the whole factor that reaches the final height, at most 4.
  int factor = std::clamp((place.height + frame.height - 1) / frame.height, 1, 4);
  if (!EnsureTextures(frame.width, frame.height, factor)) return;
  SDL_UpdateTexture(frameTexture_, nullptr, frame.pixels.data(),
                    frame.width * 4);
  SDL_Texture* shown = frameTexture_;
  if (sharp_) {
    SDL_SetRenderTarget(renderer_, scaledTexture_);
    SDL_RenderCopy(renderer_, frameTexture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    shown = scaledTexture_;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect dest{place.x, place.y, place.width, place.height};
  SDL_RenderCopy(renderer_, shown, nullptr, &dest);
  SDL_RenderPresent(renderer_);
  // Mouse positions arrive in window coordinates, which differ from the
  // renderer's pixels on high-density displays.
  int windowWidth, windowHeight;
  SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
  double sx = double(windowWidth) / outputWidth;
  double sy = double(windowHeight) / outputHeight;
  picture_ = {int(place.x * sx), int(place.y * sy), int(place.width * sx),
              int(place.height * sy)};
}

void Screen::ToggleFullScreen() {
  if (!window_) return;
  bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace frontends
