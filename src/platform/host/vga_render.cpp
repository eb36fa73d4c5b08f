// Turns video memory and registers into the picture the monitor shows: the
// attribute controller's palette and colour select in front of the DAC,
// text with 9-dot cells, blinking and the hardware cursor, the planar modes
// with their line doubling from CRTC register 9, and the mouse driver's
// pointer on top.
#include <array>
#include <cstring>

#include "platform/host/vga.h"

namespace host {
namespace {

// The driver's default graphics pointer, an arrow: screen mask (AND) and
// cursor mask (XOR), bit 15 the leftmost pixel; hot spot at its tip.
constexpr uint16_t kArrowScreenMask[16] = {0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF,
                                           0x00FF, 0x007F, 0x003F, 0x001F, 0x01FF, 0x10FF,
                                           0x30FF, 0xF87F, 0xF87F, 0xFC7F};
constexpr uint16_t kArrowCursorMask[16] = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00,
                                           0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600,
                                           0x0600, 0x0300, 0x0300, 0x0000};

uint8_t Expand6(uint8_t component) {
  return static_cast<uint8_t>((component << 2) | (component >> 4));
}

}  // namespace

uint32_t Vga::DacToRgb(uint8_t index) const {
  const DacColour& c = dac_[index & pelMask_];
  return (uint32_t{Expand6(c.red)} << 16) | (uint32_t{Expand6(c.green)} << 8) | Expand6(c.blue);
}

// Attribute controller: colour number -> palette register -> DAC index.
uint8_t Vga::ColourToDac(uint8_t colour) const {
  uint8_t modeControl = attribute_[0x10];
  uint8_t colourSelect = attribute_[0x14];
  uint8_t value = attribute_[colour & attribute_[0x12] & 0x0F];
  uint8_t index = value & 0x3F;
  if (modeControl & 0x80) index = static_cast<uint8_t>((index & 0x0F) | ((colourSelect & 0x03) << 4));
  return static_cast<uint8_t>(index | ((colourSelect & 0x0C) << 4));
}

void Vga::Render(uint64_t now, const PointerOverlay& pointer, Frame& frame) const {
  if (textMode())
    RenderText(now, pointer, frame);
  else
    RenderPlanar(pointer, frame);
}

void Vga::RenderText(uint64_t now, const PointerOverlay& pointer, Frame& frame) const {
  const int columns = crtc_[0x01] + 1;
  const int cellWidth = (sequencer_[1] & 0x01) ? 8 : 9;
  const int cellHeight = (crtc_[0x09] & 0x1F) + 1;
  const int rows = 400 / cellHeight;
  const int stride = crtc_[0x13] * 2;  // characters a row
  const uint16_t start = static_cast<uint16_t>((crtc_[0x0C] << 8) | crtc_[0x0D]);
  const uint64_t frameNumber = FrameNumber(now);
  const bool blinkEnabled = attribute_[0x10] & 0x08;
  const bool lineGraphics = attribute_[0x10] & 0x04;
  const bool blinkPhaseOn = (frameNumber / 16) % 2 == 0;  // characters: 16 frames on, 16 off
  const bool cursorPhaseOn = (frameNumber / 8) % 2 == 0;  // cursor: 8 frames on, 8 off
  const int cursorStart = crtc_[0x0A] & 0x1F;
  const int cursorEnd = crtc_[0x0B] & 0x1F;
  const bool cursorEnabled = !(crtc_[0x0A] & 0x20) && cursorStart <= cursorEnd && cursorPhaseOn;
  const int cursorCell = static_cast<int>(cursorOffset()) - start;

  int pointerCell = -1;
  if (pointer.visible) pointerCell = (pointer.y / 8) * stride + pointer.x / 8;

  frame.width = columns * cellWidth;
  frame.height = rows * cellHeight;
  // Every pixel is drawn below: a reused frame need not be cleared first.
  frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      int cell = row * stride + column;
      uint32_t address = ((start + cell) * 2u) & (kTextSize - 1);
      uint8_t character = text_[address];
      uint8_t attribute = text_[address + 1];
      if (cell == pointerCell) attribute = static_cast<uint8_t>((attribute & 0x77) ^ 0x77);
      uint8_t foreground = attribute & 0x0F;
      uint8_t background = attribute >> 4;
      bool hidden = false;
      if (blinkEnabled) {
        background &= 0x07;
        hidden = (attribute & 0x80) && !blinkPhaseOn;
      }
      uint32_t fg = DacToRgb(ColourToDac(foreground));
      uint32_t bg = DacToRgb(ColourToDac(background));
      const uint8_t* glyph = romFont_ + character * 16;
      for (int line = 0; line < cellHeight; ++line) {
        uint8_t bits = line < 16 ? glyph[line] : 0;
        if (hidden) bits = 0;
        bool cursorLine = cursorEnabled && cell == cursorCell && line >= cursorStart && line <= cursorEnd;
        uint32_t* out = &frame.pixels[static_cast<size_t>(row * cellHeight + line) * frame.width + column * cellWidth];
        for (int x = 0; x < 8; ++x) out[x] = (cursorLine || (bits & (0x80 >> x))) ? fg : bg;
        if (cellWidth == 9) {
          // The ninth dot repeats the eighth only for the line-drawing characters.
          bool ninth = lineGraphics && character >= 0xC0 && character <= 0xDF && (bits & 0x01);
          out[8] = (cursorLine || ninth) ? fg : bg;
        }
      }
    }
  }
}

