// The MOD loader: signatures and layouts, order table, pattern decoding,
// sample headers, card memory layout, errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "music_rig.h"

namespace music_test {
namespace {

struct SignatureCase {
  const char* signature;
  uint16_t loadError;
  uint8_t channels;
  uint8_t samples;
};

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, DecidesChannelsAndSampleCount) {
  const SignatureCase& c = GetParam();
  ModuleBuilder mod;
  mod.signature = c.signature;
  mod.channels = c.channels == 0 ? 4 : c.channels;
  mod.title = "new title";
  mod.songLength = 3;
  mod.orders[0] = 0;
  mod.orders[1] = 1;
  mod.orders[2] = 0;
  mod.Set(1, 5, mod.channels - 1, 428, 1, 0xC, 0x20);
  Rig rig(mod.Build());
  rig.Run([&] {
    ChannelCount = 0;
    SongLength = 0;
    StartUp();
    EXPECT_EQ(LoadError, c.loadError);
    EXPECT_EQ(0, std::memcmp(SongTitle, "new title\0\0\0\0\0\0\0\0\0\0\0", 20));
    if (c.loadError != 0) {
      // Nothing but the title was taken from the file.
      EXPECT_EQ(ChannelCount, 0);
      EXPECT_EQ(SongLength, 0);
      EXPECT_EQ(PatternTable[0], 0);
      return;
    }
    EXPECT_EQ(ChannelCount, c.channels);
    EXPECT_EQ(SampleCount, c.samples);
    EXPECT_EQ(SongLength, 3);
    EXPECT_EQ(OrderTable[1], 1);
    EXPECT_EQ(PatternCount, 2);
    // The cell read back from its block proves the pattern data offset.
    uint16_t seg = PatternTable[1];
    ASSERT_NE(seg, 0);
    FarPointer cell = MakeFarPointer(seg, 48 * 5 + 6 * (mod.channels - 1));
    EXPECT_EQ(FarRead16(cell), 428);
    EXPECT_EQ(FarRead8(MakeFarPointer(seg, cell.offset + 2)), 13);
    EXPECT_EQ(FarRead8(MakeFarPointer(seg, cell.offset + 3)), 1);
    EXPECT_EQ(FarRead8(MakeFarPointer(seg, cell.offset + 4)), 0xC);
    EXPECT_EQ(FarRead8(MakeFarPointer(seg, cell.offset + 5)), 0x20);
    // Sample 1 (generated data) lies at card address 20.
    EXPECT_EQ(SampleInfo[1].CardAddress, 20u);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, SignatureTest,
    ::testing::Values(SignatureCase{"M.K.", 0, 4, 31}, SignatureCase{"M!K!", 0, 4, 31},
                      SignatureCase{"6CHN", 0, 6, 31}, SignatureCase{"8CHN", 0, 8, 31},
                      SignatureCase{"12CH", 1, 0, 0},
                      // No signature at all: the 15-sample layout.
                      SignatureCase{"", 0, 4, 15}));

TEST(Loader, UnknownSignatureReadsTheFifteenSampleLayout) {
  ModuleBuilder mod;
  mod.signature = "";
  mod.songLength = 2;
  mod.orders[1] = 2;
  mod.samples[0].lengthWords = 8;
  mod.samples[14].lengthWords = 4;
  mod.samples[14].data = {1, 2, 3, 4, 5, 6, 7, 8};
  mod.Set(2, 63, 3, 0, 15, 0xF, 3);
  std::vector<uint8_t> bytes = mod.Build();
  // Bytes 1080..1083 fall inside pattern 0: they must be no known signature.
  ASSERT_EQ(bytes[1080], 0);
  Rig rig(bytes);
  rig.Run([&] {
    StartUp();
    EXPECT_EQ(LoadError, 0);
    EXPECT_EQ(SampleCount, 15);
    EXPECT_EQ(ChannelCount, 4);
    EXPECT_EQ(SongLength, 2);
    EXPECT_EQ(PatternCount, 3);
    FarPointer cell = MakeFarPointer(PatternTable[2], 48 * 63 + 6 * 3);
    EXPECT_EQ(FarRead8(MakeFarPointer(cell.segment, cell.offset + 3)), 15);
    EXPECT_EQ(FarRead8(MakeFarPointer(cell.segment, cell.offset + 5)), 3);
    EXPECT_EQ(SampleInfo[15].Length, 8u);
    EXPECT_EQ(rig.CardByte(SampleInfo[15].CardAddress + 7), 8);
    // Entries 16..31 still get their lead-in and hold no data.
    for (int i = 16; i < 32; i++) EXPECT_EQ(SampleInfo[i].Length, 0u);
    EXPECT_EQ(SampleInfo[31].CardAddress, SampleInfo[15].CardAddress + 8 + 2 * 16);
  });
}

TEST(Loader, PatternCountCountsEntriesBeyondTheSongLength) {
  ModuleBuilder mod;
  mod.songLength = 1;
  mod.orders[127] = 5;
  Rig rig(mod.Build());
  rig.Run([&] {
    StartUp();
    EXPECT_EQ(LoadError, 0);
    EXPECT_EQ(PatternCount, 6);
    for (int p = 0; p < 6; p++) EXPECT_NE(PatternTable[p], 0) << p;
    EXPECT_EQ(PatternTable[6], 0);
  });
  ModuleBuilder zeros;
  Rig rig2(zeros.Build());
  rig2.Run([&] {
    StartUp();
    EXPECT_EQ(PatternCount, 1);
  });
}

TEST(Loader, OrderEntryAbove127IsRefusedWithoutPatternBlocks) {
  ModuleBuilder mod;
  mod.songLength = 2;
  mod.orders[1] = 128;
  mod.samples[0].lengthWords = 10;
  Rig rig(mod.Build());
  rig.Run([&] {
    StartUp();
    EXPECT_EQ(LoadError, 2);
    EXPECT_EQ(SongLength, 2);
    EXPECT_EQ(OrderTable[1], 128);
    EXPECT_EQ(SampleInfo[1].Length, 20u);  // the headers were read
    EXPECT_EQ(PatternTable[0], 0);
    EXPECT_EQ(CardWritePos, 16u);  // nothing uploaded
    // Playing it anyway reads no block and goes on in silence.
    StartForManualTicks();
    Ticks(6 * 70);
    EXPECT_EQ(PlayRow, 5);  // order 1 (pattern 128) was reached and played
    EXPECT_EQ(OrderPos, 1);
  });
}

// DOS short of memory (resident programs, a smaller machine): a pattern
// block that does not fit ends the load with LoadError 3, gives back the
// blocks this load took and uploads nothing.
TEST(Loader, PatternBlockThatDoesNotFitGivesLoadError3AndReleasesTheOthers) {
  ModuleBuilder mod;
  mod.songLength = 1;
  mod.orders[127] = 9;  // ten patterns
  mod.samples[0].lengthWords = 10;
  Rig rig(mod.Build());
  rig.Run([&] {
    // Take memory until about four blocks (and their DOS headers) fit.
    const uint32_t room = 4 * (PatternBlockSize + 16) + 8;
    for (uint32_t free = LargestFreeBlock(); free > room; free = LargestFreeBlock()) {
      AllocateBlock((uint16_t)std::min<uint32_t>(free - room, 60000), StopPlace(UnitShell, 6));
    }
    uint32_t freeBefore = LargestFreeBlock();
    ASSERT_GE(freeBefore, PatternBlockSize);
    StartUp();
    EXPECT_EQ(LoadError, 3);
    for (int p = 0; p < 10; p++) EXPECT_EQ(PatternTable[p], 0) << p;
    EXPECT_EQ(LargestFreeBlock(), freeBefore);
    EXPECT_EQ(CardWritePos, 16u);  // no sample uploaded
  });
}

TEST(Loader, NoteIndexesComeFromRowZeroOfThePeriodTable) {
  struct {
    uint16_t period;
    uint8_t note;
  } cases[] = {{428, 13}, {856, 1}, {56, 48}, {850, 0}, {1712, 0}, {0, 0}, {55, 0}};
  ModuleBuilder mod;
  for (int i = 0; i < 7; i++) mod.Set(0, i, 0, cases[i].period, 0);
  Rig rig(mod.Build());
  rig.Run([&] {
    StartUp();
    for (int i = 0; i < 7; i++) {
      EXPECT_EQ(FarRead8(MakeFarPointer(PatternTable[0], 48 * i + 2)), cases[i].note)
          << "period " << cases[i].period;
    }
  });
}

// The standard MOD period table as published with the ProTracker 2.3D replay
// routine (its mt_PeriodTable: 16 finetunes of 36 notes, C-1 to B-3), typed
// in from that listing and checked against it once, value by value. Rows in
// the listing's order: finetune 0 to +7, then -8 to -1.
const uint16_t PublishedPeriods[16][36] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
     428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
     214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},  // 0
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450,
     425, 401, 379, 357, 337, 318, 300, 284, 268, 253, 239, 225,
     213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113},  // +1
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447,
     422, 398, 376, 355, 335, 316, 298, 282, 266, 251, 237, 224,
     211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112},  // +2
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444,
     419, 395, 373, 352, 332, 314, 296, 280, 264, 249, 235, 222,
     209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111},  // +3
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441,
     416, 392, 370, 350, 330, 312, 294, 278, 262, 247, 233, 220,
     208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110},  // +4
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437,
     413, 390, 368, 347, 328, 309, 292, 276, 260, 245, 232, 219,
     206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109},  // +5
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434,
     410, 387, 365, 345, 325, 307, 290, 274, 258, 244, 230, 217,
     205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109},  // +6
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431,
     407, 384, 363, 342, 323, 305, 288, 272, 256, 242, 228, 216,
     204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108},  // +7
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480,
     453, 428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240,
     226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120},  // -8
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477,
     450, 425, 401, 379, 357, 337, 318, 300, 284, 268, 253, 238,
     225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119},  // -7
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474,
     447, 422, 398, 376, 355, 335, 316, 298, 282, 266, 251, 237,
     223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118},  // -6
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470,
     444, 419, 395, 373, 352, 332, 314, 296, 280, 264, 249, 235,
     222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118},  // -5
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467,
     441, 416, 392, 370, 350, 330, 312, 294, 278, 262, 247, 233,
     220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117},  // -4
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463,
     437, 413, 390, 368, 347, 328, 309, 292, 276, 260, 245, 232,
     219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116},  // -3
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460,
     434, 410, 387, 365, 345, 325, 307, 290, 274, 258, 244, 230,
     217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115},  // -2
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457,
     431, 407, 384, 363, 342, 323, 305, 288, 272, 256, 242, 228,
     216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114},  // -1
};

