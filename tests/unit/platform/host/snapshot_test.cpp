// Snapshots of the whole machine: a machine put back to a snapshot runs on
// exactly as it did from the moment the snapshot was taken (the same
// pictures, the same sound, the same file contents), and putting a snapshot
// back after a run undoes everything the run changed.
//
// The program code here keeps all its state inside the emulated PC (a tick
// counter in conventional memory, the card's voice, the open file), so that
// a second run from the snapshot must repeat the first exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "music/gus.h"
#include "platform/host/dos.h"
#include "platform/host/gus/gus.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/memory.h"
#include "platform/host/mouse.h"
#include "platform/host/pic.h"
#include "platform/host/pit.h"
#include "platform/host/vga.h"
#include "platform/pc.h"
#include "support/program_fixture.h"

namespace {

// Where the program code keeps its state, in conventional memory.
constexpr uint16_t kStateSegment = 0x9000;
constexpr uint16_t kCounter = 0;        // word: timer ticks seen
constexpr uint16_t kFileHandle = 2;     // word: the open file's handle
constexpr uint16_t kReadBuffer = 0x10;  // bytes read from the file

uint16_t Word(uint16_t offset) { return FarRead16(MakeFarPointer(kStateSegment, offset)); }

// The timer handler: counts, paints a pixel column and a colour for every
// tick, and retunes the card's first voice, so that the picture and the
// sound both depend on the exact number and time of the ticks.
void TickHandler() {
  uint16_t ticks = static_cast<uint16_t>(Word(kCounter) + 1);
  FarWrite16(MakeFarPointer(kStateSegment, kCounter), ticks);
  FarWrite8(MakeFarPointer(0xA000, static_cast<uint16_t>(ticks % 8000)), static_cast<uint8_t>(ticks * 37));
  OutPort8(0x3C8, 1);
  OutPort8(0x3C9, static_cast<uint8_t>(ticks % 64));
  OutPort8(0x3C9, static_cast<uint8_t>(ticks * 3 % 64));
  OutPort8(0x3C9, 0);
  GusSetFrequency(1, static_cast<uint16_t>(0x200 + (ticks % 32) * 40));
  OutPort8(0x20, 0x20);
}

uint16_t DosCall(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t ds = kStateSegment) {
  Registers r = ClearRegisters();
  r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx, r.ds = ds;
  CallInterrupt(0x21, r);
  return r.ax;
}

void WaitUntil(host::Machine& m, uint64_t at) {
  while (m.Now() < at) InPort8(0x3DA);
}

// Everything of the machine a program or a front end can observe.
std::vector<uint32_t> Fingerprint(host::Machine& m) {
  std::vector<uint32_t> f;
  f.push_back(static_cast<uint32_t>(m.Now()));
  f.push_back(static_cast<uint32_t>(m.Now() >> 32));
  for (uint32_t a = 0; a < 0xA0000; ++a) f.push_back(m.memory().Peek(a));
  for (int plane = 0; plane < 4; ++plane)
    for (uint32_t o = 0; o < host::Vga::kPlaneSize; ++o) f.push_back(m.vga().PeekPlane(plane, static_cast<uint16_t>(o)));
  for (uint32_t a = 0xB8000; a < 0xC0000; ++a) f.push_back(m.memory().Peek(a));  // text memory
  for (int c = 0; c < 256; ++c) {
    host::DacColour d = m.vga().PeekDac(static_cast<uint8_t>(c));
    f.push_back(d.red << 16 | d.green << 8 | d.blue);
  }
  for (uint8_t i = 0; i < 25; ++i) f.push_back(m.vga().PeekCrtc(i) << 16 | m.vga().PeekAttribute(i) << 8 | m.vga().PeekSequencer(i));
  f.push_back(m.vga().mode());
  for (uint32_t a = 0; a < host::Gus::kMemorySize; ++a) f.push_back(m.gus()->PeekMemory(a));
  for (int v = 0; v < host::Gus::kVoiceCount; ++v) {
    const host::GusVoice& voice = m.gus()->PeekVoice(v);
    f.insert(f.end(), {voice.control, voice.frequency, voice.loopStart, voice.end, voice.position, voice.volume, voice.pan});
  }
  f.push_back(static_cast<uint32_t>(m.gus()->ActiveVoices()));
  f.push_back(m.pit().period() << 8 | m.pit().mode());
  f.push_back(m.pic().requests() << 16 | m.pic().inService() << 8 | m.pic().mask());
  f.push_back(static_cast<uint32_t>(m.keyboard().Count()));
  f.push_back(static_cast<uint32_t>(m.mouse().x() << 16 | m.mouse().y()));
  f.push_back(static_cast<uint32_t>(m.dos().openFileCount()));
  f.push_back(m.dos().LargestFree());
  f.push_back(m.interruptsEnabled());
  return f;
}

// What a run shows and plays: pictures every 100 ms, every audio frame, and
// the bytes it reads from the file.
struct Observed {
  std::vector<std::vector<uint32_t>> pictures;
  std::vector<int16_t> audio;
  std::vector<uint8_t> readBytes;
  uint64_t endTime = 0;
  bool operator==(const Observed&) const = default;
};

// Each test starts from a machine set up (Prepare) and saved.
class Snapshot : public ::testing::Test {
 protected:
  Snapshot() : m(Config(&audio)) {
    PutFileName(m);
    Prepare(m);
    saved = m.Save();
  }

