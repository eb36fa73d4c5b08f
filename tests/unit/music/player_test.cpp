// The player tick: row timing, song wrap, jumps and breaks, the note pass
// and every effect command, seen on the card's voice registers.
#include <gtest/gtest.h>

#include <vector>

#include "music/effects.h"
#include "music_rig.h"

namespace music_test {
namespace {

// Values no player write produces, put into a voice before a tick so that
// the trace shows which registers the tick wrote.
const uint16_t NoFrequency = 1;
const uint16_t NoVolume = 0x0010;

uint16_t Freq(uint16_t period) { return FreqTable[period]; }
uint16_t Vol(uint8_t volume) { return (uint16_t)(17 * VolumeTable[volume]); }

struct Trace {
  std::vector<uint16_t> freq;
  std::vector<uint16_t> vol;
};

// A module whose sample 1 loops over 2000 bytes at volume 48, sample 2 is a
// 1000-byte one-shot at volume 64, sample 3 has finetune +1 and sample 4 is
// empty. Cells are filled by each test.
ModuleBuilder TestModule() {
  ModuleBuilder mod;
  mod.samples[0] = SampleDef{1000, 0, 48, 0, 1000};
  mod.samples[1] = SampleDef{500, 0, 64, 0, 0};
  mod.samples[2] = SampleDef{500, 1, 40, 0, 0};
  return mod;
}

class Player : public ::testing::Test {
 protected:
  ModuleBuilder mod = TestModule();

  // Loads the module and starts it; the body then runs the ticks.
  void Play(const std::function<void(Rig&)>& body) {
    rig_ = std::make_unique<Rig>(mod.Build());
    rig_->Run([&] {
      StartUp();
      ASSERT_EQ(LoadError, 0);
      StartForManualTicks();
      body(*rig_);
    });
  }

  // Runs n ticks on voice v, recording the frequency and volume each tick
  // wrote (NoFrequency / NoVolume where it wrote none).
  Trace TraceTicks(int n, int v = 1) {
    Trace t;
    for (int i = 0; i < n; i++) {
      GusSetFrequency(v, NoFrequency);
      GusSetVolume(v, NoVolume);
      PlayerTick();
      t.freq.push_back(rig_->Voice(v).frequency);
      t.vol.push_back(rig_->Voice(v).volume);
    }
    return t;
  }

  // Runs n ticks, putting voice 1 at byte 1500 of sample 1 before each:
  // true for the ticks after which it stands back at the sample's third byte,
  // where its notes start.
  std::vector<bool> RestartsOfSample1(int n) {
    uint32_t base = SampleInfo[1].CardAddress;
    std::vector<bool> restarted;
    for (int i = 0; i < n; i++) {
      GusSetPosition(1, base + 1500);
      PlayerTick();
      restarted.push_back(rig_->Position(1) == base + 2);
    }
    return restarted;
  }