TEST(Loader, PeriodTableIsTheStandardTableWithAHalvedFourthOctave) {
  for (int row = 0; row < 16; row++) {
    int finetune = row < 8 ? row : row - 16;
    for (int n = 1; n <= 36; n++) {
      EXPECT_EQ(PeriodTable[row][n - 1], PublishedPeriods[row][n - 1])
          << "finetune " << finetune << " note " << n;
    }
    // Notes 37..48: notes 25..36 halved, rounded down.
    for (int n = 37; n <= 48; n++) {
      EXPECT_EQ(PeriodTable[row][n - 1], PublishedPeriods[row][n - 13] / 2)
          << "finetune " << finetune << " note " << n;
    }
  }
}

TEST(Loader, LoopRules) {
  ModuleBuilder mod;
  mod.samples[0] = SampleDef{100, 0, 64, 10, 1};     // loop of one word: none
  mod.samples[1] = SampleDef{500, 0, 64, 100, 1000};  // loop cut at the end
  mod.samples[2] = SampleDef{100, 0, 64, 10, 20};     // ordinary loop
  mod.samples[3] = SampleDef{100, 0, 64, 200, 20};    // starts past the end
  mod.samples[4] = SampleDef{100, 0x0F, 80, 0, 2};    // loop of 4 bytes
  Rig rig(mod.Build());
  rig.Run([&] {
    StartUp();
    const struct {
      uint32_t start, end;
    } want[] = {{0, 0}, {200, 1000}, {20, 60}, {0, 0}, {0, 4}};
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(SampleInfo[i + 1].LoopStart, want[i].start) << i + 1;
      EXPECT_EQ(SampleInfo[i + 1].LoopEnd, want[i].end) << i + 1;
    }
    EXPECT_EQ(SampleInfo[5].Finetune, 0x0F);
    EXPECT_EQ(SampleInfo[5].Volume, 80);
  });
}