  static host::MachineConfig Config(std::vector<int16_t>* audio) {
    host::MachineConfig config;
    config.files.push_back(program_test::File("DATA.000", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}));
    config.consoleOut = [](const std::string&) {};
    config.audioOut = [audio](const int16_t* frames, size_t count, uint32_t) {
      audio->insert(audio->end(), frames, frames + 2 * count);
    };
    return config;
  }

  // Video mode 0Dh, a looping voice on the card, a 1 kHz timer with the
  // handler, the file opened and three bytes of it read; then a while of
  // all of it running.
  static void Prepare(host::Machine& m) {
    m.Run([&] {
      Registers r = ClearRegisters();
      r.ax = 0x000D;
      CallInterrupt(0x10, r);
      GusDetect();
      GusReset();
      uint8_t wave[64];
      for (int i = 0; i < 64; ++i) wave[i] = static_cast<uint8_t>(i < 32 ? i * 6 : 255 - i * 6);
      GusPokeBlock(0x1000, wave, sizeof wave);
      GusStartVoice(1, GusModeLoop, 0x1000, 0x1000, 0x1000 + 63, 0x400, 0xE000);
      FarWrite16(MakeFarPointer(kStateSegment, kCounter), 0);
      FarPointer handler = HandlerAddress(TickHandler);
      DosCall(0x2508, 0, 0, handler.offset, handler.segment);
      OutPort8(0x43, 0x36);
      OutPort8(0x40, 1193 & 0xFF);
      OutPort8(0x40, 1193 >> 8);
      uint16_t handle = DosCall(0x3D02, 0, 0, 0x20);  // "DATA.000" is put at 0x20 below
      FarWrite16(MakeFarPointer(kStateSegment, kFileHandle), handle);
      DosCall(0x3F00, handle, 3, kReadBuffer);
      WaitUntil(m, m.Now() + host::kPitHz / 5);
    });
  }

