// Title intro: melt, palette save, title lines cross-fading on the music.
#include "shell/intro.h"

#include "browser/input.h"
#include "display/primitives.h"
#include "display/text.h"
#include "music/playback.h"
#include "music/player.h"
#include "shell/length_string.h"
#include "shell/program.h"

#include "platform/pc.h"

// Alternates title lines between planes 1 and 2 of the 16-colour screen, so that fading DAC
// registers swaps one line for another without redrawing visible text. RunIntro waits for a music
// row, CrossFade darkens one plane's register and lights the other's, and the next line is then
// drawn into the darkened plane. A waiting key is only tested and not read, so it ends the later
// waits and fades too.
const uint8_t IntroCueRows[IntroCueCount] = {15, 31, 39, 47, 55};

namespace {

const uint16_t TextCells = 2000;
const uint8_t TextMode = 0x03;
const uint8_t IntroMode = 0x0D;

const uint16_t IntroStride = 40;
const uint16_t IntroColumn = 5;
const uint16_t IntroRow = 80;
const uint8_t FadeInFrames = 32;

// The title lines. The spaces are part of them: each line covers every cell
// in which the line it replaces in its plane has a visible character.
constexpr LiteralString IntroLine1("        Quog / Sorvid    ");
constexpr LiteralString IntroLine2("           presents      ");
constexpr LiteralString IntroLine3("           the mirl       ");
constexpr LiteralString IntroLine4("            kanfro          ");
constexpr LiteralString IntroLine5("         e d i t i o n    ");
constexpr LiteralString IntroLine6("                         ");
static_assert(IntroLine1.bytes[0] == 25 && IntroLine2.bytes[0] == 25 && IntroLine3.bytes[0] == 26 &&
                  IntroLine4.bytes[0] == 28 && IntroLine5.bytes[0] == 26 && IntroLine6.bytes[0] == 25,
              "each line covers the visible cells of the line it replaces");

// outgoing and incoming are DAC registers. Where a line is given, planes equals outgoing, so the
// line is drawn in the colour that has just gone dark.
struct IntroCue {
  uint8_t outgoing;
  uint8_t incoming;
  bool green;
  bool fromGrey;
  const uint8_t* line;  // length-prefixed, drawn after the cross-fade; null for none
  uint8_t planes;
};

const IntroCue IntroCues[IntroCueCount] = {
    {1, 2, false, true, IntroLine3.bytes, 1},
    {2, 1, false, true, IntroLine4.bytes, 2},
    {1, 2, true, true, IntroLine5.bytes, 1},
    {2, 1, true, false, IntroLine6.bytes, 2},
    {1, 2, true, false, 0, 0},
};

void DrawIntroLine(const uint8_t* line, uint8_t planes) {
  DrawString(IntroColumn, IntroRow, planes, line, IntroStride, VideoSegment);
}

void SetGrey(uint8_t index, uint8_t level) { SetDacColour(index, level, level, level); }

}  // namespace

void MeltTextScreen() {
  for (uint8_t frame = 0; frame < MeltFrames; frame++) {
    for (uint16_t cell = 0; cell < TextCells; cell++) {
      FarPointer at = MakeFarPointer(TextSegment, (uint16_t)(cell * 2));
      uint8_t ch = FarRead8(at);
      // Codes above 32 stop at the space and codes below it at 0. A 'z' (122) takes 90 frames to
      // become a space.
      if (ch != 0 && ch != ' ') FarWrite8(at, (uint8_t)(ch - 1));
    }
    WaitRetrace();
  }
}

void CrossFade(uint8_t outgoing, uint8_t incoming, bool green, bool fromGrey) {
  if (KeyWaiting()) return;
  if (!green) {
    for (uint8_t i = 0; i <= 30; i++) {
      // Outgoing runs from 62 to 2, incoming from 0 to 60. Colour 3 keeps its level, so pixels set
      // in both planes stay lit throughout.
      SetGrey(outgoing, (uint8_t)(62 - 2 * i));
      SetGrey(incoming, (uint8_t)(2 * i));
      WaitRetrace();
      if (KeyWaiting()) return;
    }
    return;
  }
  for (uint8_t i = 0; i <= 31; i++) {
    uint8_t down = (uint8_t)(62 - 2 * i);
    if (fromGrey) {
      SetGrey(outgoing, down);
    } else {
      SetDacColour(outgoing, 0, down, 0);
    }
    SetDacColour(incoming, 0, (uint8_t)(2 * i), 0);
    // Colour 3's green falls from 62 to 47 at step 15, holds 47 at step 16 and is back at 62 at
    // step 31.
    if (i < 16) {
      if (fromGrey) {
        SetDacColour(3, down, (uint8_t)(62 - i), down);
      } else {
        SetDacColour(3, 0, (uint8_t)(62 - i), 0);
      }
    } else {
      SetDacColour(3, 0, (uint8_t)(i + 31), 0);
    }
    WaitRetrace();
  }
}

void RunIntro() {
  MeltTextScreen();

  SetVideoMode(TextMode);
  // A 16-bit counter, because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (uint16_t k = 1; k <= 255; k++) {
    uint8_t* saved = SavedPalette[k - 1];
    GetDacColour((uint8_t)k, saved[0], saved[1], saved[2]);
  }
  StartMusic();

  SetVideoMode(IntroMode);
  // Setting the mode reloads the palette, so the blackout comes after it and before the drawing,
  // which keeps both lines unseen.
  for (uint8_t k = 1; k <= 3; k++) SetDacColour(k, 0, 0, 0);
  DrawIntroLine(IntroLine1.bytes, 1);
  DrawIntroLine(IntroLine2.bytes, 2);
  // Line 1 comes up to grey 62; no key cuts this fade short.
  for (uint8_t i = 0; i < FadeInFrames; i++) {
    SetGrey(1, (uint8_t)(2 * i));
    SetGrey(3, (uint8_t)(2 * i));
    WaitRetrace();
  }

  for (uint8_t c = 0; c < IntroCueCount; c++) {
    const IntroCue& cue = IntroCues[c];
    // The test is for less than, so a row that passed during the previous fade still starts its
    // cue.
    while (PlayRow < IntroCueRows[c] && !KeyWaiting()) {
    }
    CrossFade(cue.outgoing, cue.incoming, cue.green, cue.fromGrey);
    if (cue.line != 0) DrawIntroLine(cue.line, cue.planes);
  }
}