void Vga::RenderPlanar(const PointerOverlay& pointer, Frame& frame) const {
  const int width = (crtc_[0x01] + 1) * 8;
  const int scanLinesPerRow = ((crtc_[0x09] & 0x1F) + 1) * ((crtc_[0x09] & 0x80) ? 2 : 1);
  const int displayed = crtc_[0x12] + ((crtc_[0x07] & 0x02) ? 0x100 : 0) + ((crtc_[0x07] & 0x40) ? 0x200 : 0) + 1;
  const int height = displayed / scanLinesPerRow;
  const int stride = crtc_[0x13] * 2;
  const uint16_t start = static_cast<uint16_t>((crtc_[0x0C] << 8) | crtc_[0x0D]);

  // Eight pixels at a time: each plane byte spreads its bits over the eight
  // colour bytes of a 64-bit word (leftmost pixel in the lowest byte).
  static const auto kSpread = [] {
    std::array<uint64_t, 256> table{};
    for (int b = 0; b < 256; ++b)
      for (int x = 0; x < 8; ++x)
        if (b & (0x80 >> x)) table[b] |= uint64_t{1} << (8 * x);
    return table;
  }();
  uint32_t rgb[16];
  for (int c = 0; c < 16; ++c) rgb[c] = DacToRgb(ColourToDac(static_cast<uint8_t>(c)));
  // Two pixels at a time: the colours of every pair of colour numbers (the
  // left pixel's number in the low nibble of the index).
  struct Pair {
    uint32_t pixels[2];
  };
  Pair pairs[256];
  for (int i = 0; i < 256; ++i) pairs[i] = {{rgb[i & 0x0F], rgb[i >> 4]}};
  frame.width = width;
  frame.height = height;
  frame.pixels.resize(static_cast<size_t>(width) * height);
  // The colour number of a pixel: bit n from plane n.
  auto colourAt = [&](int x, int y) {
    uint16_t offset = static_cast<uint16_t>(start + y * stride + x / 8);
    int bit = 7 - x % 8;
    return ((planes_[0][offset] >> bit) & 1) | ((planes_[1][offset] >> bit) & 1) << 1 |
           ((planes_[2][offset] >> bit) & 1) << 2 | ((planes_[3][offset] >> bit) & 1) << 3;
  };
  for (int y = 0; y < height; ++y) {
    uint32_t* out = &frame.pixels[static_cast<size_t>(y) * width];
    for (int column = 0; column < width / 8; ++column) {
      uint16_t offset = static_cast<uint16_t>(start + y * stride + column);
      uint64_t eight = kSpread[planes_[0][offset]] | kSpread[planes_[1][offset]] << 1 |
                       kSpread[planes_[2][offset]] << 2 | kSpread[planes_[3][offset]] << 3;
      for (int x = 0; x < 8; x += 2) {
        uint32_t two = static_cast<uint32_t>(eight >> (8 * x));
        std::memcpy(out + column * 8 + x, &pairs[(two & 0x0F) | ((two >> 4) & 0xF0)], sizeof(Pair));
      }
    }
  }

  if (pointer.visible) {
    // The driver draws in its own mode's layout: one driver row per pixel
    // row, and half the horizontal resolution in the 320-pixel modes.
    int px = pointer.x * width / (pointer.driverWidth > 0 ? pointer.driverWidth : 640);
    int py = pointer.y;
    for (int row = 0; row < 16; ++row) {
      int y = py + row;
      if (y < 0 || y >= height) continue;
      for (int col = 0; col < 16; ++col) {
        int x = px + col;
        if (x < 0 || x >= width) continue;
        int c = colourAt(x, y);
        if (!(kArrowScreenMask[row] & (0x8000 >> col))) c = 0;
        if (kArrowCursorMask[row] & (0x8000 >> col)) c ^= 0x0F;
        frame.pixels[static_cast<size_t>(y) * width + x] = rgb[c];
      }
    }
  }
}

}  // namespace host