  // Half a second more: keys and the pointer from the front end, the file
  // read on from where it was and written, the timer still running.
  static Observed RunOn(host::Machine& m, std::vector<int16_t>& audio) {
    audio.clear();
    Observed seen;
    uint64_t start = m.Now();
    int step = 0;
    std::function<void()> wake = [&] {
      seen.pictures.push_back(m.RenderFrame().pixels);
      m.PressKey(0x1E, 'a');
      m.MoveMouse(10 * step, 5 * step);
      ++step;
      m.ScheduleFrontEnd(start + (step + 1) * host::kPitHz / 10, wake);
    };
    m.ScheduleFrontEnd(start + host::kPitHz / 10, wake);
    m.Run([&] {
      uint16_t handle = Word(kFileHandle);
      DosCall(0x3F00, handle, 4, kReadBuffer + 3);
      WaitUntil(m, start + host::kPitHz / 4);
      GusPoke(0x1000 + Word(kCounter) % 64, 0x80);  // a notch in the looping wave
      DosCall(0x4000, handle, 2, kCounter);  // the tick count, into the file
      DosCall(0x4200, handle, 0, 0);
      DosCall(0x3F00, handle, 12, kReadBuffer + 7);
      WaitUntil(m, start + host::kPitHz / 2);
    });
    seen.pictures.push_back(m.RenderFrame().pixels);
    seen.audio = audio;
    for (uint16_t i = 0; i < 19; ++i) seen.readBytes.push_back(m.memory().Peek(kStateSegment * 16u + kReadBuffer + i));
    seen.endTime = m.Now();
    return seen;
  }

  static void PutFileName(host::Machine& m) {
    m.Run([] {
      const char name[] = "DATA.000";
      for (uint16_t i = 0; i < sizeof name; ++i) FarWrite8(MakeFarPointer(kStateSegment, 0x20 + i), name[i]);
    });
  }

  std::vector<int16_t> audio;
  host::Machine m;
  host::MachineSnapshot saved;
};

TEST_F(Snapshot, AMachinePutBackRunsOnAsTheOriginalDid) {
  Observed first = RunOn(m, audio);
  ASSERT_EQ(first.pictures.size(), 6u);  // at 100, 200 .. 500 ms, and at the end
  ASSERT_GT(first.audio.size(), 20000u);
  ASSERT_NE(first.pictures.front(), first.pictures.back());  // the handler kept painting

  m.Restore(saved);
  Observed second = RunOn(m, audio);
  EXPECT_TRUE(second == first);
  EXPECT_EQ(second.pictures, first.pictures);
  EXPECT_EQ(second.audio.size(), first.audio.size());
  EXPECT_TRUE(second.audio == first.audio);
  EXPECT_EQ(second.readBytes, first.readBytes);
  EXPECT_EQ(second.endTime, first.endTime);

  // Once more, now that only the pages written since are copied back.
  m.Restore(saved);
  EXPECT_TRUE(RunOn(m, audio) == first);

  // Another machine of the same configuration, given the snapshot.
  std::vector<int16_t> otherAudio;
  host::Machine other(Config(&otherAudio));
  other.Restore(saved);
  Observed elsewhere = RunOn(other, otherAudio);
  EXPECT_EQ(elsewhere.pictures, first.pictures);
  EXPECT_TRUE(elsewhere.audio == first.audio);
  EXPECT_EQ(elsewhere.readBytes, first.readBytes);
}

TEST_F(Snapshot, PuttingASnapshotBackUndoesARun) {
  std::vector<uint32_t> before = Fingerprint(m);

  RunOn(m, audio);
  ASSERT_NE(Fingerprint(m), before);
  m.Restore(saved);
  EXPECT_EQ(Fingerprint(m), before);

  // A later snapshot in between: going back to the first one must also undo
  // what was written before the later one was taken.
  RunOn(m, audio);
  host::MachineSnapshot later = m.Save();
  std::vector<uint32_t> atLater = Fingerprint(m);
  RunOn(m, audio);
  m.Restore(saved);
  EXPECT_EQ(Fingerprint(m), before);
  m.Restore(later);
  EXPECT_EQ(Fingerprint(m), atLater);
}

// Each kind of write the program makes, the i-th of them at place(i).
template <typename Place>
void WriteEveryWay(Place place) {
  const uint8_t near[4] = {6, 6, 6, 6};
  FarWrite8(place(0), 1);
  FarWrite16(place(1), 0x0202);
  FarFill8(place(2), 3, 10);
  FarFill16(place(3), 0x0405, 10);
  FarMove(place(4), MakeFarPointer(0xF000, 0), 10);
  NearToFar(place(5), near, sizeof near);
}

