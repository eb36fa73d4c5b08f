// The emulated UltraSound on its own: ports in, rendered audio out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/host/gus/gus.h"
#include "platform/host/machine.h"

namespace {

constexpr uint16_t kBase = 0x240;

class GusDevice : public ::testing::Test {
 protected:
  GusDevice()
      : gus(kBase, [this](const int16_t* frames, size_t count, uint32_t r) {
          out.insert(out.end(), frames, frames + 2 * count);
          rate = r;
        }) {
    Reg8(0x4C, 0x07);  // run with the DAC on
  }

  // The first virtual time at which output frame n is due.
  static uint64_t TimeOfFrame(uint64_t n, uint32_t hz = 44100) {
    return (n * host::kPitHz + hz - 1) / hz;
  }

  void Reg8(uint8_t reg, uint8_t value) {
    gus.Write8(kBase + 0x103, reg, now);
    gus.Write8(kBase + 0x105, value, now);
  }
  void Reg16(uint8_t reg, uint16_t value) {
    gus.Write8(kBase + 0x103, reg, now);
    gus.Write16(kBase + 0x104, value, now);
  }
  void Voice(uint8_t voice) { gus.Write8(kBase + 0x102, voice, now); }
  void Address(uint8_t high, uint8_t low, uint32_t address) {
    Reg16(high, (uint16_t)((address >> 7) & 0x1FFF));
    Reg16(low, (uint16_t)((address & 0x7F) << 9));
  }
  void Poke(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
      Reg16(0x43, (uint16_t)address);
      Reg8(0x44, (uint8_t)(address >> 16));
      gus.Write8(kBase + 0x107, b, now);
      address++;
    }
  }
  void Start(uint8_t voice, uint8_t mode, uint32_t start, uint32_t loop,
             uint32_t end, uint16_t fc, uint16_t volume, uint8_t pan = 7) {
    Voice(voice);
    Reg8(0x00, 0x02);
    Reg16(0x09, volume);
    Reg16(0x01, fc);
    Reg8(0x0C, pan);
    Address(0x0A, 0x0B, start);
    Address(0x02, 0x03, loop);
    Address(0x04, 0x05, end);
    Reg8(0x00, mode);
  }
  // Renders through output frame n - 1 and returns the left channel.
  std::vector<int> RenderLeft(uint64_t frames) { return Render(frames, 0); }
  std::vector<int> Render(uint64_t frames, int side) {
    now = TimeOfFrame(frames);
    gus.AdvanceTo(now);
    std::vector<int> result;
    for (size_t i = side; i < out.size(); i += 2) result.push_back(out[i]);
    return result;
  }
  // A DC sample of 256 bytes of value v at address 0x1000, looped.
  void StartDc(uint8_t voice, uint16_t volume, uint8_t pan = 7,
               uint8_t value = 0x7F) {
    Poke(0x1000, std::vector<uint8_t>(257, value));
    Start(voice, 0x08, 0x1000, 0x1000, 0x1100, 1024, volume, pan);
  }

  uint64_t now = 0;
  std::vector<int16_t> out;
  uint32_t rate = 0;
  host::Gus gus;
};

TEST_F(GusDevice, ClaimsItsPortsOnly) {
  for (uint16_t port : {0x240, 0x340, 0x342, 0x343, 0x344, 0x345, 0x346, 0x347})
    EXPECT_TRUE(gus.Claims(port)) << std::hex << port;
  for (uint16_t port : {0x241, 0x246, 0x341, 0x348, 0x250, 0x350, 0x200})
    EXPECT_FALSE(gus.Claims(port)) << std::hex << port;
}