TEST(Loader, CardLayoutWithLeadInsAndLoopCopies) {
  ModuleBuilder mod;
  // Sample 1 loops to its last byte; sample 2 loops short of its end.
  mod.samples[0] = SampleDef{4, 0, 64, 1, 3, {10, 11, 12, 13, 14, 15, 16, 17}};
  mod.samples[1] = SampleDef{4, 0, 64, 0, 2, {20, 21, 22, 23, 24, 25, 26, 27}};
  mod.samples[30] = SampleDef{2, 0, 64, 0, 2, {30, 31, 32, 33}};
  Rig rig(mod.Build());
  rig.Run([&] {
    // A module loaded before left its bytes on the card from address 16 on.
    GusDetect();
    GusReset();
    PlayerInit();
    for (uint32_t a = 16; a < 200; a++) GusPoke(a, 0x77);
    LoadModule("data.001", false);
    ASSERT_EQ(LoadError, 0);
    const SampleRecord& s1 = SampleInfo[1];
    EXPECT_EQ(SampleInfo[0].CardAddress, 18u);
    EXPECT_EQ(s1.CardAddress, 20u);
    EXPECT_EQ(rig.CardByte(18), 0);
    EXPECT_EQ(rig.CardByte(19), 0);
    for (int b = 0; b < 8; b++) EXPECT_EQ(rig.CardByte(20 + b), 10 + b);
    // Copy of the loop start (byte 2 = 12) after the data; the copy at
    // LoopEnd + 1 was overwritten by sample 2's lead-in.
    EXPECT_EQ(rig.CardByte(28), 12);
    EXPECT_EQ(rig.CardByte(29), 0);
    EXPECT_EQ(rig.CardByte(30), 0);
    EXPECT_EQ(SampleInfo[2].CardAddress, 31u);
    // Sample 2: loop 0..4 inside 8 bytes: byte LoopEnd + 1 = 5 takes the copy
    // (20), and one copy follows the data.
    EXPECT_EQ(rig.CardByte(31 + 5), 20);
    EXPECT_EQ(rig.CardByte(31 + 8), 20);
    // Entry 31, the last, keeps its second copy.
    uint32_t a31 = SampleInfo[31].CardAddress;
    EXPECT_EQ(rig.CardByte(a31 + 4), 30);
    EXPECT_EQ(rig.CardByte(a31 + 5), 30);
    EXPECT_EQ(CardWritePos, a31 + 5);
  });
}