// Every way the program writes memory marks its page for the next restore,
// which copies back only marked pages: each kind of write alone in a page,
// of conventional memory and of the VGA's planes (mode 0Dh writes all
// four); and the text memory.
TEST_F(Snapshot, EveryKindOfWriteIsUndone) {
  std::vector<uint32_t> before = Fingerprint(m);
  m.Run([] {
    WriteEveryWay([](int i) { return MakeFarPointer(static_cast<uint16_t>(0x5000 + 0x100 * i), 0); });
    WriteEveryWay([](int i) { return MakeFarPointer(0xA000, static_cast<uint16_t>(0x8000 + 0x1000 * i)); });
    FarWrite8(MakeFarPointer(0xB800, 0x100), 'x');
  });
  ASSERT_NE(Fingerprint(m), before);
  m.Restore(saved);
  EXPECT_EQ(Fingerprint(m), before);
}

// A mode set clears every page of the planes, also those nothing else
// writes: putting the snapshot back brings them all back.
TEST_F(Snapshot, AModeSetIsUndone) {
  m.Run([] { FarFill8(MakeFarPointer(0xA000, 0xE000), 0x5A, 16); });
  saved = m.Save();
  std::vector<uint32_t> before = Fingerprint(m);
  m.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x000E;
    CallInterrupt(0x10, r);
  });
  ASSERT_NE(Fingerprint(m), before);
  m.Restore(saved);
  EXPECT_EQ(Fingerprint(m), before);
}

TEST_F(Snapshot, FilesAreKeptWithTheSnapshotAndCanBeReplaced) {
  Observed first = RunOn(m, audio);  // writes the tick count into the file

  // The write is undone with the rest; a replaced file is read from the open
  // handle's position on.
  m.Restore(saved);
  m.PutFile(program_test::File("DATA.000", {90, 91, 92, 93, 94, 95, 96, 97, 98, 99}));
  Observed replaced = RunOn(m, audio);
  std::vector<uint8_t> expected = {10, 11, 12, 93, 94, 95, 96};
  EXPECT_EQ(std::vector<uint8_t>(replaced.readBytes.begin(), replaced.readBytes.begin() + 7), expected);
  m.Restore(saved);
  EXPECT_EQ(RunOn(m, audio).readBytes, first.readBytes);
}

// A press released before the program's next status call (int 33h AX=0003h)
// is still reported by that call: a snapshot taken in between keeps it.
TEST(MouseSnapshot, APressNotYetReportedIsKept) {
  host::Machine m;
  auto buttonsReported = [&m] {
    uint16_t buttons = 0xFFFF;
    m.Run([&] {
      Registers r = ClearRegisters();
      r.ax = 0x0003;
      CallInterrupt(0x33, r);
      buttons = r.bx;
    });
    return buttons;
  };
  m.SetMouseButtons(true, false);
  m.SetMouseButtons(false, false);
  host::MachineSnapshot tapped = m.Save();
  EXPECT_EQ(buttonsReported(), 1u);  // the left button, once
  EXPECT_EQ(buttonsReported(), 0u);
  m.Restore(tapped);
  EXPECT_EQ(buttonsReported(), 1u);
}

// A snapshot is taken or put back only between runs: asked for while the
// machine runs the program, it stops the program with the reason.
TEST(SnapshotDeathTest, SavingOrRestoringWhileTheMachineRunsStopsTheProgram) {
  host::Machine m;
  host::MachineSnapshot saved = m.Save();
  EXPECT_DEATH(m.Run([&] { m.Save(); }), "Machine::Save called while the machine runs the program");
  EXPECT_DEATH(m.Run([&] { m.Restore(saved); }), "Machine::Restore called while the machine runs the program");
}

}  // namespace
