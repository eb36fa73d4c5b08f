// Script lines, key names and options of the headless front end.
#include <gtest/gtest.h>

#include "frontends/headless/script.h"
#include "frontends/keys.h"
#include "frontends/options.h"
#include "platform/host/machine.h"

namespace {

using frontends::ParseScript;
using frontends::ScriptAction;

// The text has nine lines, of which six are actions; one ends in a carriage return, which must not
// spoil the number before it.
TEST(Script, ParsesEveryActionAndSkipsCommentsAndBlankLines) {
  std::vector<ScriptAction> actions;
  std::string error;
  ASSERT_TRUE(ParseScript("# intro\n\n1000 key Enter\n  \n1500 mouse 320 200\r\n1500 press left\n"
                          "2000 release right\n500 shot first.png\n2500 end\n",
                          actions, error))
      << error;
  // Stops the test here on a wrong count, since the lines below index up to 5.
  ASSERT_EQ(actions.size(), 6u);
  EXPECT_EQ(actions[0].kind, ScriptAction::Kind::kShot);  // in time order
  // 500 ms are half a second of timer ticks.
  EXPECT_EQ(actions[0].atTicks, host::kPitHz / 2);
  EXPECT_EQ(actions[1].key.character, 0x0D);
  // The line is the place in the file, counted from 1 with comments and blank lines, not the place
  // in the sorted list.
  EXPECT_EQ(actions[1].line, 3);
  EXPECT_EQ(actions[2].x, 320);
  EXPECT_EQ(actions[3].kind, ScriptAction::Kind::kPress);  // same time: file order
  EXPECT_TRUE(actions[3].left);
  EXPECT_FALSE(actions[4].left);
  EXPECT_EQ(actions[5].kind, ScriptAction::Kind::kEnd);
  EXPECT_EQ(actions[5].line, 9);
}

TEST(Script, BadLinesAreRefusedWithTheirNumber) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"100 key Enter\n200 key Banana\n", "line 2: unknown key 'Banana'"},
      {"# c\nsoon key Enter\n", "line 2: expected a time"},
      {"-5 key Enter\n", "line 1: expected a time"},
      {"100\n", "line 1: an action must follow"},
      {"100 jump\n", "line 1: unknown action 'jump'"},
      {"\n\n100 mouse 3\n", "line 3: mouse needs two"},
      {"100 mouse 3 x\n", "line 1: mouse needs two"},
      {"100 press middle\n", "line 1: press needs left or right"},
      {"100 shot picture.bmp\n", "line 1: shot needs a file name ending in .png"},
      {"100 shot ../up.png\n", "line 1: shot needs a file name"},
      {"100 key Enter Escape\n", "line 1: key needs one key name"},
      {"100 end now\n", "line 1: end takes nothing after it"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptAction> actions;
    std::string error;
    EXPECT_FALSE(ParseScript(c.text, actions, error)) << c.text;
    // A search backwards from position 0 can match only at the start, so this tests for a prefix;
    // a message with other text in front of the line number fails.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
  }
}

// The pairs are what the BIOS keyboard service returns. Keys without a character have 0 there,
// letters give the lower-case one (A is 0x61), and names are found in either case. KP2 and Down
// share scan code 0x50 and differ only in the character, so both halves must be compared.
TEST(Keys, BiosCodesOfNamedKeys) {
  struct Case {
    const char* name;
    uint8_t scan, character;
  } cases[] = {
      {"KP2", 0x50, 0x32}, {"kp4", 0x4B, 0x34}, {"KP6", 0x4D, 0x36}, {"KP8", 0x48, 0x38},
      {"Down", 0x50, 0x00}, {"Enter", 0x1C, 0x0D}, {"Escape", 0x01, 0x1B}, {"F1", 0x3B, 0x00},
      {"F4", 0x3E, 0x00}, {"F12", 0x86, 0x00}, {"1", 0x02, 0x31}, {"0", 0x0B, 0x30},
      {"A", 0x1E, 0x61}, {"Z", 0x2C, 0x7A}, {"Space", 0x39, 0x20},
  };
  for (const Case& c : cases) {
    frontends::KeyCode code{};
    // A failed lookup ends the test, as the codes below would mean nothing.
    ASSERT_TRUE(frontends::KeyByName(c.name, code)) << c.name;
    EXPECT_EQ(code.scan, c.scan) << c.name;
    EXPECT_EQ(code.character, c.character) << c.name;
  }
  frontends::KeyCode code{};
  // A name has to match as a whole: KP10 must not pass as a keypad digit with a character left
  // over.
  EXPECT_FALSE(frontends::KeyByName("KP10", code));
}

