#include "frame_picture.h"

#include "file_io.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace magtool {

const Rgb kMagazinePalette6[16] = {
    {5, 3, 10},   {28, 28, 10}, {2, 2, 17},   {36, 36, 10}, {4, 4, 24},    {44, 44, 10},
    {6, 6, 31},   {52, 52, 10}, {8, 8, 38},   {60, 60, 10}, {10, 10, 45},  {20, 10, 50},
    {40, 5, 5},   {63, 63, 63}, {63, 0, 0},   {63, 0, 63}};

Rgb MagazineColour(int colour) {
  const Rgb& c = kMagazinePalette6[colour];
  auto widen = [](uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); };
  return {widen(c.r), widen(c.g), widen(c.b)};
}

namespace {

// The palette colour within 3 of (r, g, b) in every component, or -1.
int ColourOf(uint8_t r, uint8_t g, uint8_t b) {
  for (int c = 0; c < 16; ++c) {
    Rgb p = MagazineColour(c);
    if (std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3) return c;
  }
  return -1;
}

// The rest of reading a PNG whose header was read, from the file or from
// memory; `path` names it in messages.
bool FinishFrameRead(png_image& image, const std::string& path, ColourPicture& picture, std::string& error,
                     int height = kFrameHeight) {
  if (image.width != kFrameWidth || image.height != static_cast<unsigned>(height)) {
    error = path + ": the picture is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
            (height == kFrameHeight
                 ? "; the frame picture is 640x56" +
                       std::string(image.width == kFrameWidth && image.height == kFrameHeight + 1
                                       ? " (640x57 is the screen view: say 'frame: screen' in the section "
                                         "'=== issue' of issue.txt, or pack it with --screen)"
                                       : "")
                 : "; the screen view of the frame picture is 640x57");
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  // Every byte is written by the reader: no need to clear them first. The
  // buffer has the one size a frame has and is kept between reads (a
  // sanitizer's allocator maps and unmaps a block this large every time).
  static const std::unique_ptr<uint8_t[]> rgba(new uint8_t[kFrameWidth * (kFrameHeight + 1) * 4]);
  if (!png_image_finish_read(&image, nullptr, rgba.get(), 0, nullptr)) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  picture.assign(kFrameWidth * height, 0);
  // Neighbouring pixels mostly share their colour: the last match is kept.
  uint32_t lastPixel = 0;
  int lastColour = -1;
  for (int i = 0; i < kFrameWidth * height; ++i) {
    const uint8_t* p = &rgba[i * 4];
    uint32_t pixel;
    std::memcpy(&pixel, p, sizeof pixel);
    int c = lastColour >= 0 && pixel == lastPixel ? lastColour : p[3] == 255 ? ColourOf(p[0], p[1], p[2]) : -1;
    lastPixel = pixel, lastColour = c;
    if (c < 0) {
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    "%s: pixel (%d, %d) is #%02X%02X%02X%s, not one of the 16 colours of the magazine screen "
                    "(see `magtool frame --help`)",
                    path.c_str(), i % kFrameWidth, i / kFrameWidth, p[0], p[1], p[2], p[3] == 255 ? "" : " and not opaque");
      error = buf;
      return false;
    }
    picture[i] = static_cast<uint8_t>(c);
  }
  return true;
}


}  // namespace

bool ReadFramePng(const std::string& path, ColourPicture& picture, std::string& error) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, error)) {
    error = path + ": not a readable PNG (" + error.substr(error.compare(0, path.size(), path) == 0 ? path.size() + 2 : 0) + ")";
    return false;
  }
  return ReadFramePngData(bytes, path, picture, error);
}

bool ReadFrameScreenPng(const std::string& path, ColourPicture& picture, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": not a readable PNG (" + image.message + ")";
    return false;
  }
  ColourPicture screen;
  if (!FinishFrameRead(image, path, screen, error, kFrameHeight + 1)) return false;
  // The picture's bytes fill the screen from pixel 176 of line 0 on.
  const int first = kFrameScreenOffset * 8, end = first + kFrameWidth * kFrameHeight;
  for (int i = 0; i < static_cast<int>(screen.size()); ++i) {
    if ((i >= first && i < end) || screen[i] == 0) continue;
    error = path + ": pixel (" + std::to_string(i % kFrameWidth) + ", " + std::to_string(i / kFrameWidth) +
            ") is drawn in colour " + std::to_string(screen[i]) +
            " where the screen shows no byte of the frame picture: it fills line 0 from pixel 176 to line 56 "
            "up to pixel 175; leave the rest in colour 0";
    return false;
  }
  picture.assign(screen.begin() + first, screen.begin() + end);
  return true;
}