TEST_F(GusDevice, MemoryThroughAddressRegistersWrapsAtOneMebibyte) {
  Poke(0x3FFFF, {0x11, 0x22});
  Poke(0x100000 + 5, {0x33});  // bit 20 does not exist on a 1 MiB card
  EXPECT_EQ(gus.PeekMemory(0x3FFFF), 0x11);
  EXPECT_EQ(gus.PeekMemory(0x40000), 0x22);
  EXPECT_EQ(gus.PeekMemory(5), 0x33);
  Reg16(0x43, 0xFFFF);
  Reg8(0x44, 0x03);
  EXPECT_EQ(gus.Read8(kBase + 0x107, now), 0x11);
}

TEST_F(GusDevice, VoiceRegistersReadBack) {
  Voice(3);
  Reg8(0x00, 0x2B);
  Address(0x0A, 0x0B, 0x12345);
  gus.Write8(kBase + 0x103, 0x80, now);
  EXPECT_EQ(gus.Read8(kBase + 0x105, now), 0x2B);
  gus.Write8(kBase + 0x103, 0x8A, now);
  EXPECT_EQ(gus.Read8(kBase + 0x104, now) | gus.Read8(kBase + 0x105, now) << 8,
            0x0246);
  gus.Write8(kBase + 0x103, 0x8B, now);
  EXPECT_EQ(gus.Read8(kBase + 0x104, now) | gus.Read8(kBase + 0x105, now) << 8,
            0x8A00);
  EXPECT_EQ(gus.PeekVoice(3).position >> 9, 0x12345u);
}

// The GF1 takes a register as bytes or as words: an OUTW to 3X2h selects
// voice and register at once, an OUTW to 3X4h writes a 16-bit register
// whole or hands its high byte to 3X5h for an 8-bit one, and a 16-bit
// register also takes its low byte at 3X4h and its high byte at 3X5h.
// Reading register R | 80h gives back what R holds.
TEST_F(GusDevice, RegistersWrittenAsBytesOrWordsReadBack) {
  auto read16 = [this](uint8_t reg) {
    gus.Write8(kBase + 0x103, reg, now);
    return gus.Read8(kBase + 0x104, now) | gus.Read8(kBase + 0x105, now) << 8;
  };
  auto read8 = [this](uint8_t reg) {
    gus.Write8(kBase + 0x103, reg, now);
    return int(gus.Read8(kBase + 0x105, now));
  };
  Voice(5);
  Reg8(0x0C, 3);
  gus.Write8(kBase + 0x103, 0x02, now);  // loop start high, a byte at a time
  gus.Write8(kBase + 0x104, 0x34, now);
  gus.Write8(kBase + 0x105, 0x12, now);
  Reg16(0x03, 0x5600);
  gus.Write16(kBase + 0x102, 0x0406, now);  // voice 6, end high
  gus.Write16(kBase + 0x104, 0x0ABC, now);
  Reg16(0x05, 0xDE00);
  gus.Write8(kBase + 0x103, 0x0C, now);  // pan, an 8-bit register, by a word
  gus.Write16(kBase + 0x104, 0x0900, now);
  EXPECT_EQ(gus.Read8(kBase + 0x102, now), 6);
  EXPECT_EQ(read8(0x8C), 9);
  EXPECT_EQ(read16(0x84), 0x0ABC);
  EXPECT_EQ(read16(0x85), 0xDE00);
  Voice(5);
  EXPECT_EQ(read16(0x82), 0x1234);
  EXPECT_EQ(read16(0x83), 0x5600);
  EXPECT_EQ(read16(0x84), 0x0000);  // voice 6's registers are its own
  EXPECT_EQ(read8(0x8C), 3);

  struct Case {
    uint8_t reg;
    uint16_t value;
    bool sixteenBits;
  } cases[] = {
      {0x01, 0x1A2C, true},  // frequency control
      {0x06, 0x3F, false},   // ramp rate
      {0x07, 0x10, false},   // ramp start
      {0x08, 0xE0, false},   // ramp end
      {0x09, 0xB550, true},  // current volume
      {0x0D, 0x43, false},   // ramp control: stopped, downwards
  };
  Voice(9);
  for (const Case& c : cases) {
    if (c.sixteenBits)
      Reg16(c.reg, c.value);
    else
      Reg8(c.reg, static_cast<uint8_t>(c.value));
  }
  for (const Case& c : cases) {
    uint8_t reg = static_cast<uint8_t>(c.reg | 0x80);
    EXPECT_EQ(c.sixteenBits ? read16(reg) : read8(reg), c.value) << std::hex << int(c.reg);
  }
  gus.Write8(kBase + 0x103, 0x8D, now);
  EXPECT_EQ(gus.Read8(kBase + 0x103, now), 0x8D);  // the register select reads back too
}

