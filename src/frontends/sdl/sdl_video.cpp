#include "frontends/sdl/sdl_video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace frontends {

namespace {

// Rows next to each other go into one rectangle while that adds no more
// than this many columns nobody changed.
constexpr int kMergeSlack = 32;
constexpr uint32_t kGlRenderer = 0x1F01;  // glGetString(GL_RENDERER)

}  // namespace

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

std::vector<PictureRect> ChangedRects(const host::Frame& before, const host::Frame& after) {
  std::vector<PictureRect> rects;
  if (before.width != after.width || before.height != after.height ||
      before.pixels.size() != after.pixels.size()) {
    rects.push_back({0, 0, after.width, after.height});
    return rects;
  }
  const int width = after.width;
  PictureRect band{0, 0, 0, 0};
  bool open = false;
  for (int y = 0; y < after.height; ++y) {
    const uint32_t* a = &before.pixels[size_t(y) * width];
    const uint32_t* b = &after.pixels[size_t(y) * width];
    if (std::memcmp(a, b, size_t(width) * 4) == 0) {
      if (open) rects.push_back(band);
      open = false;
      continue;
    }
    int first = 0, last = width - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    if (open) {
      int left = std::min(band.x, first);
      int right = std::max(band.x + band.width - 1, last);
      if (right - left + 1 <= band.width + (last - first + 1) + kMergeSlack) {
        band.x = left;
        band.width = right - left + 1;
        ++band.height;
        continue;
      }
      rects.push_back(band);
    }
    band = {first, y, last - first + 1, 1};
    open = true;
  }
  if (open) rects.push_back(band);
  return rects;
}

bool IsSoftwareRasteriser(const char* glRenderer) {
  if (!glRenderer) return false;
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (std::strstr(glRenderer, name)) return true;
  }
  return false;
}

Screen::~Screen() {
  if (scaledTexture_) SDL_DestroyTexture(scaledTexture_);
  if (frameTexture_) SDL_DestroyTexture(frameTexture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool Screen::CreateWindow(const char* title, int requestedScale, bool fullscreen) {
  int scale = requestedScale > 0 ? requestedScale : 1;
  SDL_Rect usable;
  if (requestedScale <= 0 && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    // Leave room for the window's decorations.
    scale = std::max(1, std::min((usable.w - 32) / 640, (usable.h - 64) / 480));
  }
  // Hidden until the way of drawing is settled (that may take a new window).
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN |
                                 (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (!window_) error_ = SDL_GetError();
  return window_ != nullptr;
}

bool Screen::Open(const char* title, int scale, bool fullscreen) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error_ = SDL_GetError();
    return false;
  }
  // SDL would back a window's own pixels with an OpenGL texture (decided
  // once, at the first use); the display's shared-memory image takes only
  // the changed rectangles. The environment may still say otherwise.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (!CreateWindow(title, scale, fullscreen)) return false;
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  bool software = true;
  SDL_RendererInfo info;
  if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
    software = info.flags & SDL_RENDERER_SOFTWARE;
    // OpenGL done by the processor is no cheaper than SDL's own software
    // drawing and costs far more than drawing only what changed. Someone
    // who names a renderer gets it.
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    bool named = asked && *asked && std::strcmp(asked, "software") != 0;
    if (!software && !named && std::strncmp(info.name, "opengl", 6) == 0) {
      using GetString = const unsigned char* (*)(unsigned);
      auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
      software = getString && IsSoftwareRasteriser(reinterpret_cast<const char*>(getString(kGlRenderer)));
    }
    sharp_ = !software && (info.flags & SDL_RENDERER_TARGETTEXTURE);
    drawnWith_ = info.name;
  }
  if (software) {
    // A window of its own: one that has carried an OpenGL context cannot
    // always give its pixels to SDL's framebuffer.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (!CreateWindow(title, scale, fullscreen)) return false;
    SDL_ShowWindow(window_);
    if (!SDL_GetWindowSurface(window_)) {
      error_ = SDL_GetError();
      return false;
    }
    drawnWith_ = "framebuffer";
  } else {
    SDL_ShowWindow(window_);
  }
  SDL_ShowCursor(SDL_DISABLE);  // the emulated driver draws its own pointer
  invalid_ = true;
  return true;
}