  std::unique_ptr<Rig> rig_;
};

using Vec = std::vector<uint16_t>;

TEST(FreqTableTest, Values) {
  host::Machine machine;
  machine.Run([] {
    PlayerInit();
    EXPECT_EQ(FreqTable[10], 8313);
    EXPECT_EQ(FreqTable[113], 735);
    EXPECT_EQ(FreqTable[428], 194);
    EXPECT_EQ(FreqTable[856], 97);
    EXPECT_EQ(FreqTable[1050], 79);
  });
}

TEST_F(Player, RowsLastSixTicksAtSpeedSix) {
  Play([&](Rig&) {
    for (int tick = 1; tick <= 25; tick++) {
      PlayerTick();
      EXPECT_EQ(PlayRow, (tick - 1) / 6) << tick;
      EXPECT_EQ(TickCounter, (tick - 1) % 6 + 1) << tick;
    }
  });
}

TEST_F(Player, SongWrapsToTheFirstOrderPosition) {
  mod.songLength = 2;
  mod.orders[1] = 1;
  Play([&](Rig&) {
    Ticks(64 * 6);
    EXPECT_EQ(OrderPos, 0);
    EXPECT_EQ(PlayRow, 63);
    Ticks(1);
    EXPECT_EQ(OrderPos, 1);
    EXPECT_EQ(PlayRow, 0);
    Ticks(64 * 6);
    EXPECT_EQ(OrderPos, 0);
    EXPECT_EQ(PlayRow, 0);
  });
}

TEST_F(Player, SongLengthZeroPlaysOrderZeroOverAndOver) {
  mod.songLength = 0;
  mod.orders[1] = 1;
  Play([&](Rig&) {
    Ticks(64 * 6 + 1);
    EXPECT_EQ(OrderPos, 0);
    EXPECT_EQ(PlayRow, 0);
    Ticks(64 * 6 * 3);
    EXPECT_EQ(OrderPos, 0);
  });
}

struct JumpCase {
  const char* name;
  uint8_t effect, param;
  uint8_t songLength, patterns;
  // Order position and row from the command row's second tick on, and those
  // of the next row played.
  uint8_t heldOrder, heldRow;
  uint8_t order, row;
};

class Jumps : public ::testing::TestWithParam<JumpCase> {};

TEST_P(Jumps, TakeEffectAtTheNextRow) {
  const JumpCase& c = GetParam();
  ModuleBuilder mod = TestModule();
  mod.songLength = c.songLength;
  for (int i = 0; i < c.songLength; i++) mod.orders[i] = (uint8_t)(i % c.patterns);
  mod.orders[127] = (uint8_t)(c.patterns - 1);
  // The command sits on row 10 of order position 3 (pattern 3).
  mod.Set(3, 10, 2, 0, 0, c.effect, c.param);
  Rig rig(mod.Build());
  rig.Run([&] {
    StartUp();
    StartForManualTicks();
    while (!(OrderPos == 3 && PlayRow == 10)) {
      Ticks(1);
      ASSERT_LT(OrderPos, 4);
    }
    ASSERT_EQ(TickCounter, 1);
    Ticks(1);
    EXPECT_EQ(OrderPos, c.heldOrder) << c.name;
    EXPECT_EQ(PlayRow, c.heldRow) << c.name;
    Ticks(5);
    EXPECT_EQ(TickCounter, 1);
    EXPECT_EQ(OrderPos, c.order) << c.name;
    EXPECT_EQ(PlayRow, c.row) << c.name;
  });
}

INSTANTIATE_TEST_SUITE_P(
    BreaksAndJumps, Jumps,
    ::testing::Values(JumpCase{"D05", 0xD, 0x05, 8, 8, 4, 5, 4, 5},
                      JumpCase{"D25", 0xD, 0x25, 8, 8, 4, 25, 4, 25},
                      JumpCase{"D1F", 0xD, 0x1F, 8, 8, 4, 25, 4, 25},
                      // Row 99 is past the pattern: row 0 of the position after.
                      JumpCase{"D99", 0xD, 0x99, 8, 8, 4, 99, 5, 0},
                      JumpCase{"B05 with 8 patterns", 0xB, 0x05, 8, 8, 5, 0, 5, 0},
                      // A jump at or past PatternCount is ignored.
                      JumpCase{"B05 with 4 patterns", 0xB, 0x05, 8, 4, 3, 10, 3, 11},
                      JumpCase{"B04 with 4 patterns", 0xB, 0x04, 8, 4, 3, 10, 3, 11},
                      JumpCase{"B01 backwards", 0xB, 0x01, 8, 8, 1, 0, 1, 0}),
    [](const ::testing::TestParamInfo<JumpCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!isalnum((unsigned char)ch)) ch = '_';
      }
      return name;
    });

TEST_F(Player, PatternBreakOnALaterChannelOverridesAPositionJump) {
  mod.songLength = 8;
  mod.orders[7] = 7;
  mod.Set(0, 0, 0, 0, 0, 0xB, 0x06);
  mod.Set(0, 0, 1, 0, 0, 0xD, 0x12);
  Play([&](Rig&) {
    Ticks(7);
    EXPECT_EQ(OrderPos, 1);
    EXPECT_EQ(PlayRow, 12);
  });
}

TEST_F(Player, JumpPastTheSongLengthGoesOnAtOrderZeroKeepingTheRow) {
  mod.songLength = 2;
  mod.orders[1] = 1;
  mod.orders[127] = 3;  // PatternCount 4
  mod.Set(0, 0, 0, 0, 0, 0xB, 0x03);
  Play([&](Rig&) {
    Ticks(2);
    EXPECT_EQ(OrderPos, 3);
    Ticks(1);
    EXPECT_EQ(OrderPos, 0);
    EXPECT_EQ(PlayRow, 0);
    Ticks(4);
    EXPECT_EQ(OrderPos, 0);
    EXPECT_EQ(PlayRow, 0);  // the target row itself comes next
  });
}

TEST_F(Player, SpeedZeroHaltsRowsWhileLevelsFall) {
  mod.Set(0, 0, 0, 428, 1, 0xF, 0x00);
  Play([&](Rig& rig) {
    Ticks(200);
    EXPECT_EQ(PlayRow, 0);
    EXPECT_EQ(Speed, 0);
    EXPECT_EQ(ChannelState[0].Level, 0);
    EXPECT_TRUE(rig.Voice(1).Running());
  });
}

TEST_F(Player, LevelFallsByTwoEveryTick) {
  mod.samples[0].volume = 64;
  mod.Set(0, 0, 0, 428, 1);
  Play([&](Rig&) {
    Ticks(1);
    EXPECT_EQ(ChannelState[0].Level, 64);
    Ticks(1);
    EXPECT_EQ(ChannelState[0].Level, 62);
    Ticks(31);
    EXPECT_EQ(ChannelState[0].Level, 0);
    // The records of channels a 4-channel module does not play fall too.
    for (int k = 4; k < 8; k++) ChannelState[k].Level = (uint8_t)(10 * k + 1);
    Ticks(1);
    for (int k = 4; k < 8; k++) EXPECT_EQ(ChannelState[k].Level, 10 * k - 1) << k;
    Ticks(40);
    for (int k = 4; k < 8; k++) EXPECT_EQ(ChannelState[k].Level, 0) << k;
  });
}