TEST(Loader, SampleThatWouldCrossABankMovesToTheNextBank) {
  // Sample 1 fills 131070 bytes from address 20; sample 2 then starts at
  // 131092 and, with 131052 bytes, ends exactly on 0x40000. A loop on
  // sample 1 adds its copy byte and pushes sample 2 one byte over.
  for (bool loop : {false, true}) {
    ModuleBuilder mod;
    mod.samples[0].lengthWords = 65535;
    if (loop) mod.samples[0].loopLengthWords = 10;
    mod.samples[1].lengthWords = 131052 / 2;
    mod.samples[1].data = {0x55};
    Rig rig(mod.Build());
    rig.Run([&] {
      StartUp();
      ASSERT_EQ(LoadError, 0);
      if (!loop) {
        EXPECT_EQ(SampleInfo[2].CardAddress, 131092u);
        EXPECT_EQ(SampleInfo[2].CardAddress + SampleInfo[2].Length, 0x40000u);
        EXPECT_EQ(SampleInfo[3].CardAddress, 0x40002u);
      } else {
        EXPECT_EQ(SampleInfo[2].CardAddress, 0x40000u);
        EXPECT_EQ(rig.CardByte(0x40000), 0x55);
        // The lead-in stayed where it was written.
        EXPECT_EQ(rig.CardByte(131091), 0);
        EXPECT_EQ(BankBase, 0x40000u);
      }
    });
  }
}

