// The title intro: melt, palette save, title lines and the cues on the music.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/input.h"
#include "bundled_issue.h"
#include "display/primitives.h"
#include "support/screen.h"
#include "support/session.h"
#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/playback.h"
#include "music/player.h"
#include "platform/host/gus/gus.h"
#include "platform/host/machine.h"
#include "platform/host/vga.h"
#include "platform/pc.h"
#include "shell/intro.h"
#include "shell/program.h"

namespace {

using finale_test::Dac;
using finale_test::Milliseconds;
using finale_test::Rgb;
using finale_test::TextShown;

using finale_test::FramesBetween;
using finale_test::kFrameTicks;

TEST(Intro, MeltStepsCharactersDownAndLeavesAttributes) {
  struct Cell {
    uint8_t before, after;
  };
  const Cell cells[] = {{0, 0},    {32, 32},  {33, 32},   {154, 32}, {155, 33},
                        {1, 0},    {31, 0},   {'A', 32},  {200, 78}, {255, 133}};
  host::Machine machine;
  machine.Run([&] {
    SetVideoMode(0x03);
    for (size_t i = 0; i < std::size(cells); ++i) {
      FarWrite8(MakeFarPointer(0xB800, (uint16_t)(i * 2)), cells[i].before);
      FarWrite8(MakeFarPointer(0xB800, (uint16_t)(i * 2 + 1)), (uint8_t)(0x10 + i));
    }
    FarWrite8(MakeFarPointer(0xB800, 3998), 'z');  // the last cell takes part too
    WaitRetrace();
    uint64_t start = machine.Now();
    MeltTextScreen();
    EXPECT_EQ(FramesBetween(start, machine.Now()), 122);
    const uint8_t* text = machine.vga().textMemory();
    for (size_t i = 0; i < std::size(cells); ++i) {
      EXPECT_EQ(text[i * 2], cells[i].after) << "code " << int(cells[i].before);
      EXPECT_EQ(text[i * 2 + 1], 0x10 + i);
    }
    EXPECT_EQ(text[3998], 32);
  });
}

// What an observer sees of the intro every millisecond of virtual time.
struct Sample {
  uint64_t at;
  uint8_t playRow;
  Rgb c1, c2, c3;
  uint16_t voice2Frequency;  // the card's voice of channel 1
  bool line3InPlane0, line4InPlane1;
};

// The rows the intro's cues wait for: 15, 31, 39, 47 and 55 of the tune.
const uint8_t kCueRows[5] = {15, 31, 39, 47, 55};

// True when plane `plane` holds `text` in font glyphs at byte column
// `column`, pixel line `line` of the 40-byte intro screen (the other planes
// are not looked at).
bool PlaneShows(const host::Vga& vga, int plane, int column, int line, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    for (int r = 0; r < 15; ++r) {
      if (vga.PeekPlane(plane, (uint16_t)((line + r) * 40 + column + i)) != FontBuffer[(uint8_t)text[i] * 16 + r])
        return false;
    }
  }
  return true;
}

// The test issue's tune with a marker note on channel 1 at each cue row:
// period 214 there, 428 at every fourth row (the cue rows are 3 mod 4), so
// channel 1 sounds period 214 exactly during the cue rows.
std::vector<uint8_t> TuneWithCueMarkers() {
  std::vector<uint8_t> tune = finale_test::BuildModule("Tune one");
  for (uint8_t row : kCueRows) {
    uint8_t* cell = &tune[1084 + row * 16 + 1 * 4];
    cell[0] = 0x00;
    cell[1] = 214;
    cell[2] = 0x10;  // sample 1
    cell[3] = 0x00;
  }
  return tune;
}

host::MachineConfig CueMarkerConfig(bool gus) {
  host::MachineConfig config = finale_test::IssueConfig(gus);
  for (host::HostFile& file : config.files) {
    if (file.name == "DATA.001") file.data = TuneWithCueMarkers();
  }
  return config;
}