TEST_F(GusDevice, OutputRateFollowsActiveVoices) {
  EXPECT_EQ(gus.OutputRate(), 44100u);  // 14 voices
  Reg8(0x0E, 0xC0 | 31);
  EXPECT_EQ(gus.OutputRate(), 19294u);  // 32 voices
  Reg8(0x0E, 0xC0);                     // fewer than 14 count as 14
  EXPECT_EQ(gus.OutputRate(), 44100u);
  gus.AdvanceTo(host::kPitHz);
  EXPECT_EQ(rate, 44100u);
  EXPECT_NEAR(out.size() / 2.0, 44100, 1);
}

// Frequency control 194 is what the player gives a note of period 428: the
// 8363 Hz sample rate of the tracker's middle C. A 64-byte square wave
// played at it must repeat 8363 / 64 times a second.
TEST_F(GusDevice, LoopedSampleSoundsAtThePitchOfItsFrequencyControl) {
  std::vector<uint8_t> square(65);
  for (int i = 0; i < 65; i++) square[i] = (i % 64) < 32 ? 0x60 : 0xA0;
  Poke(0x2000, square);
  Start(1, 0x08, 0x2000, 0x2000, 0x2000 + 64, 194, 0xF000);
  std::vector<int> left = RenderLeft(2 * 44100);
  ASSERT_EQ(rate, 44100u);
  std::vector<size_t> rising;
  for (size_t i = 1; i < left.size(); i++)
    if (left[i - 1] <= 0 && left[i] > 0) rising.push_back(i);
  ASSERT_GT(rising.size(), 200u);
  double periodFrames =
      double(rising.back() - rising.front()) / double(rising.size() - 1);
  double sampleRate = 64.0 * 44100.0 / periodFrames;
  EXPECT_NEAR(sampleRate, 8363.0, 8363.0 * 0.005);
}

TEST_F(GusDevice, OneShotVoiceStopsAtItsEnd) {
  Poke(0x3000, std::vector<uint8_t>(101, 0x40));
  Start(2, 0x00, 0x3000, 0x3000, 0x3000 + 100, 1024, 0xF000);  // 1 byte a frame
  std::vector<int> left = RenderLeft(400);
  for (int i = 0; i < 100; i++) ASSERT_GT(left[i], 0) << i;
  for (int i = 100; i < 400; i++) ASSERT_EQ(left[i], 0) << i;
  EXPECT_TRUE(gus.PeekVoice(2).control & host::GusVoice::kStopped);
  EXPECT_EQ(gus.PeekVoice(2).position >> 9, 0x3000u + 100);
}

TEST_F(GusDevice, ForwardLoopWrapsWithItsOvershoot) {
  // Frequency control 3072 steps 3 bytes a frame through a 10-byte loop.
  std::vector<uint8_t> ramp;
  for (int i = 0; i < 11; i++) ramp.push_back((uint8_t)(i * 10));
  Poke(0x4000, ramp);
  Start(1, 0x08, 0x4000, 0x4000, 0x4000 + 10, 3072, 0xFFF0, 15);
  std::vector<int> right = Render(8, 1);
  // Bytes played: 0, 3, 6, 9, then 12 - 10 = 2, 5, 8, 1.
  const int expected[] = {0, 3, 6, 9, 2, 5, 8, 1};
  for (int i = 0; i < 8; i++)
    EXPECT_NEAR(right[i], expected[i] * 10 * 256 * 511 / 512, 2) << i;
}

