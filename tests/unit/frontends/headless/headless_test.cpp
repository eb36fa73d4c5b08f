// Whole headless runs with a small stand-in program.
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontends/headless/headless_frontend.h"
#include "platform/pc.h"

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened comes back as an empty string, not as an error, so
// the tests check for emptiness or a minimum size before they index into the bytes. Binary mode
// keeps the offsets into PNG and WAV headers exact.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The folder lives as long as the object, so a test must have read its files before the end of its
// scope.
struct TempDir {
  fs::path path;
  // One folder per process: several builds may run their tests at once.
  explicit TempDir(const char* name)
      : path(fs::path(testing::TempDir()) / (std::string(name) + "_" + std::to_string(getpid()))) {
    // Process ids come round again, and a run that was killed leaves its folder behind. Old files
    // in it could pass for the output of this run.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  // Runs on an early return from a failed ASSERT as well.
  ~TempDir() { fs::remove_all(path); }
};

// A stand-in program: mode 0Dh, one frame per retrace, each key paints the
// screen with a colour of its own; Escape ends with exit code 7.
int Program(host::Machine& machine) {
  return machine.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x000D;
    CallInterrupt(0x10, r);
    uint8_t colour = 1;
    for (;;) {
      // Bit 3 of port 3DAh is set during the vertical retrace. Waiting for it to be set and then
      // to clear gives one pass per frame; with one loop alone, many passes would fit into a
      // single frame.
      while (!(InPort8(0x3DA) & 8)) {
      }
      while (InPort8(0x3DA) & 8) {
      }
      r = ClearRegisters();
      // Function 01h only looks for a waiting key and sets the zero flag when there is none. The
      // read with function 00h further down would block on an empty buffer, so it is reached only
      // when a key is there.
      r.ax = 0x0100;
      CallInterrupt(0x16, r);
      if (r.flags & ZeroFlag) continue;
      r.ax = 0;
      CallInterrupt(0x16, r);
      // Tested before the painting, so Escape leaves the picture of the key before it on the
      // screen.
      if (LowByte(r.ax) == 27) TerminateProgram(7);
      // Index 2 of the sequencer, the map mask, goes in the low byte and the planes to write in
      // the high byte: colour 3 gives 0x0302.
      OutPort16(0x3C4, static_cast<uint16_t>((colour << 8) | 2));
      // One bit per pixel in each plane: 320 * 200 / 8 = 8000 bytes cover the screen.
      FarFill8(MakeFarPointer(0xA000, 0), 0xFF, 8000);
      // Runs from 1 to 15 and back to 1 (15 % 15 + 1). It is never 0, a mask that would let no
      // plane be written.
      colour = static_cast<uint8_t>(colour % 15 + 1);
    }
  });
}

// The options are taken by value, so a caller can reuse its own for a second run. An empty script
// still gives a script file, just one without actions.
int RunWith(const std::string& script, const fs::path& dir, frontends::FrontEndOptions o = {}) {
  fs::path scriptPath = dir / "script.txt";
  // The unnamed stream is closed at the end of this statement, so the text is in the file before
  // the run reads it.
  std::ofstream(scriptPath) << script;
  o.headless = true;
  o.scriptPath = scriptPath.string();
  return frontends::RunHeadlessWith(o, Program);
}