struct IntroRun {
  std::vector<Sample> samples;
  uint64_t musicStart = 0;  // first sample with the music running
  uint64_t introEnd = 0;
  bool keyStillWaiting = false;
};

// The shell's start-up up to the intro, then the intro, with an optional
// key pressed `keyAfter` after power-on.
IntroRun RunWholeIntro(host::MachineConfig config, uint64_t keyAfter = 0) {
  IntroRun run;
  host::Machine machine(std::move(config));
  finale_test::Driver driver(machine);
  if (keyAfter) driver.KeyAt(keyAfter, finale_test::KeySpace);
  driver.Observe(Milliseconds(1), [&] {
    const host::Vga& vga = machine.vga();
    if (!run.musicStart && MusicPlaying) run.musicStart = machine.Now();
    uint16_t frequency = machine.gus() ? machine.gus()->PeekVoice(2).frequency : 0;
    run.samples.push_back({machine.Now(), PlayRow, Dac(vga, 1), Dac(vga, 2), Dac(vga, 3), frequency,
                           PlaneShows(vga, 0, 5 + 11, 80, "the mirl"), PlaneShows(vga, 1, 5 + 12, 80, "kanfro")});
  });
  machine.Run([&] {
    driver.Start();
    LoadRomFont();
    GusDetect();
    GusReset();
    PlayerInit();
    LoadModule("data.001", false);
    VolumeScale = 17;
    RunIntro();
    run.introEnd = machine.Now();
    run.keyStillWaiting = KeyWaiting();
    StopMusic();
    UnloadModule();
  });
  return run;
}

// The moments at which a cross-fade begins: a colour of 1..3 changes after
// more than two frames without change, once the first fade-in is over.
std::vector<Sample> CueStarts(const IntroRun& run) {
  std::vector<Sample> starts;
  uint64_t lastChange = 0;
  for (size_t i = 1; i < run.samples.size(); ++i) {
    const Sample& a = run.samples[i - 1];
    const Sample& b = run.samples[i];
    if (a.c1 == b.c1 && a.c2 == b.c2 && a.c3 == b.c3) continue;
    if (b.at - lastChange > Milliseconds(30) && run.musicStart && b.at > run.musicStart + Milliseconds(600))
      starts.push_back(b);
    lastChange = b.at;
  }
  return starts;
}

TEST(Intro, CuesFallOnTheirRowsWithAndWithoutTheCard) {
  IntroRun withCard = RunWholeIntro(CueMarkerConfig(true));
  IntroRun withoutCard = RunWholeIntro(CueMarkerConfig(false));
  std::vector<Sample> cues = CueStarts(withCard);
  std::vector<Sample> silentCues = CueStarts(withoutCard);
  ASSERT_EQ(cues.size(), 5u);
  ASSERT_EQ(silentCues.size(), 5u);
  for (int c = 0; c < 5; ++c) {
    SCOPED_TRACE(c + 1);
    EXPECT_EQ(cues[c].playRow, kCueRows[c]);
    // What the card plays when the fade starts: the cue row's marker note.
    EXPECT_EQ(cues[c].voice2Frequency, FreqTable[214]);
    // The first tick, one period of 50 Hz after StartMusic, plays row 0;
    // row r comes 6r ticks later. The fade's first visible step comes at
    // once or, when its first values are those already set, one frame on.
    double rowStart = withCard.musicStart + (kCueRows[c] * 6 + 1) * host::kPitHz / 50.0;
    EXPECT_GE((double)cues[c].at, rowStart - Milliseconds(2));
    EXPECT_LE((double)cues[c].at, rowStart + kFrameTicks + Milliseconds(2));
    EXPECT_NEAR((double)silentCues[c].at - withoutCard.musicStart, (double)cues[c].at - withCard.musicStart,
                (double)Milliseconds(2));
  }
  // Line 3 stands in plane 0 from the first cue on, line 4 in plane 1 from
  // the second, both at byte column 5 and pixel line 80.
  const bool line3[5] = {false, true, true, false, false};
  const bool line4[5] = {false, false, true, true, false};  // line 6 clears it
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(cues[c].line3InPlane0, line3[c]) << "cue " << c + 1;
    EXPECT_EQ(cues[c].line4InPlane1, line4[c]) << "cue " << c + 1;
  }
  // The grey fades end at grey 2 and 60, the green ones at black and green 62.
  const Sample& last = withCard.samples.back();
  EXPECT_EQ(last.c1, (Rgb{0, 0, 0}));
  EXPECT_EQ(last.c2, (Rgb{0, 62, 0}));
  EXPECT_EQ(last.c3, (Rgb{0, 62, 0}));
  EXPECT_FALSE(withCard.keyStillWaiting);
}