// A step that lands exactly on the end goes to the loop start: the byte at
// the end address is never played on its own.
// A voice too quiet to reach the output still moves: it stops, loops and
// turns at the same frames as a loud one, so turning it up later sounds
// from the right place.
TEST_F(GusDevice, InaudibleVoiceMovesLikeAnAudibleOne) {
  Poke(0x2000, std::vector<uint8_t>(0x200, 0x40));
  const struct {
    uint8_t mode;
    uint32_t loop, end;
    uint16_t fc;
  } cases[] = {
      {0x00, 0x2000, 0x2100, 1500},  // one-shot: stops at the end
      {0x08, 0x2040, 0x2100, 3001},  // forward loop
      {0x18, 0x2040, 0x2100, 3001},  // bidirectional: runs both ways
      {0x18, 0x2040, 0x2043, 7777},  // bidirectional, a turn every frame
  };
  uint64_t frames = 0;
  for (const auto& c : cases) {
    host::GusVoice heard, silent;
    for (uint16_t volume : {0xF000, 0x0000}) {
      Start(0, c.mode, 0x2000, c.loop, c.end, c.fc, volume);
      frames += 5000;  // more than one chunk
      Render(frames, 0);
      (volume ? heard : silent) = gus.PeekVoice(0);
    }
    EXPECT_EQ(silent.position, heard.position) << int(c.mode);
    EXPECT_EQ(silent.control, heard.control) << int(c.mode);
  }
}

// The last byte of memory interpolates towards byte 0, also after byte 0
// is rewritten.
TEST_F(GusDevice, LastByteOfMemoryLeadsToTheFirst) {
  Poke(0xFFFFF, {0x40});
  for (uint8_t first : {0x00, 0x80}) {
    Poke(0, {first});
    // Standing still (frequency 0) halfway between the last byte and the
    // first, hard left at full volume.
    Start(0, 0x08, 0xFFFFF, 0xFFFF0, 0xFFFFF, 0, 0xFFF0, 0);
    Reg16(0x05, (0x7F << 9) | 511);  // the end, at the last byte's fraction 511
    Reg16(0x0B, (0x7F << 9) | 256);  // the position, at fraction 256
    out.clear();
    now += 1000;
    gus.AdvanceTo(now);
    ASSERT_GE(out.size(), 2u);
    const int sample = 0x40 * 256 + ((int8_t)first - 0x40) * 128;
    EXPECT_NEAR(out[out.size() - 2], sample * 511 / 512, 1) << int(first);
  }
}

TEST_F(GusDevice, LoopEndByteIsNeverPlayed) {
  Poke(0x5000, {10, 20, 30, 40, 127});
  Start(3, 0x08, 0x5000, 0x5000, 0x5000 + 4, 1024, 0xFFF0, 0);
  std::vector<int> left = RenderLeft(10);
  const int expected[] = {10, 20, 30, 40, 10, 20, 30, 40, 10, 20};
  for (int i = 0; i < 10; i++)
    EXPECT_NEAR(left[i], expected[i] * 256 * 511 / 512, 2) << i;
}

TEST_F(GusDevice, StoppedVoiceAndDisabledOutputAreSilent) {
  StartDc(1, 0xF000);
  Voice(1);
  Reg8(0x00, 0x08 | 0x01);  // stopped, loop bit kept
  for (int v : RenderLeft(100)) ASSERT_EQ(v, 0);
  Reg8(0x00, 0x08);  // running again, but the DAC off
  Reg8(0x4C, 0x01);
  for (int v : RenderLeft(200)) ASSERT_EQ(v, 0);
  EXPECT_EQ(out.size(), 400u);  // silent frames still flow
  Reg8(0x4C, 0x07);
  EXPECT_GT(RenderLeft(300).back(), 0);
}