// Script times are virtual milliseconds. Each shot comes 50 ms after its key, several frames, so
// the program has seen the key and painted by then.
TEST(Headless, ExitCodeScreenshotsAndDeterminism) {
  TempDir dir("headless_shots");
  const std::string script = "100 key A\n150 shot one.png\n200 key B\n250 shot two.png\n300 key Escape\n";
  frontends::FrontEndOptions o;
  o.shotsDir = (dir.path / "first").string();
  EXPECT_EQ(RunWith(script, dir.path, o), 7);
  o.shotsDir = (dir.path / "second").string();
  EXPECT_EQ(RunWith(script, dir.path, o), 7);
  // The script does not ask for final.png; the run adds it by itself.
  for (const char* shot : {"one.png", "two.png", "final.png"}) {
    std::string a = ReadFile(dir.path / "first" / shot);
    // Two missing files would compare equal, and the header bytes below need a file that has them.
    ASSERT_FALSE(a.empty()) << shot;
    EXPECT_EQ(a, ReadFile(dir.path / "second" / shot)) << shot;
    // 320x200 in the PNG header (width and height at bytes 16..23).
    EXPECT_EQ(static_cast<uint8_t>(a[18]) * 256 + static_cast<uint8_t>(a[19]), 320);
    // PNG numbers have the high byte first: 200 is 0 and then 0xC8. Without the casts a signed
    // char would turn 0xC8 into -56.
    EXPECT_EQ(static_cast<uint8_t>(a[22]) * 256 + static_cast<uint8_t>(a[23]), 200);
  }
  // Without this, a picture that never changed would pass the comparison of the two runs.
  EXPECT_NE(ReadFile(dir.path / "first" / "one.png"), ReadFile(dir.path / "first" / "two.png"));
}

// Reads the low byte first: 44 AC 00 00 gives 44100. The caller makes sure that four bytes exist
// at the offset. The top byte is widened to unsigned before its shift, which keeps it out of the
// sign bit of an int.
uint32_t Le32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 | static_cast<uint8_t>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

TEST(Headless, MaxSecondsStopsWith124AndTheWavHoldsEverySample) {
  TempDir dir("headless_limit");
  frontends::FrontEndOptions o;
  // The program gets no Escape from the empty script and would loop for ever; only this limit ends
  // it. It counts timer ticks, and the text set beside it must name the same time.
  o.maxTicks = host::kPitHz * 3;
  o.maxSecondsText = "3";
  o.wavPath = (dir.path / "out.wav").string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunWith("", dir.path, o), 124);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("stopped after 3 seconds of virtual time"), std::string::npos) << err;
  std::string wav = ReadFile(dir.path / "out.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  // The RIFF size leaves out its own first 8 bytes, the data size the whole 44-byte header. A
  // header left unfinished when the limit stops the run would show here.
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
  uint32_t rate = Le32(wav, 24);
  // A sample frame is 4 bytes, two channels of 16 bits. At 44100 Hz, 529200 bytes would be 3
  // seconds.
  double seconds = double(wav.size() - 44) / 4 / rate;
  EXPECT_NEAR(seconds, 3.0, 0.02);  // the card's output up to the stop

  o.noGus = true;  // no card: a valid file with no samples
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunWith("", dir.path, o), 124);
  // The text is not needed, but the capture has to be ended before another can start.
  testing::internal::GetCapturedStderr();
  // The first run left a longer file at this path, so the size also shows that it was replaced.
  EXPECT_EQ(ReadFile(dir.path / "out.wav").size(), 44u);
}

// The script's end stops the run with its files finished; actions the run
// never reached are named in one line, whatever ended it.
TEST(Headless, EndStopsTheRunAndUnreachedActionsAreNamed) {
  TempDir dir("headless_end");
  struct Case {
    const char* script;
    int code;
    // The time of the action that ends the run: 200 end gives 0.2, Escape at 300 gives 0.3.
    double wavSeconds;
    const char* message;  // on standard error; "" for none
  } cases[] = {
      {"100 key A\n200 end\n300 key B\n400 key C\n", 0, 0.2, "the run ended before 2 script actions, from line 3 of "},
      {"100 key A\n# gap\n300 key Escape\n500 key B\n", 7, 0.3, "the run ended before 1 script action, from line 4 of "},
      {"100 key A\n200 end\n", 0, 0.2, ""},
  };
  for (const Case& c : cases) {
    frontends::FrontEndOptions o;
    o.wavPath = (dir.path / "out.wav").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunWith(c.script, dir.path, o), c.code) << c.script;
    std::string err = testing::internal::GetCapturedStderr();
    // An empty message asks for a silent run: standard error must then hold nothing at all.
    if (*c.message)
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    else
      EXPECT_EQ(err, "");
    std::string wav = ReadFile(dir.path / "out.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
    EXPECT_NEAR(double(wav.size() - 44) / 4 / Le32(wav, 24), c.wavSeconds, 0.03) << c.script;
  }
}