// Puts a program name in front, where a real command line has it. The vector is a copy, so the
// tables of the tests stay as they are. Unlike the array that main receives, this one has no null
// pointer after the last argument, so the parser must go by the count.
frontends::ParseOutcome Parse(std::vector<const char*> args, frontends::FrontEndOptions& o, std::string& error) {
  args.insert(args.begin(), "diskmag");
  return frontends::ParseOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(Options, HeadlessAndWindowOptions) {
  frontends::FrontEndOptions o;
  std::string error;
  ASSERT_EQ(Parse({"--headless", "--issue", "dir", "--script", "s.txt", "--shots", "out", "--wav", "a.wav",
                   "--no-mouse", "--no-gus", "--max-seconds", "2.5", "--video", "a.mkv", "--video-size", "1280x800",
                   "--video-fps", "60", "--video-lossless"},
                  o, error),
            frontends::ParseOutcome::kRun)
      << error;
  EXPECT_TRUE(o.headless && o.noMouse && o.noGus);
  // 2.5 seconds written as 5 / 2, multiplied first, so that the whole-number arithmetic loses
  // nothing.
  EXPECT_EQ(o.maxTicks, host::kPitHz * 5 / 2);
  EXPECT_EQ(o.shotsDir, "out");
  EXPECT_EQ(o.videoPath, "a.mkv");
  // Both sizes in one number, 12800800; width and height swapped would give 8001280.
  EXPECT_EQ(o.video.width * 10000 + o.video.height, 1280 * 10000 + 800);
  EXPECT_EQ(o.video.fps, 60);
  EXPECT_TRUE(o.video.lossless);

  // Some rows have a bad or missing value, others an option that does not fit the rest of the
  // line, such as a window option with --headless. A value that starts with two dashes counts as
  // forgotten, while -3 is taken as a value and fails as a number.
  struct Bad {
    std::vector<const char*> args;
    const char* message;
  } bad[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--headless", "--max-seconds", "0"}, "--max-seconds needs a positive number"},
      {{"--headless", "--max-seconds", "-3"}, "--max-seconds needs a positive number"},
      {{"--headless", "--script"}, "--script needs a value"},
      {{"--shots", "x"}, "--shots works only with --headless"},
      {{"--headless", "--scale", "2"}, "--no-sound, --scale, --fullscreen and --record are options of the window"},
      {{"--headless", "--record", "a.mkv"}, "--no-sound, --scale, --fullscreen and --record are options of the window"},
      {{"--record", "a.avi"}, "--record writes a file ending in .mp4, .mkv, .webm, not 'a.avi'"},
      {{"--record"}, "--record needs a value"},
      {{"--scale", "zero"}, "--scale needs a whole number"},
      {{"--headless", "--video", "a.avi"}, "--video writes a file ending in .mp4, .mkv, .webm, not 'a.avi'"},
      {{"--headless", "--video", "mp4"}, "--video writes a file ending in"},
      {{"--video", "a.mp4"}, "--video works only with --headless"},
      {{"--headless", "--video", "a.mp4", "--video-lossless"}, "--video-lossless writes a .mkv file"},
      {{"--headless", "--video-fps", "60"}, "--video-fps shapes the video of --video FILE, and there is none"},
      {{"--headless", "--video", "a.mp4", "--video-size", "1281x960"}, "--video-size needs WxH, two even"},
      {{"--headless", "--video", "a.mp4", "--video-size", "1280"}, "--video-size needs WxH"},
      {{"--headless", "--video", "a.mp4", "--video-size", "8x6"}, "--video-size needs WxH"},
      {{"--headless", "--video", "a.mp4", "--video-fps", "0"}, "--video-fps needs a whole number"},
      {{"--headless", "--video", "a.mp4", "--video-fps", "29.97"}, "--video-fps needs a whole number"},
      {{"--issue", "--max-seconds", "1"}, "--issue needs a value, not the option '--max-seconds'"},
      {{"--headless", "--wav", "--shots", "out"}, "--wav needs a value, not the option '--shots'"},
      {{"--open", "--no-sound"}, "--open needs a value, not the option '--no-sound'"},
  };
  // Every row starts from fresh options, so that nothing set by one row can change the verdict on
  // the next.
  for (const Bad& b : bad) {
    frontends::FrontEndOptions x;
    std::string why;
    EXPECT_EQ(Parse(b.args, x, why), frontends::ParseOutcome::kError) << b.message;
    EXPECT_EQ(why.rfind(b.message, 0), 0u) << "got: " << why;
  }
  frontends::FrontEndOptions h;
  // Help and version have outcomes of their own, which win over the other options on the line, so
  // a caller can tell them from a run.
  EXPECT_EQ(Parse({"--headless", "--help"}, h, error), frontends::ParseOutcome::kHelp);
  EXPECT_EQ(Parse({"--issue", "dir", "--version"}, h, error), frontends::ParseOutcome::kVersion);
  // One entry is not an option but a piece of the script description, which the help text has to
  // contain as well.
  for (const char* option : {"--issue", "--script", "--shots", "--wav", "--no-mouse", "--no-gus", "--max-seconds",
                             "--no-sound", "--scale", "--fullscreen", "--headless", "--video", "--video-size",
                             "--video-fps", "--video-lossless", "end (stop the run", "--version"})
    EXPECT_NE(frontends::HelpText().find(option), std::string::npos) << option;
}

}  // namespace