TEST_F(GusDevice, VolumeCurveIsMonotonicLogarithmicAndSilentAtZero) {
  std::vector<int> levels;
  uint16_t volumes[] = {0x0000, 0x0100, 0x1000, 0x4000, 0x8000, 0x8800,
                        0x9000, 0xA000, 0xC000, 0xE000, 0xE800, 0xF000,
                        0xF800, 0xFFF0};
  StartDc(1, 0);
  uint64_t frame = 0;
  for (uint16_t v : volumes) {
    now = TimeOfFrame(frame);
    Voice(1);
    Reg16(0x09, v);
    frame += 10;
    levels.push_back(RenderLeft(frame).back());
  }
  EXPECT_EQ(levels[0], 0);
  EXPECT_EQ(levels[1], 0);
  for (size_t i = 1; i < levels.size(); i++)
    EXPECT_GE(levels[i], levels[i - 1]) << std::hex << volumes[i];
  // Full scale is about the sample times the centre pan's left gain.
  EXPECT_NEAR(levels.back(), 0x7F * 256 * 0.730, 100);
  // One exponent step halves; mid-step lies between.
  EXPECT_NEAR(double(levels[9]) / levels[11], 0.5, 0.01);  // E000 / F000
  EXPECT_GT(levels[10], levels[9] * 1.4);                  // E800
  EXPECT_LT(levels[10], levels[11] * 0.8);
}

TEST_F(GusDevice, PanPutsTheVoiceOnOneSide) {
  struct Case {
    uint8_t pan;
    bool left, right;
  } cases[] = {{0, true, false}, {15, false, true}, {7, true, true}};
  StartDc(1, 0xF000);
  uint64_t frame = 0;
  for (const Case& c : cases) {
    now = TimeOfFrame(frame);
    Voice(1);
    Reg8(0x0C, c.pan);
    frame += 10;
    int left = RenderLeft(frame).back();
    int right = Render(frame, 1).back();
    EXPECT_EQ(left > 0, c.left) << int(c.pan);
    EXPECT_EQ(right > 0, c.right) << int(c.pan);
  }
  // Centre: sqrt(8 / 15) left, sqrt(7 / 15) right.
  EXPECT_NEAR(double(out[out.size() - 1]) / out[out.size() - 2], 0.683 / 0.730,
              0.01);
}

TEST_F(GusDevice, RegisterWriteChangesTheAudioFromItsOwnFrameOn) {
  StartDc(1, 0xF000);
  const uint64_t frame = 1234;
  now = TimeOfFrame(frame);  // the write happens as frame 1234 falls due
  Voice(1);
  Reg16(0x09, 0x0000);
  std::vector<int> left = RenderLeft(frame + 10);
  EXPECT_GT(left[frame - 1], 0);
  EXPECT_EQ(left[frame], 0);
  // A tick before frame 2000 is due, frame 1999 is still to come.
  now = TimeOfFrame(2000) - 1;
  Voice(1);
  Reg16(0x09, 0xF000);
  left = RenderLeft(2010);
  EXPECT_EQ(left[1998], 0);
  EXPECT_GT(left[1999], 0);
}

// A byte stored through the DRAM port is heard from the frame due at its
// time on, never in the frames before it. The voice holds still on one
// byte (a one-byte loop stepped a whole sample a frame).
TEST_F(GusDevice, MemoryWriteChangesTheAudioFromItsOwnFrameOn) {
  Poke(0x1000, {0x7F, 0x7F});
  Start(1, 0x08, 0x1000, 0x1000, 0x1001, 1024, 0xF000);
  Reg16(0x43, 0x1000);
  Reg8(0x44, 0x00);
  // Only the data byte at its time: the frames due before it come first.
  now = TimeOfFrame(1500) - 1;
  gus.Write8(kBase + 0x107, 0x00, now);
  std::vector<int> left = RenderLeft(1510);
  EXPECT_GT(left[1000], 0);
  EXPECT_GT(left[1498], 0);
  EXPECT_EQ(left[1499], 0);
}

