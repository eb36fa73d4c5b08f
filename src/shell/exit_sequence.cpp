// Exit sequence and end screen.
#include "shell/exit_sequence.h"

#include "browser/input.h"
#include "content/article_file.h"
#include "display/primitives.h"
#include "display/text.h"
#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/playback.h"
#include "shell/dos_services.h"
#include "shell/end_screen.h"
#include "shell/frame_step.h"
#include "shell/program.h"

#include "platform/pc.h"

namespace {

const uint16_t PlaneBytes = 32000;
const uint8_t TextMode = 0x03;

// The odd colours carry the page text, the bands' edges and the status text.
const uint8_t DimmedColours[] = {1, 3, 5, 7, 9, 11, 13};
const uint8_t DimFloor = 15;

// One band of the wipe: 32 lines of 80 bytes, moving 4 lines a frame.
const uint16_t WipeBandBytes = 2560;
const uint16_t WipeStep = 320;

void LowerTowards(uint8_t& component, uint8_t floor) {
  if (component > floor) component--;
}

void ClearByte(int32_t offset) {
  if (offset >= 0 && offset < PlaneBytes) {
    FarWrite8(MakeFarPointer(VideoSegment, (uint16_t)offset), 0);
  }
}

}  // namespace

void DimOddColours() {
  for (uint8_t pass = 0; pass < DimPasses; pass++) {
    for (uint8_t c = 0; c < sizeof DimmedColours; c++) {
      uint8_t index = ColourDacIndex[DimmedColours[c]];
      uint8_t red, green, blue;
      GetDacColour(index, red, green, blue);
      LowerTowards(red, DimFloor);
      LowerTowards(green, DimFloor);
      LowerTowards(blue, DimFloor);
      SetDacColour(index, red, green, blue);
    }
    NextFrame();
    if (pass == DimClearPass) ClearTextArea(VideoSegment);
  }
}

void WipeScreen() {
  SetMapMask(0xFF);
  for (int32_t p = 0; p < WipePasses; p++) {
    // Even bytes from the top down, odd bytes from the bottom up.
    int32_t down = WipeStep * p;
    for (int32_t offset = down; offset <= down + WipeBandBytes; offset += 2) ClearByte(offset);
    int32_t up = 29441 - WipeStep * p;
    for (int32_t offset = up; offset <= up + WipeBandBytes; offset += 2) ClearByte(offset);
    WaitRetrace();
  }
}

void FadeOutBackground() {
  for (int8_t i = 10; i >= 0; i--) {
    SetDacColour(0, (uint8_t)(i / 2), (uint8_t)(i / 3), (uint8_t)i);
    WaitRetrace();
    WaitRetrace();
  }
}

void ShutDownMagazine() {
  RemoveFrameEffects();
  // The timer interrupt is given back before the card stops and the song's
  // memory goes, so no player tick can touch freed data.
  StopMusic();
  UnloadModule();
  GusStopAllVoices();
  ReleaseBlock(TextBuffer, TextBufferBytes);
  TextBuffer = 0;
  ReleaseBlock(ArticlePages, ArticlePagesBytes);
  ArticlePages = 0;
  ReleaseBlock(BackBuffer, BackBufferBytes);
  BackBuffer = 0;
}

void FadeInEndScreenStep() {
  for (uint16_t k = 1; k <= 255; k++) {
    const uint8_t* saved = SavedPalette[k - 1];
    uint8_t rgb[3];
    GetDacColour((uint8_t)k, rgb[0], rgb[1], rgb[2]);
    for (uint8_t n = 0; n < 3; n++) {
      if (rgb[n] < saved[n]) rgb[n]++;
    }
    SetDacColour((uint8_t)k, rgb[0], rgb[1], rgb[2]);
  }
}

void ShowEndScreen() {
  SetVideoMode(TextMode);
  for (uint16_t k = 0; k <= 255; k++) SetDacColour((uint8_t)k, 0, 0, 0);
  SetTextCursor(23, 0);
  NearToFar(MakeFarPointer(TextSegment, 0), EndScreen, EndScreenSize);
  // Not paced by the retrace: it runs at the speed of the DAC ports.
  for (uint8_t step = 0; step < EndScreenFadeSteps; step++) FadeInEndScreenStep();
}

void RunExitSequence() {
  HideMousePointer();
  DimOddColours();
  WipeScreen();
  FadeOutBackground();
  ShutDownMagazine();
  ShowEndScreen();
  Terminate(0);
}