bool ReadFramePngData(const std::string& bytes, const std::string& path, ColourPicture& picture,
                      std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    error.assign(path).append(": not a readable PNG (").append(image.message).append(")");
    return false;
  }
  return FinishFrameRead(image, path, picture, error);
}

bool WritePng(const std::string& path, const ColourPicture& picture, int width, int height, std::string& error) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int i = 0; i < width * height; ++i) {
    Rgb c = MagazineColour(picture[i] & 15);
    rgb[i * 3] = c.r, rgb[i * 3 + 1] = c.g, rgb[i * 3 + 2] = c.b;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  // Encoded in memory first, then written as every output file is.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    return false;
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    return false;
  }
  bytes.resize(size);
  return WriteWholeFile(path, bytes, error);
}

// A plane's byte holds 8 pixels, the leftmost in bit 7; both directions go a
// byte at a time.
std::string PackFrame(const ColourPicture& picture) {
  std::string file(kFrameFileBytes, '\0');
  for (int byte = 0; byte < kFramePlaneBytes; ++byte) {
    const uint8_t* pixels = &picture[static_cast<size_t>(byte) * 8];
    for (int plane = 0; plane < 4; ++plane) {
      unsigned bits = 0;
      for (int x = 0; x < 8; ++x) bits |= (pixels[x] >> plane & 1u) << (7 - x);
      file[plane * kFramePlaneBytes + byte] = static_cast<char>(bits);
    }
  }
  return file;
}

namespace {

// The 8 pixels of a plane byte, one byte each (0 or 1), the leftmost
// (bit 7) first in memory: the byte copied into every byte of a word, each
// copy masked to its own bit, and that bit carried up to bit 7 and shifted
// down to bit 0.
static_assert(std::endian::native == std::endian::little, "pixels are laid out as little-endian words");
uint64_t PixelsOfByte(uint64_t value) {
  const uint64_t mine = value * 0x0101010101010101u & 0x0102040810204080u;
  return (mine + 0x7F7F7F7F7F7F7F7Fu) >> 7 & 0x0101010101010101u;
}

// Writes the frame's pixels at out (kFrameWidth * kFrameHeight bytes). Eight
// groups of 8 pixels take eight bytes of each plane: they are read and
// written a word at a time.
static_assert(kFramePlaneBytes % 8 == 0, "a plane is read a word at a time");
void UnpackFrameInto(const std::string& file, uint8_t* out) {
  // A short file reads as if the rest were zero: the bytes it lacks set no
  // bits. Bytes past the four planes are not read.
  std::string padded;
  const std::string* planes = &file;
  if (file.size() < static_cast<size_t>(kFrameFileBytes)) {
    padded = file;
    padded.resize(kFrameFileBytes, '\0');
    planes = &padded;
  }
  const char* bytes = planes->data();
  for (int byte = 0; byte < kFramePlaneBytes; byte += 8) {
    uint64_t plane[4];
    for (int p = 0; p < 4; ++p) std::memcpy(&plane[p], bytes + p * kFramePlaneBytes + byte, sizeof plane[p]);
    uint64_t groups[8];
    for (int g = 0; g < 8; ++g) {
      groups[g] = PixelsOfByte(plane[0] >> 8 * g & 0xFF) | PixelsOfByte(plane[1] >> 8 * g & 0xFF) << 1 |
                  PixelsOfByte(plane[2] >> 8 * g & 0xFF) << 2 | PixelsOfByte(plane[3] >> 8 * g & 0xFF) << 3;
    }
    std::memcpy(out + static_cast<size_t>(byte) * 8, groups, sizeof groups);
  }
}

}  // namespace

ColourPicture UnpackFrame(const std::string& file) {
  ColourPicture picture(kFrameWidth * kFrameHeight);
  UnpackFrameInto(file, picture.data());
  return picture;
}

ColourPicture ScreenView(const std::string& file) {
  ColourPicture screen(kFrameWidth * (kFrameHeight + 1), 0);
  UnpackFrameInto(file, screen.data() + kFrameScreenOffset * 8);
  return screen;
}

}  // namespace magtool
