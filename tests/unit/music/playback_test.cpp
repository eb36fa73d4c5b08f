// Playback control: tempo and timer divisors, the timer interrupt and its
// chain to the BIOS clock, start and stop.
#include <gtest/gtest.h>

#include "music_rig.h"

namespace music_test {
namespace {

// Shared by the tests below. CountingHandler raises it each time it runs, so tests zero it after
// their set-up and then compare it with the number of timer wraps they expect.
int Chained = 0;
// The previous handler as the BIOS clock's: counts and acknowledges.
void CountingHandler() {
  Chained++;
  // End-of-interrupt to the interrupt controller. Without it, no further timer interrupts would be
  // delivered.
  OutPort8(0x20, 0x20);
}
// Stands in for the BIOS clock while TimerHandler is called by hand.
void QuietHandler() { OutPort8(0x20, 0x20); }

// The expected values fit two whole-number divisions: tempo * 2 / 5 gives ticks a second, and
// 1193180 over that gives the divisor. Tempo 125 gives 50 and 23863. Tempo 51 gives 20, the same
// divisor as 50, though 51 itself is stored. Tempos below 50 are stored as 50.
TEST(Playback, TempoGivesTheTimerDivisor) {
  const struct {
    uint8_t tempo, stored;
    uint16_t divisor;
  } cases[] = {{125, 125, 23863}, {255, 255, 11697}, {50, 50, 59659},
               {51, 51, 59659},   {40, 50, 59659},   {33, 50, 59659}};
  host::Machine machine;
  machine.Run([&] {
    for (auto c : cases) {
      SetTempo(c.tempo);
      EXPECT_EQ(Tempo, c.stored) << (int)c.tempo;
      EXPECT_EQ(TimerDivisor, c.divisor) << (int)c.tempo;
    }
  });
}

TEST(Playback, PreviousHandlerRunsOncePerWrapOfTheAccumulator) {
  host::Machine machine;
  machine.Run([&] {
    SetInterruptVector(0x08, HandlerAddress(QuietHandler));
    PlayerInit();
    StartMusic();
    // StartMusic has put the player's handler on the vector. Replacing it keeps real timer
    // interrupts from adding to the ticks counted here, so only the direct TimerHandler calls move
    // the accumulator.
    SetInterruptVector(0x08, HandlerAddress(QuietHandler));
    SavedTimerVector = HandlerAddress(CountingHandler);
    Chained = 0;
    std::vector<int> counts;
    for (int n = 1; n <= 300; n++) {
      TimerHandler();
      // The sum of divisors wraps at 65536: two ticks make 47726, the third makes 71589 and chains
      // once.
      EXPECT_EQ(Chained, (int)((uint64_t)n * 23863 / 65536)) << n;
      counts.push_back(Chained);
    }
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 1);
  });
}

TEST(Playback, TimerInterruptRunsThePlayerAtFiftyTicksASecond) {
  ModuleBuilder mod;
  Rig rig(mod.Build());
  rig.Run([&] {
    // Installed before StartMusic, so that this is the handler it saves and later chains to.
    SetInterruptVector(0x08, HandlerAddress(CountingHandler));
    StartUp();
    StartMusic();
    Chained = 0;
    uint64_t start = rig.machine.Now();
    // 61 ticks of 23863 clocks: row 10 begins with the 61st.
    while (rig.machine.Now() - start < 61ull * 23863 + 1000) InPort8(0x3DA);
    // At speed 6, row r begins on tick 6 * r + 1, so tick 61 opens row 10.
    EXPECT_EQ(PlayRow, 10);
    EXPECT_EQ(TickCounter, 1);
    EXPECT_EQ(Chained, (int)(61ull * 23863 / 65536));
    StopMusic();
    uint8_t row = PlayRow;
    start = rig.machine.Now();
    while (rig.machine.Now() - start < 10ull * 65535) InPort8(0x3DA);
    EXPECT_EQ(PlayRow, row);
    // 22 calls came while playing (61 * 23863 / 65536). The ten full timer periods since add at
    // least nine, allowing for where the first one began.
    EXPECT_GE(Chained, 22 + 9);  // the saved handler gets every interrupt again
  });
}

TEST(Playback, StopMusicRestoresTheTimerAndStopsThePlayersVoices) {
  ModuleBuilder mod;
  Rig rig(mod.Build());
  rig.Run([&] {
    StartUp();
    FarPointer bios = GetInterruptVector(0x08);
    StartMusic();
    FarPointer ours = GetInterruptVector(0x08);
    EXPECT_TRUE(ours.offset != bios.offset || ours.segment != bios.segment);
    for (int v = 1; v <= 14; v++) GusStartVoice(v, 8, 100, 100, 2000, 200, 3000);
    // The second round shows that stopping again changes nothing.
    for (int round = 0; round < 2; round++) {
      StopMusic();
      EXPECT_EQ(TimerDivisor, 65535);
      FarPointer now = GetInterruptVector(0x08);
      EXPECT_EQ(now.segment, bios.segment);
      EXPECT_EQ(now.offset, bios.offset);
      for (int v = 1; v <= 8; v++) EXPECT_FALSE(rig.Voice(v).Running()) << v;
      // Voices 9 to 14 are outside the eight music channels and must keep sounding at their
      // volume.
      for (int v = 9; v <= 14; v++) {
        EXPECT_TRUE(rig.Voice(v).Running()) << v;
        EXPECT_EQ(rig.Voice(v).volume, 3000) << v;
      }
    }
  });
}

TEST(Playback, StartMusicGivesTheChannelsTheirStartValues) {
  ModuleBuilder mod;
  Rig rig(mod.Build());
  rig.Run([&] {
    StartUp();
    ChannelState[2].RetrigCount = 5;
    ChannelState[3].PortaSpeed = 9;
    StartMusic();
    const uint8_t pans[8] = {3, 11, 11, 3, 3, 11, 11, 3};
    for (int k = 0; k < 8; k++) {
      EXPECT_EQ(ChannelState[k].Pan, pans[k]);
      EXPECT_EQ(ChannelState[k].Period, 428);
      EXPECT_EQ(ChannelState[k].Effect, 255);
      EXPECT_EQ(ChannelState[k].Enabled, 1);
    }
    // StartMusic leaves the retrigger count alone but clears the portamento speed.
    EXPECT_EQ(ChannelState[2].RetrigCount, 5);
    EXPECT_EQ(ChannelState[3].PortaSpeed, 0);
    EXPECT_EQ(Speed, 6);
    EXPECT_EQ(Tempo, 125);
    EXPECT_EQ(TimerDivisor, 23863);
    StopMusic();
  });
}

TEST(Playback, PlayerInitClearsTheCardsFirstBytes) {
  host::Machine machine;
  machine.Run([&] {
    GusDetect();
    GusReset();
    for (uint32_t a = 0; a < 40; a++) GusPoke(a, 0x77);
    PlayerInit();
    for (uint32_t a = 0; a < 32; a++) EXPECT_EQ(machine.gus()->PeekMemory(a), 0) << a;
    // Clearing ends exactly at byte 31, although sample data is written from 16 on.
    EXPECT_EQ(machine.gus()->PeekMemory(32), 0x77);
    EXPECT_EQ(CardWritePos, 16u);
  });
}

TEST(Playback, PlayerInitSilencesAndStopsAllFourteenVoices) {
  host::Machine machine;
  machine.Run([&] {
    GusDetect();
    GusReset();
    for (int v = 1; v <= 14; v++) GusStartVoice(v, 8, 100, 100, 2000, 200, 3000);
    PlayerInit();
    // Unlike StopMusic, PlayerInit also silences voices 9 to 14.
    for (int v = 1; v <= 14; v++) {
      EXPECT_FALSE(machine.gus()->PeekVoice(v).Running()) << v;
      EXPECT_EQ(machine.gus()->PeekVoice(v).volume, 0) << v;
    }
  });
}

}  // namespace
}  // namespace music_test