TEST_F(Player, NotePassStartsHoldsAndSwitchesSamples) {
  mod.Set(0, 0, 0, 428, 1, 0xC, 0x20);  // sample 1 at volume 32
  mod.Set(0, 1, 0, 320, 0);              // new pitch, same sample, volume kept
  mod.Set(0, 2, 0, 0, 1);                // same sample alone: volume reset
  mod.Set(0, 3, 0, 0, 2);                // other sample alone: starts it
  Play([&](Rig& rig) {
    uint32_t base1 = SampleInfo[1].CardAddress;
    Ticks(1);
    EXPECT_EQ(rig.Position(1), base1 + 2);
    EXPECT_EQ(rig.LoopStart(1), base1);
    EXPECT_EQ(rig.End(1), base1 + 2000);
    EXPECT_EQ(rig.Voice(1).control & 0x0B, 0x08);  // running, looping
    EXPECT_EQ(rig.Voice(1).volume, Vol(32));
    EXPECT_EQ(rig.Voice(1).pan, 3);
    Ticks(5);
    GusSetPosition(1, base1 + 1500);
    Ticks(1);
    EXPECT_LT(rig.Position(1), base1 + 100);  // restarted
    EXPECT_EQ(rig.Voice(1).frequency, Freq(320));
    EXPECT_EQ(rig.Voice(1).volume, Vol(32));
    Ticks(5);
    GusSetPosition(1, base1 + 1500);
    Ticks(1);
    EXPECT_GE(rig.Position(1), base1 + 1500);  // not restarted
    EXPECT_EQ(rig.Voice(1).volume, Vol(48));
    Ticks(5);
    Ticks(1);
    uint32_t base2 = SampleInfo[2].CardAddress;
    EXPECT_EQ(rig.Position(1), base2 + 2);
    EXPECT_EQ(rig.End(1), base2 + 1000);
    EXPECT_EQ(rig.Voice(1).control & 0x0B, 0x00);  // running, one-shot
    EXPECT_EQ(rig.Voice(1).frequency, Freq(320));
  });
}

TEST_F(Player, TonePortamentoNoteOnlySetsTheTarget) {
  mod.Set(0, 0, 0, 428, 1);
  mod.Set(0, 1, 0, 214, 0, 0x3, 0x00);
  mod.Set(0, 2, 0, 856, 3, 0x5, 0x00);  // finetune +1 row for the target
  Play([&](Rig& rig) {
    Ticks(6);
    uint32_t base1 = SampleInfo[1].CardAddress;
    GusSetPosition(1, base1 + 1500);
    Ticks(1);
    EXPECT_EQ(ChannelState[0].TargetPeriod, 214);
    EXPECT_EQ(ChannelState[0].Period, 428);
    EXPECT_GE(rig.Position(1), base1 + 1500);
    Ticks(5);
    Ticks(1);
    // A different sample number starts it, at the old period.
    EXPECT_EQ(ChannelState[0].TargetPeriod, 850);
    EXPECT_EQ(rig.Position(1), SampleInfo[3].CardAddress + 2);
    EXPECT_EQ(rig.Voice(1).frequency, Freq(428));
  });
}

TEST_F(Player, CellPeriodsAreLimited) {
  mod.Set(0, 0, 0, 12, 2);
  mod.Set(0, 1, 0, 1500, 2);
  Play([&](Rig& rig) {
    Ticks(1);
    EXPECT_EQ(ChannelState[0].Period, 20);
    EXPECT_EQ(rig.Voice(1).frequency, Freq(20));
    Ticks(6);
    EXPECT_EQ(ChannelState[0].Period, 1000);
  });
}

TEST_F(Player, ShortLoopPlaysOneShot) {
  mod.samples[4] = SampleDef{1, 0, 64, 0, 10};  // loop end cut to 2 bytes
  mod.Set(0, 0, 0, 428, 5);
  Play([&](Rig& rig) {
    EXPECT_EQ(SampleInfo[5].LoopEnd, 2u);
    Ticks(1);
    EXPECT_EQ(rig.Voice(1).control & 0x08, 0);
    EXPECT_EQ(rig.End(1), SampleInfo[5].CardAddress + 2);
  });
}

TEST_F(Player, NoteOnAnEmptySampleSilencesTheVoice) {
  mod.Set(0, 0, 0, 428, 1);
  mod.Set(0, 1, 0, 428, 4);   // sample 4 has no data
  mod.Set(0, 2, 0, 428, 40);  // no such sample
  Play([&](Rig& rig) {
    Ticks(1);
    EXPECT_TRUE(rig.Voice(1).Running());
    Ticks(6);
    EXPECT_FALSE(rig.Voice(1).Running());
    EXPECT_EQ(rig.Voice(1).volume, 0);
    Ticks(5);
    GusStartVoice(1, 8, 100, 100, 200, 100, 1000);
    Ticks(1);
    EXPECT_FALSE(rig.Voice(1).Running());
  });
}

TEST_F(Player, PlaysWithoutPatternBlocks) {
  host::Machine machine;
  machine.Run([] {
    GusDetect();
    GusReset();
    PlayerInit();
    LoadModule("data.001", false);  // missing
    EXPECT_EQ(LoadError, 2);
    ChannelCount = 8;
    SongLength = 3;
    OrderTable[1] = 200;
    StartForManualTicks();
    Ticks(3 * 64 * 6 + 1);
    EXPECT_EQ(OrderPos, 0);
    EXPECT_EQ(PlayRow, 0);
  });
}