int Screen::refreshRate() const {
  SDL_DisplayMode mode;
  if (window_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate >= 30 &&
      mode.refresh_rate <= 500) {
    return mode.refresh_rate;
  }
  return 60;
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

bool Screen::Present(host::Frame& frame) {
  if (!window_ || frame.width <= 0 || frame.height <= 0) return false;
  bool whole = invalid_ || frame.width != shown_.width || frame.height != shown_.height;
  std::vector<PictureRect> changed;
  if (!whole) {
    changed = ChangedRects(shown_, frame);
    if (changed.empty()) return false;
  }
  if (renderer_) {
    PresentWithRenderer(frame);
  } else {
    PresentToSurface(frame, whole, changed);
  }
  std::swap(shown_, frame);
  invalid_ = false;
  return true;
}

void Screen::PresentWithRenderer(const host::Frame& frame) {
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
  NotePicture(place, outputWidth, outputHeight);
}

void Screen::PresentToSurface(const host::Frame& frame, bool whole,
                              const std::vector<PictureRect>& changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  PictureRect place = PlacePicture(frame.width, frame.height, surface->w, surface->h);
  if (place.x != mapped_.x || place.y != mapped_.y || place.width != mapped_.width ||
      place.height != mapped_.height || frame.width != mappedFrameWidth_ ||
      frame.height != mappedFrameHeight_) {
    sourceX_.resize(place.width);
    sourceY_.resize(place.height);
    for (int x = 0; x < place.width; ++x) sourceX_[x] = int(int64_t(x) * frame.width / place.width);
    for (int y = 0; y < place.height; ++y) sourceY_[y] = int(int64_t(y) * frame.height / place.height);
    mapped_ = place;
    mappedFrameWidth_ = frame.width;
    mappedFrameHeight_ = frame.height;
    whole = true;
  }
  updates_.clear();
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (whole) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    ScaleRect(frame, surface, place, {0, 0, frame.width, frame.height});
    updates_.assign(1, SDL_Rect{0, 0, surface->w, surface->h});
  } else {
    for (const PictureRect& r : changed) ScaleRect(frame, surface, place, r);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!updates_.empty()) SDL_UpdateWindowSurfaceRects(window_, updates_.data(), int(updates_.size()));
  NotePicture(place, surface->w, surface->h);
}

// Nearest-neighbour: window pixel (x, y) of the picture shows frame pixel
// (x * frame width / picture width, y * frame height / picture height).
// Scales the window pixels that show `source` and notes them for update.
void Screen::ScaleRect(const host::Frame& frame, SDL_Surface* surface, const PictureRect& place,
                       const PictureRect& source) {
  auto firstShowing = [](int sourceStart, int sourceSize, int placeSize) {
    return int((int64_t(sourceStart) * placeSize + sourceSize - 1) / sourceSize);
  };
  int x0 = firstShowing(source.x, frame.width, place.width);
  int x1 = firstShowing(source.x + source.width, frame.width, place.width);
  int y0 = firstShowing(source.y, frame.height, place.height);
  int y1 = firstShowing(source.y + source.height, frame.height, place.height);
  if (x0 >= x1 || y0 >= y1) return;
  const SDL_PixelFormat* format = surface->format;
  bool direct = format->BytesPerPixel == 4 && format->Rmask == 0xFF0000 && format->Gmask == 0xFF00 &&
                format->Bmask == 0xFF;
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  int previousSource = -1;
  uint32_t* previousRow = nullptr;
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(place.y + y) * surface->pitch) + place.x;
    int sy = sourceY_[y];
    if (sy == previousSource && format->BytesPerPixel == 4) {
      std::memcpy(row + x0, previousRow + x0, size_t(x1 - x0) * 4);
      continue;
    }
    const uint32_t* from = &frame.pixels[size_t(sy) * frame.width];
    if (direct) {
      for (int x = x0; x < x1; ++x) row[x] = from[sourceX_[x]];
    } else {
      for (int x = x0; x < x1; ++x) {
        uint32_t rgb = from[sourceX_[x]];
        uint32_t value = SDL_MapRGB(format, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
        uint8_t* at = pixels + size_t(place.y + y) * surface->pitch + size_t(place.x + x) * format->BytesPerPixel;
        std::memcpy(at, &value, format->BytesPerPixel);  // little-endian hosts
      }
    }
    previousSource = sy;
    previousRow = row;
  }
  updates_.push_back(SDL_Rect{place.x + x0, place.y + y0, x1 - x0, y1 - y0});
}

// Mouse positions arrive in window coordinates, which differ from the
// drawing's pixels on high-density displays.
void Screen::NotePicture(const PictureRect& place, int outputWidth, int outputHeight) {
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
  invalid_ = true;
}

}  // namespace frontends