TEST(Headless, BadScriptRefusedBeforeTheRun) {
  TempDir dir("headless_bad");
  bool ran = false;
  fs::path scriptPath = dir.path / "script.txt";
  // The second line is well formed and is refused only because no shots folder is set, so the
  // check takes in the options too.
  std::ofstream(scriptPath) << "100 key Enter\n200 shot x.png\n";
  frontends::FrontEndOptions o;
  o.headless = true;
  o.scriptPath = scriptPath.string();
  testing::internal::CaptureStderr();
  int code = frontends::RunHeadlessWith(o, [&](host::Machine&) {
    ran = true;
    return 0;
  });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(ran);
  EXPECT_NE(err.find("line 2: shot needs --shots DIR"), std::string::npos) << err;

  o.issueDir = (dir.path / "no-such-issue").string();
  // With the script gone, the issue folder is the only thing left to refuse.
  o.scriptPath.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(frontends::RunHeadlessWith(o, [&](host::Machine&) { return ran = true, 0; }), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot read the issue directory"), std::string::npos);
  EXPECT_FALSE(ran);
}

}  // namespace

namespace {

// The real program on the bundled issue: the banner on standard output.
TEST(HeadlessMagazine, BannerWithAndWithoutMouse) {
  const std::string common =
      "DRAV diskmag implementation v0.91\xC3\x9F (or something!)\n"
      "By Krel of Vendrix / Quog \n"
      "\n";
  const std::string tail =
      "  Feel free to have some snacks while waiting for the MOD phile to load...\n"
      "  Note : Music will ONLY be played if GUS is found!!!!\n";
  for (bool noMouse : {false, true}) {
    frontends::FrontEndOptions o;
    o.headless = true;
    o.noMouse = noMouse;
    o.maxTicks = host::kPitHz;  // the banner comes at once
    o.maxSecondsText = "1";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = frontends::RunHeadless(o);
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 124);
    std::string expected =
        common + (noMouse ? "  Mouse not found or driver too old!\n" : "  Mouse v.7++ found!\n") + tail;
    // Only the start is compared, as more output may follow. Output that is too short fails the
    // comparison.
    EXPECT_EQ(out.substr(0, expected.size()), expected);
  }
}

// With --open, the script, the time limit and the recording all count from
// the moment the place is open: the intro and the drive to the place take
// several seconds of virtual time before it.
TEST(HeadlessMagazine, OpenPlaceIsTimeZeroOfScriptLimitAndRecording) {
  TempDir dir("headless_open");
  fs::path scriptPath = dir.path / "script.txt";
  std::ofstream(scriptPath) << "900 shot opened.png\n";
  frontends::FrontEndOptions o;
  o.headless = true;
  o.open = true;
  o.openText = "1";
  o.scriptPath = scriptPath.string();
  o.shotsDir = (dir.path / "shots").string();
  o.wavPath = (dir.path / "out.wav").string();
  // The shot at 900 ms fits into this one second only if both count from the open place. Counted
  // from power-on, the drive alone would use up the limit.
  o.maxTicks = host::kPitHz;
  o.maxSecondsText = "1";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int code = frontends::RunHeadless(o);
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 124) << err;
  EXPECT_EQ(err.find("script action"), std::string::npos) << err;
  EXPECT_FALSE(ReadFile(dir.path / "shots" / "opened.png").empty());
  std::string wav = ReadFile(dir.path / "out.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_NEAR(double(wav.size() - 44) / 4 / Le32(wav, 24), 1.0, 0.03);
}

}  // namespace
