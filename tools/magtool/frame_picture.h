// The frame picture Data.004: four bit planes of 56 rows of 80 bytes,
// plane 0 first. The magazine reads each plane to offset 22 of the screen, so
// the picture appears 176 pixels to the right of where the file's rows begin,
// each row's last 176 pixels wrapping to the start of the next screen line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace magtool {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 56;
constexpr int kFramePlaneBytes = 4480;
constexpr int kFrameFileBytes = 4 * kFramePlaneBytes;
constexpr int kFrameScreenOffset = 22;

// The 16 colours of the magazine screen as its set-up leaves them (6-bit DAC
// values), and as 8-bit RGB the way a VGA's DAC output is usually widened.
struct Rgb {
  uint8_t r, g, b;
};
extern const Rgb kMagazinePalette6[16];
Rgb MagazineColour(int colour);

// Colour numbers, row by row.
using ColourPicture = std::vector<uint8_t>;

// A 640x56 PNG in the palette's colours. False with a message otherwise.
bool ReadFramePng(const std::string& path, ColourPicture& picture, std::string& error);
// The screen view (640x57, as ScreenView draws it) in a PNG, turned back
// into the picture's own rows. Refused, with the first pixel's place: a
// pixel other than colour 0 where the screen shows no byte of the picture
// (the first 176 pixels of line 0, the last 464 of line 56).
bool ReadFrameScreenPng(const std::string& path, ColourPicture& picture, std::string& error);
// The same from the file's bytes in memory; `path` names it in messages.
bool ReadFramePngData(const std::string& bytes, const std::string& path, ColourPicture& picture,
                      std::string& error);
bool WritePng(const std::string& path, const ColourPicture& picture, int width, int height, std::string& error);

std::string PackFrame(const ColourPicture& picture);
// Bytes missing from a short file read as colour 0, as the magazine leaves them.
ColourPicture UnpackFrame(const std::string& file);
// The picture as the screen shows lines 0 to 56 (640x57).
ColourPicture ScreenView(const std::string& file);

}  // namespace magtool