// The bundled issue's first tune, if the bundle has one.
bool BundledFirstTune(host::HostFile& file) {
  for (size_t i = 0; i < kBundledIssueCount; ++i) {
    std::string name = kBundledIssue[i].name ? kBundledIssue[i].name : "";
    for (char& c : name) c = (char)toupper((unsigned char)c);
    if (name == "DATA.001") {
      file.name = "DATA.001";
      file.data.assign(kBundledIssue[i].data, kBundledIssue[i].data + kBundledIssue[i].size);
      return true;
    }
  }
  return false;
}

TEST(Intro, CuesFallOnTheirRowsForTheBundledFirstTune) {
  host::HostFile tune;
  if (!BundledFirstTune(tune)) GTEST_SKIP() << "the bundle holds no first tune";
  host::MachineConfig withCard, withoutCard;
  withCard.files.push_back(tune);
  withoutCard.files.push_back(tune);
  withoutCard.gusPresent = false;
  IntroRun a = RunWholeIntro(withCard);
  IntroRun b = RunWholeIntro(withoutCard);
  std::vector<Sample> cues = CueStarts(a);
  std::vector<Sample> silentCues = CueStarts(b);
  ASSERT_EQ(cues.size(), 5u);
  ASSERT_EQ(silentCues.size(), 5u);
  for (int c = 0; c < 5; ++c) {
    SCOPED_TRACE(c + 1);
    // A tune whose rows outrun the fades reaches a cue's row before the
    // previous fade ends; the cue then starts at once.
    EXPECT_GE(cues[c].playRow, kCueRows[c]);
    EXPECT_EQ(silentCues[c].playRow, cues[c].playRow);
    EXPECT_NEAR((double)silentCues[c].at - b.musicStart, (double)cues[c].at - a.musicStart,
                (double)Milliseconds(2));
  }
}

TEST(Intro, AKeyDuringTheMeltCutsEveryCueShortButLinesAreStillDrawn) {
  // The melt takes 122 frames, about 1.7 s: the key comes in its middle.
  host::MachineConfig config = finale_test::IssueConfig();
  IntroRun run;
  host::Machine machine(config);
  finale_test::Driver driver(machine);
  driver.KeyAt(Milliseconds(800), finale_test::KeySpace);
  machine.Run([&] {
    driver.Start();
    LoadRomFont();
    GusDetect();
    GusReset();
    PlayerInit();
    LoadModule("data.001", false);
    VolumeScale = 17;
    uint64_t start = machine.Now();
    RunIntro();
    // Melt and fade-in run in full (the mode sets between them take part of
    // a frame); the cues take no frame at all.
    EXPECT_LE(FramesBetween(start, machine.Now()), 122 + 32 + 2);
    EXPECT_GE(FramesBetween(start, machine.Now()), 122 + 32);
    EXPECT_TRUE(KeyWaiting());
    const host::Vga& vga = machine.vga();
    // No cross-fade ran: line 1's colours stay at the end of the fade-in.
    EXPECT_EQ(Dac(vga, 1), (Rgb{62, 62, 62}));
    EXPECT_EQ(Dac(vga, 2), (Rgb{0, 0, 0}));
    EXPECT_EQ(Dac(vga, 3), (Rgb{62, 62, 62}));
    // Plane 0 ends with line 5, plane 1 with line 6 (all spaces).
    EXPECT_TRUE(TextShown(vga, 5 + 9, 80, 1, "e d i t i o n", 40));
    for (int r = 0; r < 15; ++r) {
      for (int col = 5; col < 5 + 28; ++col) EXPECT_EQ(vga.PeekPlane(1, (80 + r) * 40 + col), 0);
    }
    StopMusic();
    UnloadModule();
  });
}

