// Status bar, colour schemes and tune switching.
#include "browser/status_bar.h"

#include "display/primitives.h"
#include "display/text.h"
#include "music/mod_loader.h"
#include "music/player.h"
#include "music/playback.h"
#include "shell/length_string.h"
#include "shell/program.h"

// Colour i of a scheme is colour 2i of the screen, i = 1 to 5.
const ColourSchemeInfo ColourSchemes[ColourSchemeCount] = {
    // 1: (2i, 2i, 7i + 10), the shades the screen set-up gives the paper.
    {{14, 'B', 'l', 'u', 'e', ' ', 'w', 'a', 't', 'e', 'r', ' ', ' ', ' ', ' '},
     {{2, 2, 17}, {4, 4, 24}, {6, 6, 31}, {8, 8, 38}, {10, 10, 45}}},
    // 2: (5i + 4, 3i, 2i)
    {{14, 'W', 'o', 'o', 'd', 'y', ' ', 'b', 'r', 'o', 'w', 'n', ' ', ' ', ' '},
     {{9, 3, 2}, {14, 6, 4}, {19, 9, 6}, {24, 12, 8}, {29, 15, 10}}},
    // 3: (i, 4i, i)
    {{14, 'B', 'e', 'l', 'l', 'o', 'n', 'a', ' ', 'G', 'r', 'e', 'e', 'n', ' '},
     {{1, 4, 1}, {2, 8, 2}, {3, 12, 3}, {4, 16, 4}, {5, 20, 5}}},
    // 4: (6i + 5, i, i)
    {{14, 'E', 'v', 'i', 'l', ' ', 'R', 'e', 'd', ' ', ' ', ' ', ' ', ' ', ' '},
     {{11, 1, 1}, {17, 2, 2}, {23, 3, 3}, {29, 4, 4}, {35, 5, 5}}},
    // 5: the paper one red step below the background, so only the text
    // stands out; the name is blank.
    {{14, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
     {{4, 3, 10}, {4, 3, 10}, {4, 3, 10}, {4, 3, 10}, {4, 3, 10}}},
};

namespace {

const uint16_t ScreenStride = 80;

const uint16_t TuneRow = 330;
const uint16_t SchemeRow = 347;
const uint8_t LabelPlanes = 12;
const uint8_t TitlePlanes = 11;
const uint8_t SchemeNamePlanes = 10;

constexpr LiteralString PlayingLabel("Playing : ");
constexpr LiteralString HappinessLabel("Happiness : ");
constexpr LiteralString TuneHelp("To change sound, press F1-F4");
constexpr LiteralString SchemeHelp("To change color, press 1-5");

const char* const TuneFiles[TuneCount] = {"Data.001", "Data.002", "Data.003"};

const uint8_t TitleCells = 20;

// All 20 title bytes, zeros included, so that a shorter title never leaves
// the end of a longer one standing.
void DrawSongTitle() {
  uint8_t cells[1 + TitleCells];
  cells[0] = TitleCells;
  for (uint8_t i = 0; i < TitleCells; i++) cells[i + 1] = (uint8_t)SongTitle[i];
  DrawString(12, TuneRow, TitlePlanes, cells, ScreenStride, VideoSegment);
}

bool SchemeValid() { return ColourScheme >= 1 && ColourScheme <= ColourSchemeCount; }

}  // namespace

void DrawStatusBar() {
  DrawString(2, SchemeRow, LabelPlanes, HappinessLabel.bytes, ScreenStride, VideoSegment);
  if (SchemeValid()) {
    DrawString(14, SchemeRow, SchemeNamePlanes, ColourSchemes[ColourScheme - 1].name,
               ScreenStride, VideoSegment);
  }
  DrawString(2, TuneRow, LabelPlanes, PlayingLabel.bytes, ScreenStride, VideoSegment);
  DrawSongTitle();
  if (SchemeValid()) {
    const ColourSchemeInfo& scheme = ColourSchemes[ColourScheme - 1];
    for (uint8_t i = 1; i <= 5; i++) {
      const uint8_t* rgb = scheme.paper[i - 1];
      SetDacColour(ColourDacIndex[2 * i], rgb[0], rgb[1], rgb[2]);
    }
  }
  DrawString(42, TuneRow, LabelPlanes, TuneHelp.bytes, ScreenStride, VideoSegment);
  DrawString(42, SchemeRow, LabelPlanes, SchemeHelp.bytes, ScreenStride, VideoSegment);
  SetMapMask(1);
}

void SwitchTune(uint8_t n) {
  if (n < 1 || n > TuneCount) return;
  StopMusic();
  UnloadModule();
  LoadModule(TuneFiles[n - 1], false);
  VolumeScale = 17;
  StartMusic();
  DrawStatusBar();
}

void HandleTuneAndColourKeys() {
  if (KeyScan == ScanF1) SwitchTune(1);
  if (KeyScan == ScanF2) SwitchTune(2);
  if (KeyScan == ScanF3) SwitchTune(3);
  if (KeyScan == ScanF4) StopMusic();
  if (KeyChar >= '1' && KeyChar <= '5') {
    ColourScheme = (uint8_t)(KeyChar - '0');
    DrawStatusBar();
  }
}