TEST(Loader, LongSampleKeepsTheFileInStepForTheSamplesAfterIt) {
  // A length word of 40000 is 80000 bytes, more than 16 bits can count.
  ModuleBuilder mod;
  mod.samples[0].lengthWords = 40000;
  mod.samples[0].data.assign(80000, 0);
  mod.samples[0].data[79999] = 0x7E;
  mod.samples[1].lengthWords = 2;
  mod.samples[1].data = {0x11, 0x22, 0x33, 0x44};
  mod.Set(0, 0, 0, 428, 1);
  Rig rig(mod.Build());
  rig.Run([&] {
    StartUp();
    ASSERT_EQ(LoadError, 0);
    EXPECT_EQ(SampleInfo[1].Length, 80000u);
    EXPECT_EQ(rig.CardByte(20 + 79999), 0x7E);
    EXPECT_EQ(SampleInfo[2].CardAddress, 20u + 80000 + 2);
    for (int b = 0; b < 4; b++) {
      EXPECT_EQ(rig.CardByte(SampleInfo[2].CardAddress + b), 0x11 * (b + 1));
    }
    // A note on it plays the whole sample.
    StartForManualTicks();
    Ticks(1);
    EXPECT_EQ(rig.End(1), 20u + 80000);
    EXPECT_TRUE(rig.Voice(1).Running());
  });
}

TEST(Loader, ShortReadAfterTheHeaderStopsWithError100) {
  for (size_t cut : {1084 + 512, 1084 + 1024 + 5}) {
    ModuleBuilder mod;
    mod.samples[0].lengthWords = 100;
    mod.truncateTo = cut;
    std::string console;
    host::MachineConfig config = ConfigWith(mod.Build());
    config.consoleOut = [&](const std::string& text) { console += text; };
    Rig rig(config);
    int code = rig.RunToExit([&] {
      StartUp();
      ADD_FAILURE() << "the load went on after a short read";
    });
    EXPECT_EQ(code, 100);
    EXPECT_NE(console.find("Runtime error 100 at 0004:000"), std::string::npos) << console;
  }
}

TEST(Loader, MissingOrShortFileGivesLoadError2) {
  ModuleBuilder mod;
  mod.truncateTo = 1083;
  for (bool present : {false, true}) {
    host::MachineConfig config;
    if (present) config.files.push_back(host::HostFile{"DATA.001", mod.Build(), false});
    Rig rig(config);
    int code = rig.Run([&] {
      StartUp();
      EXPECT_EQ(LoadError, 2);
      EXPECT_EQ(IoResult(), 0);  // nothing left for the shell's next check
    });
    EXPECT_EQ(code, 0);
  }
}