struct FadeCase {
  const char* name;
  bool green;
  bool fromGrey;
  uint64_t keyAt;  // ms after the fade starts, 0 for none
  Rgb outgoingEnd, incomingEnd, colour3End;
  int frames;
  uint8_t colour3MinGreen;  // lowest green of colour 3 during the fade
  Rgb outgoingFirst, colour3First;  // shown during the fade's first frame
};

TEST(Intro, CrossFadeVariants) {
  const FadeCase cases[] = {
      {"grey", false, true, 0, {2, 2, 2}, {60, 60, 60}, {50, 50, 50}, 31, 50, {62, 62, 62}, {50, 50, 50}},
      // A key during a grey fade stops it after the step it came in (step
      // 10 at 150 ms: i = 10).
      {"grey, key", false, true, 150, {42, 42, 42}, {20, 20, 20}, {50, 50, 50}, 11, 50, {62, 62, 62}, {50, 50, 50}},
      // The outgoing line and the common pixels start from grey or from green.
      {"green from grey", true, true, 0, {0, 0, 0}, {0, 62, 0}, {0, 62, 0}, 32, 47, {62, 62, 62}, {62, 62, 62}},
      {"green", true, false, 0, {0, 0, 0}, {0, 62, 0}, {0, 62, 0}, 32, 47, {0, 62, 0}, {0, 62, 0}},
      // A green fade runs to its end whatever comes.
      {"green, key", true, false, 150, {0, 0, 0}, {0, 62, 0}, {0, 62, 0}, 32, 47, {0, 62, 0}, {0, 62, 0}},
  };
  for (const FadeCase& c : cases) {
    SCOPED_TRACE(c.name);
    host::Machine machine;
    finale_test::Driver driver(machine);
    uint8_t minGreen = 63;
    std::vector<Rgb> outgoing, colour3;
    driver.Observe(Milliseconds(1), [&] {
      minGreen = std::min(minGreen, machine.vga().PeekDac(3).green);
      outgoing.push_back(Dac(machine.vga(), 1));
      colour3.push_back(Dac(machine.vga(), 3));
    });
    machine.Run([&] {
      SetVideoMode(0x0D);
      SetDacColour(1, 62, 62, 62);
      SetDacColour(2, 0, 0, 0);
      SetDacColour(3, 50, 50, 50);
      WaitRetrace();
      if (c.keyAt) driver.KeyAt(machine.Now() + Milliseconds(c.keyAt), finale_test::KeySpace);
      driver.Start();
      uint64_t start = machine.Now();
      CrossFade(1, 2, c.green, c.fromGrey);
      EXPECT_EQ(FramesBetween(start, machine.Now()), c.frames);
      EXPECT_EQ(Dac(machine.vga(), 1), c.outgoingEnd);
      EXPECT_EQ(Dac(machine.vga(), 2), c.incomingEnd);
      EXPECT_EQ(Dac(machine.vga(), 3), c.colour3End);
      // With a key waiting a fade changes nothing at all.
      if (c.keyAt) {
        SetDacColour(1, 9, 9, 9);
        CrossFade(1, 2, c.green, c.fromGrey);
        EXPECT_EQ(Dac(machine.vga(), 1), (Rgb{9, 9, 9}));
      }
    });
    EXPECT_EQ(minGreen, c.colour3MinGreen);
    ASSERT_FALSE(outgoing.empty());
    EXPECT_EQ(outgoing[0], c.outgoingFirst);
    EXPECT_EQ(colour3[0], c.colour3First);
  }
}

}  // namespace
