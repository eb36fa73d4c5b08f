// The program's entry point, global state and random generator.
#include "shell/program.h"

#include "browser/article_reader.h"
#include "browser/contents_menu.h"
#include "browser/input.h"
#include "browser/status_bar.h"
#include "content/article_file.h"
#include "content/magazine_screen.h"
#include "display/primitives.h"
#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/playback.h"
#include "music/player.h"
#include "platform/pc.h"
#include "shell/dos_services.h"
#include "shell/exit_sequence.h"
#include "shell/frame_step.h"
#include "shell/intro.h"
#include "shell/length_string.h"

uint8_t KeyChar = 0;
uint8_t KeyScan = 0;
int16_t SelectedLine = 0;
int16_t LeftPage = 0;
int16_t MenuItem = 0;
uint8_t ColourScheme = 0;
uint16_t ArticlePages = 0;
uint16_t BackBuffer = 0;
uint8_t SavedPalette[255][3];
uint32_t RandomSeed = 0;

uint16_t Random(uint16_t n) {
  RandomSeed = RandomSeed * 134775813u + 1u;
  // The high 32 bits of seed * n, from two 16 x 16 bit products: their sum
  // stays below 2^32 (65535 * 65535 + 65535).
  uint32_t high = (RandomSeed >> 16) * n;
  uint32_t low = (RandomSeed & 0xFFFF) * n;
  return (uint16_t)((high + (low >> 16)) >> 16);
}

void RestoreMachineForStop() {
  // The music goes first (timer interrupt and rate), then interrupt 99h, the
  // pointer and the screen.
  StopMusicForStop();
  RemoveFrameEffects();
  HideMousePointer();
  if (LastVideoMode != NoVideoModeSet) SetVideoMode(0x03);
}

namespace {

const uint8_t KeyOpen = 13;
const uint8_t KeyLeave = 27;

constexpr LiteralString BannerTitle("DRAV diskmag implementation v0.91\xE1 (or something!)");
constexpr LiteralString BannerAuthors("By Krel of Vendrix / Quog \n\r");
constexpr LiteralString BannerMouseFound("  Mouse v.7++ found!");
constexpr LiteralString BannerMouseMissing("  Mouse not found or driver too old!");
constexpr LiteralString BannerWait("  Feel free to have some snacks while waiting for the MOD phile to load...");
constexpr LiteralString BannerMusic("  Note : Music will ONLY be played if GUS is found!!!!");

void WriteBannerLine(const uint8_t* text) {
  WriteString(text);
  CheckIo(StopPlace(UnitShell, 2));
  WriteLineEnd();
  CheckIo(StopPlace(UnitShell, 2));
}

void WriteBanner() {
  WriteBannerLine(BannerTitle.bytes);
  WriteBannerLine(BannerAuthors.bytes);
  WriteBannerLine(MousePresent ? BannerMouseFound.bytes : BannerMouseMissing.bytes);
  WriteBannerLine(BannerWait.bytes);
  WriteBannerLine(BannerMusic.bytes);
}

void AllocatePageBuffers() {
  ArticlePages = AllocateBlock(ArticlePagesBytes, StopPlace(UnitShell, 6));
  BackBuffer = AllocateBlock(BackBufferBytes, StopPlace(UnitShell, 6));
  FarFill8(MakeFarPointer(BackBuffer, 0), 0, BackBufferBytes);
}

// Finds and resets the card and loads the first tune. A missing module or
// card leaves the program running without music.
void StartUpMusic() {
  GusDetect();
  GusReset();
  PlayerInit();
  LoadModule("data.001", true);
  VolumeScale = 17;
}

}  // namespace

void MagazineMain() {
  DetectMouse();
  WriteBanner();
  LoadRomFont();
  StartUpMusic();
  RunIntro();

  AllocatePageBuffers();
  LoadArticleFile();
  SetUpMagazineScreen();
  ColourScheme = 1;
  DrawStatusBar();
  // A key pressed during the intro is dropped here.
  FlushKeyboard();

  // The main loop: the menu returns with Enter (open the item) or Escape
  // (leave); the reader returns with KeyChar 0, back to the menu.
  for (;;) {
    MenuItem = (int16_t)ContentsMenu();
    if (KeyChar == KeyOpen) ArticleReader((uint16_t)MenuItem);
    if (KeyChar == KeyLeave) break;
  }

  RunExitSequence();
}