TEST(Loader, ReadOnlyModuleLoads) {
  ModuleBuilder mod;
  Rig rig(mod.Build(), /*readOnly=*/true);
  rig.Run([&] {
    StartUp();
    EXPECT_EQ(LoadError, 0);
  });
}

TEST(Loader, AnnounceWritesALineEndAfterASuccessfulLoad) {
  for (bool good : {true, false}) {
    ModuleBuilder mod;
    if (!good) mod.signature = "12CH";
    std::string console;
    host::MachineConfig config = ConfigWith(mod.Build());
    config.consoleOut = [&](const std::string& text) { console += text; };
    Rig rig(config);
    rig.Run([&] {
      GusDetect();
      GusReset();
      PlayerInit();
      LoadModule("data.001", true);
    });
    // The console shows the line end as one.
    EXPECT_EQ(console, good ? "\n" : "");
  }
}

TEST(Loader, NoRoomForAPatternGivesLoadError3AndReleasesTheBlocks) {
  ModuleBuilder mod;
  mod.orders[0] = 3;  // four patterns
  Rig rig(mod.Build());
  rig.Run([&] {
    GusDetect();
    GusReset();
    PlayerInit();
    // Leave room for two and a half pattern blocks.
    uint32_t free = LargestFreeBlock();
    uint32_t keep = 3072 * 5 / 2 + 16;
    uint32_t take = free - keep;
    uint16_t blocks[16];
    int n = 0;
    while (take > 0) {
      uint16_t piece = take > 60000 ? 60000 : (uint16_t)take;
      blocks[n++] = AllocateBlock(piece, StopPlace(9, 9));
      take -= piece;
    }
    uint32_t before = LargestFreeBlock();
    ASSERT_LT(before, 3u * 3072);
    ASSERT_GE(before, 2u * 3072);
    LoadModule("data.001", false);
    EXPECT_EQ(LoadError, 3);
    EXPECT_EQ(LargestFreeBlock(), before);
    for (int p = 0; p < 4; p++) EXPECT_EQ(PatternTable[p], 0);
    while (n > 0) ReleaseBlock(blocks[--n], 0);
  });
}

TEST(Loader, ReloadGivesTheSameCardAddressesAndUnloadEmpties) {
  ModuleBuilder mod;
  mod.samples[0] = SampleDef{300, 0, 64, 10, 100};
  mod.samples[5] = SampleDef{65535, 0, 64, 0, 0};
  mod.samples[6] = SampleDef{65535, 0, 64, 0, 0};
  mod.samples[7] = SampleDef{1000, 0, 64, 0, 0};
  mod.orders[0] = 2;
  Rig rig(mod.Build());
  rig.Run([&] {
    StartUp();
    ASSERT_EQ(LoadError, 0);
    uint32_t first[32];
    for (int i = 0; i < 32; i++) first[i] = SampleInfo[i].CardAddress;
    EXPECT_EQ(first[7], 0x40000u);  // moved past the first bank
    uint32_t freeLoaded = LargestFreeBlock();
    UnloadModule();
    EXPECT_GT(LargestFreeBlock(), freeLoaded);
    for (int i = 0; i < 32; i++) {
      EXPECT_EQ(SampleInfo[i].CardAddress, 0u);
      EXPECT_EQ(SampleInfo[i].Length, 0u);
      EXPECT_EQ(SampleInfo[i].Name[0], 0);
    }
    EXPECT_EQ(CardWritePos, 16u);
    EXPECT_EQ(BankBase, 0u);
    EXPECT_EQ(SongLength, 1);  // order table and counts stay
    EXPECT_EQ(ChannelCount, 4);
    uint32_t freeEmpty = LargestFreeBlock();
    UnloadModule();
    EXPECT_EQ(LargestFreeBlock(), freeEmpty);
    LoadModule("data.001", false);
    for (int i = 0; i < 32; i++) EXPECT_EQ(SampleInfo[i].CardAddress, first[i]) << i;
  });
}

}  // namespace
}  // namespace music_test