// ---- Effect commands ---------------------------------------------------

TEST_F(Player, PortamentoUpStopsAtPeriod20) {
  mod.Set(0, 0, 0, 113, 1);
  mod.Set(0, 1, 0, 0, 0, 0x1, 0xFF);
  Play([&](Rig&) {
    Ticks(6);
    Trace t = TraceTicks(6);
    EXPECT_EQ(t.freq, (Vec{NoFrequency, Freq(20), Freq(20), Freq(20), Freq(20), Freq(20)}));
    EXPECT_EQ(ChannelState[0].Period, 20);
  });
}

TEST_F(Player, PortamentoDownStopsAtPeriod1000) {
  mod.Set(0, 0, 0, 856, 1);
  mod.Set(0, 1, 0, 0, 0, 0x2, 0x40);
  Play([&](Rig&) {
    Ticks(6);
    Trace t = TraceTicks(6);
    EXPECT_EQ(t.freq, (Vec{NoFrequency, Freq(920), Freq(984), Freq(1000), Freq(1000), Freq(1000)}));
  });
}

TEST_F(Player, TonePortamentoRemembersItsSpeed) {
  mod.Set(0, 0, 0, 428, 1);
  mod.Set(0, 1, 0, 0, 0, 0x3, 0x00);  // no speed yet: pitch stays
  mod.Set(0, 2, 0, 381, 0, 0x3, 0x05);
  mod.Set(0, 3, 0, 0, 0, 0x3, 0x00);  // goes on at speed 5
  Play([&](Rig&) {
    Ticks(6);
    Trace still = TraceTicks(6);
    EXPECT_EQ(still.freq, (Vec{NoFrequency, Freq(428), Freq(428), Freq(428), Freq(428), Freq(428)}));
    Trace slide = TraceTicks(6);
    EXPECT_EQ(slide.freq, (Vec{NoFrequency, Freq(423), Freq(418), Freq(413), Freq(408), Freq(403)}));
    Trace more = TraceTicks(6);
    EXPECT_EQ(more.freq, (Vec{NoFrequency, Freq(398), Freq(393), Freq(388), Freq(383), Freq(381)}));
  });
}

TEST_F(Player, VolumeSlidesStartAtTickTwoOrOne) {
  mod.samples[0].volume = 40;
  mod.Set(0, 0, 0, 428, 1);
  mod.Set(0, 1, 0, 0, 0, 0xA, 0x01);
  mod.Set(0, 2, 0, 0, 0, 0x5, 0x01);
  mod.Set(0, 3, 0, 0, 0, 0x6, 0x23);  // both nibbles: slides down by 3
  mod.Set(0, 4, 0, 0, 0, 0xA, 0x30);
  Play([&](Rig&) {
    Ticks(6);
    Trace a = TraceTicks(6);
    EXPECT_EQ(a.vol, (Vec{NoVolume, Vol(39), Vol(38), Vol(37), Vol(36), Vol(35)}));
    Trace five = TraceTicks(6);
    EXPECT_EQ(five.vol, (Vec{Vol(34), Vol(33), Vol(32), Vol(31), Vol(30), Vol(29)}));
    TraceTicks(6);
    EXPECT_EQ(ChannelState[0].Volume, 29 - 18);
    TraceTicks(6);
    EXPECT_EQ(ChannelState[0].Volume, 11 + 15);
    EXPECT_EQ(ChannelState[0].Level, 26 - 2 * 0);
  });
}

TEST_F(Player, VibratoMergesItsParameterAndFollowsTheWaveform) {
  mod.Set(0, 0, 0, 428, 1, 0x4, 0xC4);
  mod.Set(0, 1, 0, 0, 0, 0x4, 0x09);
  mod.Set(0, 2, 0, 0, 0, 0x4, 0xC0);  // keeps the odd depth 9
  mod.Set(0, 3, 0, 428, 0, 0x4, 0xFF);  // a note resets the position
  mod.Set(0, 4, 0, 428, 0, 0xE, 0x42);  // square
  mod.Set(0, 5, 0, 0, 0, 0x4, 0xFF);
  mod.Set(0, 6, 0, 428, 0, 0xE, 0x43);  // 3 is the sine
  mod.Set(0, 7, 0, 0, 0, 0x4, 0xFF);
  Play([&](Rig&) {
    Ticks(6);
    EXPECT_EQ(ChannelState[0].VibratoParam, 0xC4);
    Ticks(6);
    EXPECT_EQ(ChannelState[0].VibratoParam, 0xC9);
    Ticks(6);
    EXPECT_EQ(ChannelState[0].VibratoParam, 0xC9);
    // Speed 15, depth 15: positions 0, 15 (the sine's peak 64), 30, ...
    Trace sine = TraceTicks(6);
    EXPECT_EQ(sine.freq[0], Freq(428));
    EXPECT_EQ(sine.freq[1], Freq(428 + 15));
    EXPECT_EQ(ChannelState[0].Period, 428);
    Ticks(6);
    Trace square = TraceTicks(6);
    EXPECT_EQ(square.freq[0], Freq(428 - 15));
    Ticks(6);
    Trace three = TraceTicks(6);
    EXPECT_EQ(three.freq, sine.freq);
  });
}

