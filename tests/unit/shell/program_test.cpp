// The shell: random generator, banner, start-up order and the stops.
#include "shell/program.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "browser/input.h"
#include "content/article_file.h"
#include "display/primitives.h"
#include "support/issue_files.h"
#include "platform/host/machine.h"
#include "platform/host/memory.h"
#include "platform/host/pit.h"
#include "platform/host/vga.h"
#include "platform/pc.h"
#include "support/program_fixture.h"

namespace {

using program_test::EncodeArticleFile;
using program_test::File;

// The sharp s is the two UTF-8 bytes C3 9F here because this is the console's text; the text
// screen holds the single byte E1 instead. The space after the escape matters, since a hex escape
// swallows each hex digit that follows it.
const char* const BannerWithMouse =
    "DRAV diskmag implementation v0.91\xC3\x9F (or something!)\n"
    "By Krel of Vendrix / Quog \n\n"
    "  Mouse v.7++ found!\n"
    "  Feel free to have some snacks while waiting for the MOD phile to load...\n"
    "  Note : Music will ONLY be played if GUS is found!!!!\n";

std::string BannerWithout() {
  std::string banner = BannerWithMouse;
  // The 20 characters replaced are the found-message with its two leading spaces but without its
  // newline, so the line count stays the same.
  banner.replace(banner.find("  Mouse v.7++ found!"), 20, "  Mouse not found or driver too old!");
  return banner;
}

// These are globals of the program, not part of host::Machine, so a new machine does not reset
// them. Call this before each run, or a test would start with the values the previous one left.
void ResetShellState() {
  RandomSeed = 0;
  LastVideoMode = NoVideoModeSet;
  MousePresent = 0;
}

struct Outcome {
  int exitCode = 0;
  std::string console;
};

// The config is a copy, so hooking consoleOut leaves the caller's untouched. The hook writes into
// run.console, which is declared before the machine and therefore exists for as long as the
// machine can print.
Outcome RunMagazine(host::MachineConfig config) {
  Outcome run;
  std::string* console = &run.console;
  config.consoleOut = [console](const std::string& text) { *console += text; };
  ResetShellState();
  host::Machine machine(config);
  run.exitCode = machine.Run([] { MagazineMain(); });
  return run;
}

TEST(Random, FollowsTheGeneratorFromSeedZero) {
  RandomSeed = 0;
  uint32_t seed = 0;
  const uint16_t ns[] = {3, 6400, 79, 1, 65535, 2, 1000};
  for (int i = 0; i < 2000; ++i) {
    uint16_t n = ns[i % 7];
    // The unsigned multiplication wraps modulo 2^32, which is part of the generator.
    seed = seed * 0x08088405u + 1u;
    // The seed is scaled as a fraction of 2^32: the high 32 bits of seed * n lie in 0..n-1, so n =
    // 1 gives 0 for every seed.
    uint16_t expected = static_cast<uint16_t>((static_cast<uint64_t>(seed) * n) >> 32);
    ASSERT_EQ(Random(n), expected) << "draw " << i;
    ASSERT_LT(expected, n);
  }
  EXPECT_EQ(RandomSeed, seed);
  RandomSeed = 0;
  EXPECT_EQ(Random(65535), 0);  // seed 1: 65535 / 2^32
  EXPECT_EQ(RandomSeed, 1u);
  // The second seed is 1 * 134775813 + 1 = 134775814; times 6400 and divided by 2^32 this gives
  // 200.
  EXPECT_EQ(Random(6400), static_cast<uint16_t>((134775814ull * 6400) >> 32));
}

TEST(Banner, FiveLinesExactlyWithAndWithoutAMouse) {
  struct Case {
    const char* name;
    bool present;
    uint8_t version;
    std::string banner;
  };
  // Version 7 is the lowest that counts as a mouse. The last case keeps version 8, so only the
  // missing driver can account for its banner.
  const Case cases[] = {
      {"driver 8", true, 8, BannerWithMouse},
      {"driver 7", true, 7, BannerWithMouse},
      {"driver 6 is too old", true, 6, BannerWithout()},
      {"no driver", false, 8, BannerWithout()},
  };
  for (const Case& c : cases) {
    host::MachineConfig config;
    config.mousePresent = c.present;
    config.mouseMajorVersion = c.version;
    Outcome run = RunMagazine(config);
    // No Data.000: the run stops right after the banner.
    EXPECT_EQ(run.console, c.banner + "Runtime error 002 at 0002:0002.\n") << c.name;
    // The exit code is the number of the runtime error.
    EXPECT_EQ(run.exitCode, 2) << c.name;
  }
}

TEST(Banner, StandsOnTheTextScreenWithTheSharpSAndAnEmptyLine) {
  ResetShellState();
  host::MachineConfig config;
  config.gusPresent = false;
  host::Machine machine(config);
  std::vector<uint8_t> screen;
  // Just after the banner, before the intro's melt changes the text.
  machine.ScheduleFrontEnd(host::kPitHz / 5000, [&] {
    const uint8_t* text = machine.vga().textMemory();
    // Text memory alternates character and attribute bytes, so the characters are at the even
    // offsets.
    for (int i = 0; i < 80 * 25; ++i) screen.push_back(text[i * 2]);
  });
  machine.Run([] { MagazineMain(); });
  ASSERT_EQ(screen.size(), 2000u);
  auto row = [&](int r) {
    std::string line(screen.begin() + r * 80, screen.begin() + r * 80 + 80);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, which yields an empty
    // string. The trimming also drops the space that ends the banner's second line.
    return line.substr(0, line.find_last_not_of(' ') + 1);
  };
  // The banner's row is searched for, not assumed; rfind from position 0 matches only at the start
  // of a row.
  int title = -1;
  for (int r = 0; r < 25; ++r)
    if (row(r).rfind("DRAV diskmag", 0) == 0) title = r;
  ASSERT_GE(title, 0);
  // The checks below read up to title + 5, and the last row is 24.
  ASSERT_LE(title, 19);
  EXPECT_EQ(row(title), "DRAV diskmag implementation v0.91\xE1 (or something!)");
  EXPECT_EQ(row(title + 1), "By Krel of Vendrix / Quog");
  EXPECT_EQ(row(title + 2), "");
  EXPECT_EQ(row(title + 3), "  Mouse v.7++ found!");
  EXPECT_EQ(row(title + 4), "  Feel free to have some snacks while waiting for the MOD phile to load...");
  EXPECT_EQ(row(title + 5), "  Note : Music will ONLY be played if GUS is found!!!!");
}

host::MachineConfig IssueFiles(bool withPicture) {
  host::MachineConfig config;
  // The offsets in this string matter to the tests: the two menu lines take 6 + 7 bytes, the first
  // 7F stands at 13 and the second at 18.
  std::string menu = "First\nSecond\n\x7f~one\x7f~two\x7f";
  config.files.push_back(File("DATA.000", EncodeArticleFile(menu)));
  if (withPicture) config.files.push_back(File("DATA.004", std::vector<uint8_t>(17920, 0x81)));
  return config;
}

// Reads a real-mode interrupt vector: four little-endian bytes at number * 4, gathered from the
// highest down, so the segment ends up in the upper half.
uint32_t Vector(const host::Machine& machine, uint8_t number) {
  host::Machine& m = const_cast<host::Machine&>(machine);
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | m.memory().Peek(number * 4u + i);
  return v;
}

TEST(StartUp, MissingArticleFileStopsAfterTheIntroWithTheMachineRestored) {
  std::string console;
  host::MachineConfig config = program_test::ConfigWithConsole(&console);
  ResetShellState();
  host::Machine machine(config);
  uint32_t timer = Vector(machine, 0x08), frame = Vector(machine, 0x99);
  // Starts equal to the original vector, so the test also fails if the scheduled look never
  // happens.
  uint32_t timerDuringIntro = timer;
  machine.ScheduleFrontEnd(3 * host::kPitHz, [&] { timerDuringIntro = Vector(machine, 0x08); });
  int exitCode = machine.Run([] { MagazineMain(); });
  EXPECT_NE(timerDuringIntro, timer);  // the music had the timer
  EXPECT_EQ(exitCode, 2);
  EXPECT_NE(console.find("Runtime error 002 at 0002:0002.\n"), std::string::npos) << console;
  EXPECT_EQ(Vector(machine, 0x08), timer);
  EXPECT_EQ(Vector(machine, 0x99), frame);
  EXPECT_GE(machine.pit().period(), 65535u);  // the BIOS's 18.2 Hz again
  EXPECT_EQ(machine.vga().mode(), 0x03);
}

TEST(StartUp, MissingPictureStopsDuringTheScreenSetUpWithTextModeBack) {
  std::string console;
  host::MachineConfig config = IssueFiles(false);
  config.consoleOut = [&console](const std::string& text) { console += text; };
  ResetShellState();
  host::Machine machine(config);
  int exitCode = machine.Run([] { MagazineMain(); });
  EXPECT_EQ(exitCode, 2);
  EXPECT_NE(console.find("Runtime error 002 at 0003:0005.\n"), std::string::npos) << console;
  EXPECT_EQ(machine.vga().mode(), 0x03);
  EXPECT_TRUE(machine.vga().textMode());
  // Article file and page buffers were in place when it stopped.
  EXPECT_EQ(MenuLineCount, 2);
  EXPECT_NE(BackBuffer, 0);
  // Both are segments, counted in 16-byte paragraphs: 40000 / 16 = 2500, plus one for DOS's memory
  // block header.
  EXPECT_EQ(BackBuffer - ArticlePages, 2501);  // 40000 bytes and DOS's own paragraph
}

TEST(StartUp, RunsTheStepsThatExistAndEndsCleanly) {
  std::string console;
  host::MachineConfig config = IssueFiles(true);
  config.consoleOut = [&console](const std::string& text) { console += text; };
  ResetShellState();
  host::Machine machine(config);
  uint64_t framesBefore = host::Vga::FrameNumber(machine.Now());
  // Escape once a second of virtual time: the keys before the menu are
  // dropped with the intro, the first one the menu sees leaves the magazine.
  std::function<void()> escape = [&] {
    // The function reschedules itself through a reference to the local variable, so escape must
    // stay in scope until Run has returned.
    machine.PressKey(0x01, 27);
    machine.ScheduleFrontEnd(machine.Now() + host::kPitHz, escape);
  };
  machine.ScheduleFrontEnd(machine.Now() + host::kPitHz, escape);
  int exitCode = machine.Run([] { MagazineMain(); });
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(console, BannerWithMouse);
  EXPECT_EQ(ColourScheme, 1);
  EXPECT_EQ(SelectedLine, 3);
  EXPECT_EQ(LeftPage, 1);
  // Each index is the offset of the byte after a 7F in the menu text: 13 + 1 = 14 and 18 + 1 = 19.
  EXPECT_EQ(ArticleIndex[0], 14);
  EXPECT_EQ(ArticleIndex[1], 19);
  EXPECT_GE(host::Vga::FrameNumber(machine.Now()) - framesBefore, 200u);
  EXPECT_EQ(machine.vga().mode(), 0x03);
  EXPECT_EQ(BackBuffer, 0);  // released again
}

// The start-up tune's load ends the banner with an empty line; without a
// tune (or without a loadable one) the banner stands alone.
TEST(StartUp, TheFirstTuneLoadedAddsAnEmptyLineUnderTheBanner) {
  struct Case {
    const char* name;
    std::vector<uint8_t> tune;
    std::string console;
  };
  std::vector<uint8_t> rejected = finale_test::BuildModule("twelve");
  // Bytes 1080 to 1083 hold a MOD file's format tag; "12CH" declares twelve channels.
  rejected[1080] = '1', rejected[1081] = '2', rejected[1082] = 'C', rejected[1083] = 'H';
  const Case cases[] = {
      {"a tune", finale_test::BuildModule("tune"), std::string(BannerWithMouse) + "\n"},
      {"a 12-channel tune", rejected, BannerWithMouse},
  };
  for (const Case& c : cases) {
    std::string console;
    host::MachineConfig config = IssueFiles(true);
    config.files.push_back(File("DATA.001", c.tune));
    config.consoleOut = [&console](const std::string& text) { console += text; };
    ResetShellState();
    host::Machine machine(config);
    std::function<void()> escape = [&] {
      machine.PressKey(0x01, 27);
      machine.ScheduleFrontEnd(machine.Now() + host::kPitHz, escape);
    };
    machine.ScheduleFrontEnd(machine.Now() + host::kPitHz, escape);
    // A rejected tune is not fatal, unlike a missing article file or picture: the session still
    // ends with exit code 0.
    EXPECT_EQ(machine.Run([] { MagazineMain(); }), 0) << c.name;
    EXPECT_EQ(console, c.console) << c.name;
  }
}

}  // namespace