// The program's upload of a byte (address low and high through the register
// select and data ports, then the data byte), its writes at the tick a frame
// falls due or the tick before: the frames due before the writes are rendered
// with the old byte, so the new one is heard from the frame due at the data
// byte's time on.
TEST_F(GusDevice, UploadWritesAroundAFrameBoundaryAreHeardFromTheirOwnFrame) {
  // Ticks relative to the time frame `frame` falls due; the first frame
  // that plays the new byte, relative to `frame`.
  struct Case {
    int64_t addressAt, dataAt;
    int firstSilent;
  };
  const Case cases[] = {
      {-1, -1, -1},  // all before the frame: it plays the new byte
      {0, 0, 0},     // all as it falls due: it is rendered first
      {-1, 0, 0},    // the address before, the byte as it falls due
      {-static_cast<int64_t>(TimeOfFrame(1)) + 2, -1, -1},
  };
  Start(1, 0x08, 0x1000, 0x1000, 0x1001, 1024, 0xF000);
  uint64_t frame = 1500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstSilent);
    Poke(0x1000, {0x7F, 0x7F});
    now = TimeOfFrame(frame) + c.addressAt;
    gus.Write8(kBase + 0x103, 0x43, now);
    gus.Write16(kBase + 0x104, 0x1000, now);
    gus.Write8(kBase + 0x103, 0x44, now);
    gus.Write16(kBase + 0x105, 0x0000, now);
    now = TimeOfFrame(frame) + c.dataAt;
    gus.Write8(kBase + 0x107, 0x00, now);
    std::vector<int> left = RenderLeft(frame + 10);
    EXPECT_GT(left[frame + c.firstSilent - 1], 0);
    EXPECT_EQ(left[frame + c.firstSilent], 0);
    frame += 1000;
  }
}

// An upload while no voice plays, a byte every 5 ticks (the program's pace)
// over many frames, then a voice started on what it stored: every frame due
// meanwhile comes out, silent, and the voice sounds from the frame due at
// its start on. Started at a frame's time or the tick before it, as the
// upload ends or well after.
TEST_F(GusDevice, FramesDueDuringASilentUploadComeOutBeforeTheVoiceStartedAfterIt) {
  struct Case {
    uint64_t startAfter;  // frames from the upload's last byte to the start
    int64_t startAt;      // ticks relative to the time that frame is due
  };
  const Case cases[] = {{1, 0}, {1, -1}, {800, 0}, {800, -1}};
  uint64_t uploadEnd = 900;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startAfter * 10 - c.startAt);
    now = TimeOfFrame(uploadEnd) - 257 * 5;
    for (uint32_t i = 0; i < 257; i++) {
      gus.Write8(kBase + 0x103, 0x43, now++);
      gus.Write16(kBase + 0x104, (uint16_t)(0x1000 + i), now++);
      gus.Write8(kBase + 0x103, 0x44, now++);
      gus.Write16(kBase + 0x105, 0x0000, now++);
      gus.Write8(kBase + 0x107, 0x7F, now++);
    }
    const uint64_t startFrame = uploadEnd + c.startAfter;
    now = TimeOfFrame(startFrame) + c.startAt;
    Start(1, 0x08, 0x1000, 0x1000, 0x1100, 1024, 0xF000);
    // The frame due at the start's time is the first that plays it.
    const uint64_t heardFrom = c.startAt < 0 ? startFrame - 1 : startFrame;
    std::vector<int> left = RenderLeft(startFrame + 10);
    ASSERT_EQ(left.size(), startFrame + 10);
    for (uint64_t f = uploadEnd - 100; f < heardFrom; f++) ASSERT_EQ(left[f], 0) << "frame " << f;
    EXPECT_GT(left[heardFrom], 0);
    // Stopped again for the next case.
    Voice(1);
    Reg8(0x00, 0x03);
    uploadEnd = startFrame + 1000;
  }
}