TEST_F(Player, ArpeggioStepsThroughThreeNotesAndRestores) {
  mod.Set(0, 0, 0, 428, 1, 0x0, 0x37);
  mod.Set(0, 2, 0, 56, 1, 0x0, 0x1F);   // note 48: the index stays at 48
  mod.Set(0, 4, 0, 850, 1, 0x0, 0x37);  // keeps note 48 of row 2
  mod.Set(0, 4, 1, 850, 1, 0x0, 0x37);  // a channel with no note yet
  Play([&](Rig&) {
    Trace t = TraceTicks(6);
    uint16_t n0 = Freq(428), n3 = Freq(PeriodTable[0][15]), n7 = Freq(PeriodTable[0][19]);
    EXPECT_EQ(t.freq, (Vec{n0, n3, n7, n0, n3, n7}));
    Trace next = TraceTicks(1);
    EXPECT_EQ(next.freq[0], n0);
    Ticks(5);
    Trace high = TraceTicks(3);
    EXPECT_EQ(high.freq, (Vec{Freq(56), Freq(56), Freq(56)}));
    Ticks(9);
    // Channel 1 had no note: offset 0 plays its period 850, the others count
    // from note 2 (808), the table note at or above its pitch.
    Trace odd = TraceTicks(3, 2);
    EXPECT_EQ(odd.freq, (Vec{Freq(850), Freq(PeriodTable[0][4]), Freq(PeriodTable[0][8])}));
    // Channel 0's period 850 is not in the table: it keeps note 48, and the
    // arpeggio works from that note.
    EXPECT_EQ(rig_->Voice(1).frequency, Freq(56));
    Ticks(3);
    EXPECT_EQ(TraceTicks(1, 2).freq[0], Freq(850));
  });
}

TEST_F(Player, SetVolumeLimitsTo64) {
  mod.Set(0, 0, 0, 428, 1);
  mod.Set(0, 1, 0, 0, 0, 0xC, 0x50);
  mod.Set(0, 2, 0, 428, 1, 0xC, 0x50);
  Play([&](Rig&) {
    Ticks(6);
    Trace t = TraceTicks(1);
    EXPECT_EQ(t.vol[0], Vol(64));
    EXPECT_EQ(ChannelState[0].Volume, 64);
    Ticks(5);
    Ticks(1);
    EXPECT_EQ(ChannelState[0].Volume, 64);
  });
}

TEST_F(Player, SpeedAndTempo) {
  const struct {
    uint8_t param;
    uint8_t speed;
    uint16_t divisor;
  } cases[] = {{0x20, 32, 23863}, {0x21, 6, 59659}, {0x7D, 6, 23863},
               {0x7E, 6, 23863}, {0x7F, 6, 23863}, {0xFF, 6, 11697}};
  for (auto c : cases) {
    mod.Set(0, 0, 0, 0, 0, 0xF, c.param);
    Play([&](Rig&) {
      Ticks(1);
      EXPECT_EQ(Speed, c.speed) << (int)c.param;
      EXPECT_EQ(TimerDivisor, c.divisor) << (int)c.param;
    });
  }
}

TEST_F(Player, FinePortamentoAndFineVolume) {
  mod.samples[0].volume = 60;
  mod.Set(0, 0, 0, 428, 1, 0xE, 0x13);
  mod.Set(0, 1, 0, 0, 0, 0xE, 0x23);
  mod.Set(0, 2, 0, 25, 1, 0xE, 0x1F);
  mod.Set(0, 3, 0, 0, 0, 0xE, 0xA9);
  mod.Set(0, 4, 0, 0, 0, 0xE, 0xBF);
  Play([&](Rig&) {
    Trace up = TraceTicks(6);
    EXPECT_EQ(up.freq[0], Freq(425));
    EXPECT_EQ(up.freq[1], NoFrequency);
    TraceTicks(6);
    EXPECT_EQ(ChannelState[0].Period, 428);
    TraceTicks(6);
    EXPECT_EQ(ChannelState[0].Period, 20);
    TraceTicks(6);
    EXPECT_EQ(ChannelState[0].Volume, 64);
    Trace down = TraceTicks(6);
    EXPECT_EQ(down.vol[0], Vol(49));
  });
}

TEST_F(Player, NoteCutSilencesFromTickYPlusOne) {
  mod.Set(0, 0, 0, 428, 1);
  mod.Set(0, 1, 0, 0, 0, 0xE, 0xC3);
  mod.Set(0, 2, 0, 0, 0, 0xC, 0x40);
  mod.Set(0, 3, 0, 428, 1, 0xE, 0xC0);
  Play([&](Rig& rig) {
    Ticks(6);
    Trace t = TraceTicks(6);
    EXPECT_EQ(t.vol, (Vec{NoVolume, NoVolume, NoVolume, 0, 0, 0}));
    EXPECT_EQ(ChannelState[0].Volume, 48);
    EXPECT_TRUE(rig.Voice(1).Running());
    Ticks(1);
    EXPECT_EQ(rig.Voice(1).volume, Vol(64));  // audible again
    Ticks(5);
    Ticks(1);
    EXPECT_FALSE(rig.Voice(1).Running());  // EC0 with a note: stopped
    EXPECT_EQ(rig.Voice(1).volume, 0);
  });
}

