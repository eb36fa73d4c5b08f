// Reading, writing and listing modules: the byte layout the magazine's
// loader reads, the tracker notation of "mod info", and the playing time.
#include <gtest/gtest.h>

#include <cstring>

#include "mod_file.h"

namespace magtool {
namespace {

// A 4-channel module with one pattern and two samples, one of them looped.
ModModule SmallModule() {
  ModModule m;
  m.title = "Small";
  m.signature = "M.K.";
  m.channels = 4;
  m.songLength = 2;
  m.orders[0] = 0;
  m.orders[1] = 0;
  m.patterns.assign(1, std::vector<ModCell>(64 * 4));
  m.patterns[0][0] = {428, 1, 0xA, 0x0F};    // C-2 01 A0F
  m.patterns[0][4 * 1 + 2] = {0, 0, 0xF, 0x06};
  m.patterns[0][4 * 3 + 3] = {850, 2, 0, 0};  // a finetuned period
  ModSample a;
  a.name = "Square";
  a.volume = 64;
  a.data = {0, 0, 100, 100, -100, -100};
  a.loopStart = 2;
  a.loopLength = 4;
  ModSample b;
  b.name = "Click";
  b.volume = 20;
  b.finetune = 0x0F;  // -1
  b.data = {0, 0, 127, -127};
  m.samples = {a, b};
  return m;
}

TEST(ModFile, WritesTheLayoutTheLoaderReads) {
  const std::vector<uint8_t> f = WriteMod(SmallModule());
  ASSERT_EQ(f.size(), 1084u + 1024u + 6 + 4);
  EXPECT_EQ(std::memcmp(&f[0], "Small", 5), 0);
  EXPECT_EQ(f[5], 0);
  EXPECT_EQ(std::memcmp(&f[1080], "M.K.", 4), 0);
  // Sample 1 header at 20: name, length 3 words, finetune, volume 64, loop 1 word from word 1.
  EXPECT_EQ(std::memcmp(&f[20], "Square", 6), 0);
  const uint8_t header1[] = {0, 3, 0, 64, 0, 1, 0, 2};
  EXPECT_EQ(std::memcmp(&f[20 + 22], header1, 8), 0);
  // An unlooped sample repeats one word; an unused one is empty with the same.
  const uint8_t header2[] = {0, 2, 0x0F, 20, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(&f[50 + 22], header2, 8), 0);
  const uint8_t unused[] = {0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(&f[80 + 22], unused, 8), 0);
  EXPECT_EQ(f[950], 2);
  // C-2 01 A0F: period 428 = 0x1AC, sample 1 split over the high nibbles.
  const uint8_t cell[] = {0x01, 0xAC, 0x1A, 0x0F};
  EXPECT_EQ(std::memcmp(&f[1084], cell, 4), 0);
  EXPECT_EQ(static_cast<int8_t>(f[1084 + 1024 + 2]), 100);
}

TEST(ModFile, ReadsBackWhatItWrote) {
  const std::vector<uint8_t> f = WriteMod(SmallModule());
  std::string error;
  const std::optional<ModModule> m = ReadMod(f, error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->title, "Small");
  EXPECT_EQ(m->channels, 4);
  EXPECT_EQ(m->patterns, SmallModule().patterns);
  EXPECT_EQ(m->samples[0].loopLength, 4u);
  EXPECT_EQ(m->samples[1].finetune, 0x0F);
  EXPECT_EQ(WriteMod(*m), f);
}

TEST(ModFile, SignatureDecidesChannelsAndSampleCount) {
  struct Case {
    const char* signature;
    int channels;
    size_t samples;
  };
  const Case cases[] = {{"M.K.", 4, 31}, {"M!K!", 4, 31}, {"6CHN", 6, 31}, {"8CHN", 8, 31}, {"\0\0\0\0", 4, 15}};
  for (const Case& c : cases) {
    // A module of one pattern whose channel count the signature gives; a
    // file without a known signature keeps its order table at 472.
    std::vector<uint8_t> f(1084 + 64 * 4 * 8, 0);
    std::memcpy(&f[1080], c.signature, 4);
    f[950] = 1;
    f[470] = 1;
    f[472] = 0;
    std::string error;
    const std::optional<ModModule> m = ReadMod(f, error);
    ASSERT_TRUE(m) << c.signature << ": " << error;
    EXPECT_EQ(m->channels, c.channels) << c.signature;
    EXPECT_EQ(m->samples.size(), c.samples) << c.signature;
    EXPECT_EQ(m->patterns.size(), 1u);
  }
}

TEST(ModFile, RefusesWhatTheMagazineCannotLoad) {
  const std::vector<uint8_t> good = WriteMod(SmallModule());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 1083), "1083 bytes long"});
  cases.push_back({"cut in a pattern", std::vector<uint8_t>(good.begin(), good.begin() + 1500), "inside pattern 0"});
  cases.push_back({"cut in a sample", std::vector<uint8_t>(good.begin(), good.end() - 1), "data of sample 2"});
  std::vector<uint8_t> twelve = good;
  std::memcpy(&twelve[1080], "12CH", 4);
  cases.push_back({"12 channels", twelve, "12 channels"});
  std::vector<uint8_t> order = good;
  order[952 + 5] = 128;
  cases.push_back({"order past 127", order, "order 5 names pattern 128"});
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadMod(c.bytes, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

TEST(ModInfo, ListsTheModuleInTrackerNotation) {
  const std::string info = FormatModInfo(SmallModule());
  const char* expected[] = {
      "Title:      \"Small\"\n",
      "Signature:  \"M.K.\", 4 channels, 31 samples\n",
      "Song:       2 positions, 1 patterns, restart byte 0\n",
      "Orders:     00 00\n",
      "Playing:    128 rows, 15.4 s before it repeats from position 0, row 0\n",
      "  01 Square                       6           2            4        +0      64\n",
      "  02 Click                        4           -            -        -1      20\n",
      "  00 | C-2 01 A0F | --- 00 000 | --- 00 000 | --- 00 000\n",
      "  01 | --- 00 000 | --- 00 000 | --- 00 F06 | --- 00 000\n",
      "  03 | --- 00 000 | --- 00 000 | --- 00 000 | ??? 02 000\n",
      "  row 3, channel 4: period 850 is not a note of the period table\n",
  };
  for (const char* line : expected) EXPECT_NE(info.find(line), std::string::npos) << line << "in:\n" << info;
}

TEST(ModInfo, NoteNamesCoverTheTable) {
  EXPECT_EQ(NoteName(856), "C-1");
  EXPECT_EQ(NoteName(428), "C-2");
  EXPECT_EQ(NoteName(240), "A#2");
  EXPECT_EQ(NoteName(113), "B-3");
  EXPECT_EQ(NoteName(56), "B-4");
  EXPECT_EQ(NoteName(0), "---");
  EXPECT_EQ(NoteName(1712), "???");
  EXPECT_EQ(ParseNoteName("G#3"), 33);
  EXPECT_EQ(ParseNoteName("H-2"), 0);
  EXPECT_EQ(ParseNoteName("C-5"), 0);
}

TEST(SongTiming, FollowsSpeedTempoBreaksAndJumps) {
  ModModule m = SmallModule();
  m.patterns[0][4 * 1 + 2] = {};
  // 64 rows of 6 ticks at 50 ticks a second (divisor 23863).
  EXPECT_NEAR(TimeSong(m).seconds, 2 * 64 * 6 * 23863 / 1193182.0, 1e-9);
  // Speed 3 and tempo 150 (60 ticks a second, divisor 19886) from row 0.
  m.patterns[0][0] = {0, 0, 0xF, 3};
  m.patterns[0][1] = {0, 0, 0xF, 150};
  EXPECT_NEAR(TimeSong(m).seconds, 2 * 64 * 3 * 19886 / 1193182.0, 1e-9);
  // A break to row 32 of the next position on row 47: 48 + 32 rows.
  m.patterns[0][0] = {};
  m.patterns[0][1] = {};
  m.patterns[0][4 * 47] = {0, 0, 0xD, 0x32};
  SongTiming t = TimeSong(m);
  EXPECT_EQ(t.rows, 48 + 16);
  EXPECT_EQ(t.loopOrder, 0);
  EXPECT_EQ(t.loopRow, 32);
  // A jump to position 0 on row 47 repeats the song after 48 rows.
  m.patterns[0][4 * 47] = {0, 0, 0xB, 0x00};
  t = TimeSong(m);
  EXPECT_EQ(t.rows, 48);
  // Speed 0 halts the song.
  m.patterns[0][4 * 10] = {0, 0, 0xF, 0};
  EXPECT_TRUE(TimeSong(m).halts);
}

// A position played again in another state is played on: the song repeats
// only where a row comes round with the same speed and tempo.
TEST(SongTiming, RowsComingBackAtAnotherSpeedPlayOn) {
  ModModule m = SmallModule();
  m.patterns[0][4 * 1 + 2] = {};
  m.patterns.push_back(std::vector<ModCell>(64 * 4));
  m.orders[1] = 1;
  m.patterns[1][0] = {0, 0, 0xF, 3};  // position 1 sets speed 3, which stays
  // Position 0 at speed 6, position 1 at speed 3, position 0 again at
  // speed 3; then position 1's first row comes round in the state it had.
  const double tick = 23863 / 1193182.0;  // tempo 125: 50 ticks a second
  const SongTiming t = TimeSong(m);
  EXPECT_EQ(t.rows, 3 * 64);
  EXPECT_NEAR(t.seconds, 64 * 6 * tick + 2 * 64 * 3 * tick, 1e-9);
  EXPECT_EQ(t.loopOrder, 1);
  EXPECT_EQ(t.loopRow, 0);
}

}  // namespace
}  // namespace magtool