// A port loop reaches the card every tick: over a second of that, frame n
// still comes out at the first tick at or after n / 44 100 s, never a tick
// early or late.
TEST_F(GusDevice, OutputClockKeepsItsRateThroughAccessesEveryTick) {
  for (uint64_t t = 1; t <= host::kPitHz; t++) {
    gus.Read8(kBase + 0x102, t);
    if (t % 9973 == 0 || t == host::kPitHz) {
      gus.AdvanceTo(t);
      ASSERT_EQ(out.size() / 2, t * 44100 / host::kPitHz) << "at tick " << t;
    }
  }
}

TEST_F(GusDevice, FullVoicesClipInsteadOfWrapping) {
  Poke(0x1000, std::vector<uint8_t>(257, 0x7F));
  Poke(0x2000, std::vector<uint8_t>(257, 0x81));  // -127
  for (uint8_t v = 0; v < 14; v++) {
    uint32_t at = v < 7 ? 0x1000 : 0x2000;
    Start(v, 0x08, at, at, at + 256, 1024, 0xFFF0, 0);
  }
  std::vector<int> left = RenderLeft(10);
  EXPECT_NEAR(left.back(), 0, 14);  // seven up, seven down: they cancel
  for (uint8_t v = 7; v < 14; v++) {
    Voice(v);
    Reg8(0x00, 0x03);
  }
  EXPECT_EQ(RenderLeft(20).back(), 32767);
  for (uint8_t v = 0; v < 7; v++) {
    Voice(v);
    Reg8(0x00, 0x03);
  }
  for (uint8_t v = 7; v < 14; v++) {
    Voice(v);
    Reg8(0x00, 0x08);
  }
  EXPECT_EQ(RenderLeft(30).back(), -32768);
}

}  // namespace

// Pins the rendered output of a mix that exercises every kind of voice
// (8 and 16 bits; forward, bidirectional and backward loops; one-shot; a
// frequency so high it crosses the loop more than once a frame; registers
// rewritten mid-way) so that changes for speed cannot change one sample.
TEST_F(GusDevice, MixedVoicesRenderTheSameOutputAsBefore) {
  std::vector<uint8_t> noise(0x4000);
  uint32_t seed = 12345;
  for (auto& b : noise) {
    seed = seed * 1103515245u + 12345u;
    b = (uint8_t)(seed >> 16);
  }
  Poke(0x10000, noise);
  struct Case {
    uint8_t mode;
    uint32_t start, loop, end;
    uint16_t fc, volume;
    uint8_t pan;
  };
  const Case cases[] = {
      {0x08, 0x10000, 0x10100, 0x10800, 1024, 0xF000, 0},
      {0x18, 0x10400, 0x10400, 0x10480, 3001, 0xE800, 15},
      {0x00, 0x11000, 0x11000, 0x11F00, 777, 0xFFF0, 5},
      {0x48, 0x11F00, 0x11000, 0x11F00, 2047, 0xD000, 9},
      {0x0C, 0x08000, 0x08010, 0x08100, 1500, 0xF800, 3},
      {0x1C, 0x08100, 0x08100, 0x08104, 0xFFFE, 0xF400, 12},
      {0x08, 0x12000, 0x12000, 0x12003, 0xFFFE, 0xEC00, 7},
      {0x5C, 0x08200, 0x08200, 0x08300, 999, 0xFA00, 11},
  };
  uint8_t voice = 0;
  for (const Case& c : cases) {
    Start(voice++, c.mode, c.start, c.loop, c.end, c.fc, c.volume, c.pan);
  }
  uint32_t hash = 2166136261u;
  auto mix = [&](uint64_t frames) {
    Render(frames, 0);
    for (int16_t s : out) hash = (hash ^ (uint16_t)s) * 16777619u;
    out.clear();
  };
  mix(5000);
  Voice(2);
  Reg16(0x01, 4000);
  Voice(0);
  Reg8(0x0C, 8);
  Reg16(0x09, 0xC000);
  mix(20000);
  EXPECT_EQ(hash, 1355093330u);
}