TEST_F(Player, NoteDelayStartsTheNoteOnceAtTickYPlusOne) {
  mod.Set(0, 0, 0, 428, 1);
  mod.Set(0, 1, 0, 320, 2, 0xE, 0xD2);
  mod.Set(0, 2, 0, 428, 1, 0xE, 0xD6);
  Play([&](Rig& rig) {
    Ticks(6);
    uint32_t base1 = SampleInfo[1].CardAddress;
    uint32_t base2 = SampleInfo[2].CardAddress;
    std::vector<bool> started;
    for (int i = 0; i < 6; i++) {
      GusSetPosition(1, base1 + 1500);
      PlayerTick();
      started.push_back(rig.Position(1) < base2 + 100 && rig.Position(1) >= base2);
    }
    EXPECT_EQ(started, (std::vector<bool>{false, false, true, false, false, false}));
    EXPECT_EQ(rig.Voice(1).frequency, Freq(320));
    // ED6 at speed 6: the row ends first.
    for (int i = 0; i < 6; i++) {
      GusSetPosition(1, base2 + 500);
      PlayerTick();
      EXPECT_GE(rig.Position(1), base2 + 500) << i;
    }
  });
}

TEST_F(Player, ADelayedFirstNoteStartsAtTickYPlusOneWithTheChannelsPan) {
  const struct {
    uint8_t param;
    std::vector<bool> running;
  } cases[] = {
      {0xD0, {true, true, true, true, true, true}},  // no delay
      {0xD1, {false, true, true, true, true, true}},
      {0xD3, {false, false, false, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    mod = TestModule();
    mod.Set(0, 0, 0, 320, 2, 0xE, c.param);
    Play([&](Rig& rig) {
      std::vector<bool> running;
      for (int i = 0; i < 6; i++) {
        PlayerTick();
        running.push_back(rig.Voice(1).Running());
      }
      EXPECT_EQ(running, c.running);
      // The third byte of sample 2, at the channel's pan (channel 0 starts
      // 4 left of the centre 7) and pitch.
      EXPECT_EQ(rig.Position(1), SampleInfo[2].CardAddress + 2);
      EXPECT_EQ(rig.Voice(1).pan, 3);
      EXPECT_EQ(rig.Voice(1).frequency, Freq(320));
    });
  }
}

// A 4-channel module loaded after an 8-channel one: the fifth cell of the
// earlier module's last row played is no part of the new song.
TEST(PlayerAfterAWiderModule, PlaysOnlyItsOwnChannels) {
  ModuleBuilder wide = TestModule();
  wide.signature = "8CHN";
  wide.channels = 8;
  wide.Set(0, 0, 4, 0, 0, 0xF, 0x03);
  ModuleBuilder narrow = TestModule();
  host::MachineConfig config = ConfigWith(wide.Build());
  config.files.push_back(host::HostFile{"DATA.002", narrow.Build(), false});
  Rig rig(std::move(config));
  rig.Run([&] {
    StartUp();
    ASSERT_EQ(ChannelCount, 8);
    StartForManualTicks();
    Ticks(1);
    ASSERT_EQ(Speed, 3);
    StopMusic();
    LoadModule("data.002", false);
    ASSERT_EQ(ChannelCount, 4);
    StartForManualTicks();
    Ticks(1);
    EXPECT_EQ(Speed, 6);
  });
}

TEST_F(Player, ArpeggioOffTheTableCountsFromTheNoteAtOrAboveItsPitch) {
  // 900 is below the lowest note 856 (C-1): C-1 plus 12 is C-2, 428.
  mod.Set(0, 0, 0, 900, 1, 0x0, 0xC0);
  // 430 is no note; fine portamento brings it to 428 itself, C-2: plus 12
  // is C-3, 214.
  mod.Set(0, 0, 1, 430, 1, 0xE, 0x12);
  mod.Set(0, 1, 1, 0, 0, 0x0, 0xC0);
  Play([&](Rig&) {
    EXPECT_EQ(TraceTicks(3, 1).freq, (Vec{Freq(900), Freq(428), Freq(900)}));
    Ticks(3);
    EXPECT_EQ(TraceTicks(3, 2).freq, (Vec{Freq(428), Freq(214), Freq(428)}));
  });
}

TEST_F(Player, SampleOffset) {
  mod.samples[0].lengthWords = 2000;
  mod.samples[0].loopLengthWords = 2000;
  mod.Set(0, 0, 0, 428, 1, 0x9, 0x00);
  mod.Set(0, 1, 0, 428, 1);
  mod.Set(0, 2, 0, 0, 0, 0x9, 0x05);
  mod.Set(0, 3, 0, 428, 1, 0x9, 0x07);  // with a note: 7 x 256 bytes in
  mod.Set(0, 4, 0, 0, 0, 0xC, 0x20);    // the next row's command still acts
  Play([&](Rig& rig) {
    uint32_t base = SampleInfo[1].CardAddress;
    Ticks(1);
    EXPECT_EQ(rig.Position(1), base);
    EXPECT_EQ(ChannelState[0].Effect, 9);
    Ticks(6);
    EXPECT_EQ(rig.Position(1), base + 2);
    Ticks(6);
    EXPECT_EQ(rig.Position(1), base + 0x500);
    Ticks(6);
    EXPECT_EQ(rig.Position(1), base + 0x700);
    Ticks(6);
    EXPECT_EQ(ChannelState[0].Volume, 0x20);
    EXPECT_EQ(rig.Voice(1).volume, Vol(0x20));
  });
}

TEST_F(Player, RetriggerJumpsBackEveryYTicks) {
  const struct {
    uint8_t param;
    std::vector<bool> restarts;
  } cases[] = {
      {0x93, {false, false, true, false, false, true}},
      {0x91, {true, true, true, true, true, true}},
      {0x90, {false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    mod = TestModule();
    mod.Set(0, 0, 0, 428, 1);
    mod.Set(0, 1, 0, 0, 0, 0xE, c.param);
    Play([&](Rig&) {
      Ticks(6);
      EXPECT_EQ(RestartsOfSample1(6), c.restarts);
    });
  }
}

TEST_F(Player, PanAndFinetuneOutliveTheRow) {
  mod.Set(0, 0, 0, 428, 1, 0xE, 0x8C);
  mod.Set(0, 1, 0, 0, 0, 0xE, 0x51);
  mod.Set(0, 2, 0, 428, 1);
  mod.Set(0, 2, 1, 428, 1);
  Play([&](Rig& rig) {
    Ticks(1);
    EXPECT_EQ(rig.Voice(1).pan, 12);
    Ticks(12);
    EXPECT_EQ(rig.Voice(1).pan, 12);
    EXPECT_EQ(SampleInfo[1].Finetune, 1);
    EXPECT_EQ(ChannelState[0].Period, PeriodTable[1][12]);
    EXPECT_EQ(ChannelState[1].Period, PeriodTable[1][12]);
    EXPECT_EQ(rig.Voice(2).pan, 11);
  });
}

TEST_F(Player, SampleNumbersAbove15TakeTheirHighBitsFromTheCellsFirstByte) {
  // Sample 20 is 0x14: its 1 sits in the top nibble of the cell's first
  // byte. Sample 4 (what the low nibble alone names) is empty.
  mod.samples[19] = SampleDef{300, 0, 20, 0, 0};
  mod.samples[30] = SampleDef{200, 0, 30, 0, 0};
  mod.Set(0, 0, 0, 428, 20);
  mod.Set(0, 0, 1, 428, 31);
  Play([&](Rig& rig) {
    Ticks(1);
    const struct {
      int voice;
      uint8_t sample;
      uint32_t bytes;
      uint8_t volume;
    } cases[] = {{1, 20, 600, 20}, {2, 31, 400, 30}};
    for (auto c : cases) {
      uint32_t base = SampleInfo[c.sample].CardAddress;
      EXPECT_TRUE(rig.Voice(c.voice).Running()) << (int)c.sample;
      EXPECT_EQ(rig.Position(c.voice), base + 2) << (int)c.sample;
      EXPECT_EQ(rig.End(c.voice), base + c.bytes) << (int)c.sample;
      EXPECT_EQ(rig.Voice(c.voice).volume, Vol(c.volume)) << (int)c.sample;
    }
  });
}

TEST_F(Player, ASampleVolumeAbove64CountsAs64) {
  mod.samples[1].volume = 80;
  mod.Set(0, 0, 0, 428, 2);
  mod.Set(0, 1, 0, 0, 0, 0xC, 0x10);
  mod.Set(0, 2, 0, 0, 2);  // the same sample alone: its volume again
  Play([&](Rig& rig) {
    Ticks(1);
    EXPECT_EQ(ChannelState[0].Volume, 64);
    EXPECT_EQ(ChannelState[0].Level, 64);
    EXPECT_EQ(rig.Voice(1).volume, Vol(64));
    Ticks(12);
    EXPECT_EQ(ChannelState[0].Volume, 64);
    EXPECT_EQ(ChannelState[0].Level, 64);
  });
}

TEST_F(Player, CombinedCommandsMoveThePitchAsWellAsTheVolume) {
  mod.Set(0, 0, 0, 428, 1);
  mod.Set(0, 1, 0, 381, 0, 0x3, 0x02);  // target 381, speed 2
  mod.Set(0, 2, 0, 0, 0, 0x5, 0x01);    // slides on with speed 2 from tick 1
  mod.Set(0, 3, 0, 428, 0, 0x4, 0xF8);  // vibrato speed 15, depth 8
  mod.Set(0, 4, 0, 428, 0, 0x6, 0x01);  // vibrato on, from position 0
  Play([&](Rig&) {
    Ticks(6);
    Trace porta = TraceTicks(6);
    EXPECT_EQ(porta.freq, (Vec{NoFrequency, Freq(426), Freq(424), Freq(422), Freq(420), Freq(418)}));
    Trace five = TraceTicks(6);
    EXPECT_EQ(five.freq, (Vec{Freq(416), Freq(414), Freq(412), Freq(410), Freq(408), Freq(406)}));
    EXPECT_EQ(five.vol[0], Vol(47));
    Ticks(6);
    // Sine positions 0, 15, 30, 45, 60, 11: steps 0, 64, 12, -61, -24, 56
    // times depth 8 / 64, truncated.
    Trace six = TraceTicks(6);
    EXPECT_EQ(six.freq, (Vec{Freq(428), Freq(436), Freq(429), Freq(421), Freq(425), Freq(435)}));
    EXPECT_EQ(six.vol[0], Vol(41));
  });
}

struct WaveCase {
  const char* name;
  uint8_t wave;  // E4y's y, given on the note row before the vibrato
  // Period offsets of the vibrato's first three ticks (speed 15, depth 15).
  int offsets[3];
};

void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.name; }

class VibratoWaves : public ::testing::TestWithParam<WaveCase> {};

TEST_P(VibratoWaves, FollowTheirWaveform) {
  const WaveCase& c = GetParam();
  ModuleBuilder mod = TestModule();
  mod.Set(0, 0, 0, 428, 1, 0xE, (uint8_t)(0x40 | c.wave));
  mod.Set(0, 1, 0, 0, 0, 0x4, 0xFF);
  Rig rig(mod.Build());
  rig.Run([&] {
    StartUp();
    StartForManualTicks();
    Ticks(6);
    for (int i = 0; i < 3; i++) {
      Ticks(1);
      EXPECT_EQ(rig.Voice(1).frequency, FreqTable[428 + c.offsets[i]]) << c.name << " tick " << i + 1;
    }
  });
}

// Positions 0, 15, 30. Sine: 0, 64, 12; ramp (-63 + 2i): -63, -33, -3;
// square: -64 for the first half. Times 15 / 64, truncated towards zero.
INSTANTIATE_TEST_SUITE_P(
    E4y, VibratoWaves,
    ::testing::Values(WaveCase{"sine", 0, {0, 15, 2}}, WaveCase{"ramp", 1, {-14, -7, 0}},
                      WaveCase{"square", 2, {-15, -15, -15}}, WaveCase{"three_is_sine", 3, {0, 15, 2}},
                      WaveCase{"ramp_kept", 5, {-14, -7, 0}}),
    [](const ::testing::TestParamInfo<WaveCase>& info) { return std::string(info.param.name); });

TEST_F(Player, ANewNoteKeepsTheVibratoPositionWhenBit2IsSet) {
  const struct {
    uint8_t wave;
    int offset;  // at the first tick after the note
  } cases[] = {
      {0x0, 0},  // reset to position 0: sine 0
      {0x4, 4},  // kept at position 26 (6 ticks of speed 15): sine 36 * 8 / 64
  };
  for (auto c : cases) {
    mod.Set(0, 0, 0, 428, 1, 0x4, 0xF8);
    mod.Set(0, 1, 0, 428, 0, 0xE, (uint8_t)(0x40 | c.wave));
    mod.Set(0, 2, 0, 0, 0, 0x4, 0x00);
    Play([&](Rig& rig) {
      Ticks(13);
      EXPECT_EQ(rig.Voice(1).frequency, Freq((uint16_t)(428 + c.offset))) << (int)c.wave;
    });
  }
}

TEST_F(Player, ArpeggioCountsFromItsFirstNoteOnEveryRow) {
  // Speed 5 is no multiple of 3: a counter running on from the row before
  // would start the second row on the wrong note.
  mod.Set(0, 0, 1, 0, 0, 0xF, 0x05);
  mod.Set(0, 0, 0, 428, 1, 0x0, 0x37);
  mod.Set(0, 1, 0, 0, 0, 0x0, 0x37);
  Play([&](Rig&) {
    uint16_t n0 = Freq(428), n3 = Freq(360), n7 = Freq(285);
    Trace first = TraceTicks(5);
    EXPECT_EQ(first.freq, (Vec{n0, n3, n7, n0, n3}));
    Trace second = TraceTicks(5);
    EXPECT_EQ(second.freq, (Vec{n0, n3, n7, n0, n3}));
  });
}

TEST_F(Player, DelayedNoteSoundsAtTheChannelVolume) {
  mod.Set(0, 0, 0, 428, 1, 0xE, 0xD2);  // sample 1: volume 48
  mod.Set(0, 1, 0, 428, 2, 0xC, 0x20);
  mod.Set(0, 2, 0, 320, 0, 0xE, 0xD1);  // keeps the channel's volume 32
  Play([&](Rig& rig) {
    Ticks(3);
    EXPECT_TRUE(rig.Voice(1).Running());
    EXPECT_EQ(rig.Voice(1).volume, Vol(48));
    Ticks(3 + 6 + 2);
    EXPECT_EQ(rig.Voice(1).frequency, Freq(320));
    EXPECT_EQ(rig.Voice(1).volume, Vol(32));
  });
}

TEST_F(Player, NoteDelayWithoutANoteRestartsTheSampleAfterARowThatStartedOne) {
  mod.Set(0, 0, 0, 428, 1);
  mod.Set(0, 1, 0, 0, 0, 0xE, 0xD2);
  Play([&](Rig&) {
    Ticks(6);
    EXPECT_EQ(RestartsOfSample1(6), (std::vector<bool>{false, false, true, false, false, false}));
  });
}

}  // namespace
}  // namespace music_test
