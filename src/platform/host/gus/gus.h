// The UltraSound card of the emulated PC: a GF1 synthesizer with 1 MiB of
// sample memory and 32 voices, seen through its ports at base + 0x000,
// base + 0x100 and base + 0x102..0x107.
//
// The card is told the virtual time with every access. Before any access
// takes effect it renders its output up to that moment, so a register write
// changes the audio from exactly the sample due at its time on. (While
// nobody hears the voices, a byte stored in their memory or a latched
// register number changes nothing a frame holds: the frames due meanwhile
// are rendered by the next access that can tell, the same frames.) The output
// (interleaved stereo 16-bit frames at the card's own rate, which the number
// of active voices sets) goes to the sink in blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "platform/host/gus/gus_mix.h"
#include "platform/host/io_device.h"
#include "platform/host/written_pages.h"
#include "platform/host/zeroed_bytes.h"

namespace host {

// The card's memory: the pages a program never writes are never touched.
using CardMemory = ZeroedBytes;

// One voice's registers as the GF1 holds them.
struct GusVoice {
  // Voice control (00h, read back as 80h).
  uint8_t control = 0x03;
  static constexpr uint8_t kStopped = 0x01;
  static constexpr uint8_t kStopRequest = 0x02;
  static constexpr uint8_t kSixteenBit = 0x04;
  static constexpr uint8_t kLoop = 0x08;
  static constexpr uint8_t kBidirectional = 0x10;
  static constexpr uint8_t kWaveIrqEnable = 0x20;
  static constexpr uint8_t kDecreasing = 0x40;
  static constexpr uint8_t kWaveIrqPending = 0x80;

  uint16_t frequency = 0;  // 01h: bits 15..1 step in 1/512 sample
  // Addresses in 20.9 fixed point (sample address << 9 | fraction), as the
  // high/low register pairs 02h/03h, 04h/05h and 0Ah/0Bh hold them.
  uint32_t loopStart = 0;
  uint32_t end = 0;
  uint32_t position = 0;
  uint16_t volume = 0;  // 09h current volume, bits 15..4
  uint8_t pan = 7;      // 0Ch, 0 = left .. 15 = right
  // Volume ramp registers (06h, 07h, 08h, 0Dh): kept and read back; the
  // ramp itself does not run.
  uint8_t rampRate = 0;
  uint8_t rampStart = 0;
  uint8_t rampEnd = 0;
  uint8_t rampControl = 0x03;

  bool Running() const { return (control & (kStopped | kStopRequest)) == 0; }
};

class Gus final : public IoDevice {
 public:
  using AudioSink =
      std::function<void(const int16_t* frames, size_t count, uint32_t rate)>;
  // Sees every port write as it arrives (bits: 8 or 16), for tests and
  // debugging; it changes nothing.
  using WriteTrace = std::function<void(uint16_t port, uint16_t value, int bits)>;

  static constexpr uint32_t kMemorySize = 1u << 20;
  static constexpr int kVoiceCount = 32;
  // Frames rendered in one go at most, and the size of the blocks the sink
  // gets (about 23 ms at 44.1 kHz).
  static constexpr size_t kChunkFrames = 4096;
  static constexpr size_t kBlockFrames = 1024;
  // Offsets of the ports from the base.
  static constexpr uint16_t kMixControl = 0x000;
  static constexpr uint16_t kMidiStatus = 0x100;
  static constexpr uint16_t kVoiceSelect = 0x102;
  static constexpr uint16_t kRegisterSelect = 0x103;
  static constexpr uint16_t kDataLow = 0x104;
  static constexpr uint16_t kDataHigh = 0x105;
  static constexpr uint16_t kDataHighPartner = 0x106;
  static constexpr uint16_t kDramData = 0x107;
  // The DRAM address registers (bits 0..15, bits 16..19).
  static constexpr uint8_t kRegDramLow = 0x43;
  static constexpr uint8_t kRegDramHigh = 0x44;

  // An empty sink means nobody listens: the card then keeps its voices
  // moving but mixes nothing.
  Gus(uint16_t base, AudioSink sink);

  bool Claims(uint16_t port) const override {
    if (port == base_ + kMixControl || port == base_ + kMidiStatus) return true;
    return port >= base_ + kVoiceSelect && port <= base_ + kDramData;
  }
  PortSpan Ports() const override { return {base_, kDramData + 1u}; }
  uint8_t Read8(uint16_t port, uint64_t now) override;
  void Write8(uint16_t port, uint8_t value, uint64_t now) override {
    if (!WriteQuietly8((uint16_t)(port - base_), value, now)) WriteTraced8(port, value, now);
  }
  void Write16(uint16_t port, uint16_t value, uint64_t now) override {
    if (!WriteQuietly16((uint16_t)(port - base_), value, now)) WriteTraced16(port, value, now);
  }
  // Each port's own code in the machine's table, its offset known where it
  // is compiled: a write of the upload is then one compare and a store.
  void AttachPorts(PortTable& table) override;
  // Renders up to now and hands every rendered frame to the sink.
  void AdvanceTo(uint64_t now) override;
  // Everything but the sink and the trace, which belong to whoever listens.
  std::unique_ptr<State> SaveState() override;
  void RestoreState(const State& state, bool sinceLastSnapshot) override;

  void TraceWrites(WriteTrace trace) {
    trace_ = std::move(trace);
    UpdateQuietUntil();
  }
  // The mixing kernel (gus_mix.h): the fastest the processor has unless a
  // test or a benchmark chooses one. All give the same output.
  void UseMixer(GusMixer mixer) { mixer_ = mixer; }
  GusMixer mixer() const { return mixer_; }

  // Side-effect-free inspection for tests and debuggers.
  uint16_t base() const { return base_; }
  uint8_t PeekMemory(uint32_t address) const {
    return memory_[address & (kMemorySize - 1)];
  }
  const GusVoice& PeekVoice(int voice) const { return voices_[voice & 31]; }
  uint8_t PeekReset() const { return reset_; }
  uint8_t PeekMixControl() const { return mixControl_; }
  uint32_t PeekDramAddress() const { return dramAddress_; }
  int ActiveVoices() const { return activeVoices_; }
  // Output rate for the current number of active voices, in Hz.
  uint32_t OutputRate() const { return rate_; }
  static uint32_t RateForVoices(int voices);

  // The gain of a current-volume register value as a fraction of full
  // scale, in units of 2^-24 (see gus_volume.cpp).
  static uint32_t VolumeGain(uint16_t volume);

 private:
  // Registers (gus_registers.cpp).
  // A write before quietUntil_ that only latches a value or stores a byte
  // of memory: nothing to render before it and nothing heard changes, so it
  // is a plain store. False for every other write, which takes the full
  // path.
  bool WriteQuietly8(uint16_t offset, uint8_t value, uint64_t now) {
    if (now >= quietUntil_) return false;
    if (offset == kDramData) {
      StoreDram(value);
    } else if (offset == kRegisterSelect) {
      registerSelect_ = value;
    } else if (offset == kDataLow) {
      dataLowLatch_ = value;
    } else {
      return false;
    }
    return true;
  }
  // The upload's DRAM address: register 43h as one 16-bit write to the
  // data-low port, register 44h as one to the data-high port (whose high
  // byte lands on the undecoded port after it).
  bool WriteQuietly16(uint16_t offset, uint16_t value, uint64_t now) {
    if (now >= quietUntil_) return false;
    if (offset == kDataLow && registerSelect_ == kRegDramLow) {
      dataLowLatch_ = (uint8_t)value;
      dramAddress_ = (dramAddress_ & 0xFF0000) | value;
      return true;
    }
    if (offset == kDataHigh && registerSelect_ == kRegDramHigh) {
      dramAddress_ = (dramAddress_ & 0xFFFF) | ((uint32_t)(value & 0xFF) << 16);
      return true;
    }
    return false;
  }
  template <uint16_t kOffset>
  static void Write8At(void* card, uint16_t port, uint8_t value, uint64_t now) {
    Gus& gus = *static_cast<Gus*>(card);
    if (!gus.WriteQuietly8(kOffset, value, now)) gus.WriteTraced8(port, value, now);
  }
  template <uint16_t kOffset>
  static void Write16At(void* card, uint16_t port, uint16_t value, uint64_t now) {
    Gus& gus = *static_cast<Gus*>(card);
    if (!gus.WriteQuietly16(kOffset, value, now)) gus.WriteTraced16(port, value, now);
  }
  template <uint16_t kOffset>
  void AttachPort(PortTable& table);
  void WriteTraced8(uint16_t port, uint8_t value, uint64_t now);
  void WriteTraced16(uint16_t port, uint16_t value, uint64_t now);
  void WritePort8(uint16_t port, uint8_t value, uint64_t now);
  void WritePort16(uint16_t port, uint16_t value, uint64_t now);
  void StoreDram(uint8_t value) {
    const uint32_t address = dramAddress_ & (kMemorySize - 1);
    memory_[address] = value;
    written_.MarkByte(address);
    if (address == 0) memory_[kMemorySize] = value;
  }
  void WriteRegister8(uint8_t value);
  void WriteRegister16(uint16_t value);
  uint16_t ReadRegister() const;
  static bool IsSixteenBitRegister(uint8_t reg);
  void SetActiveVoices(uint8_t value, uint64_t now);
  void SetReset(uint8_t value);

  // Rendering (gus_render.cpp). Most accesses come before the next frame is
  // due: that check is inline, one compare.
  void RenderTo(uint64_t now) {
    if (now >= nextFrameTime_) RenderDueFrames(now);
  }
  void RenderDueFrames(uint64_t now);
  // Whether any voice moves (the synthesizer runs and a voice plays), and
  // whether anyone hears them: only heard voices read the sample memory.
  bool VoicesMove() const;
  bool Heard() const { return sink_ && OutputEnabled() && VoicesMove(); }
  void UpdateQuietUntil();
  void SetFrameClock();  // from framesSinceEpoch_, epochTime_ and rate_
  void RenderFrames(size_t count);
  void RenderVoice(GusVoice& voice, int32_t* mix, size_t count);
  template <typename Hear>
  void PlayVoice(GusVoice& voice, size_t count, Hear hear);
  static size_t PlainSteps(const GusVoice& voice);
  void AdvanceSilently(GusVoice& voice, size_t count);
  static void Step(GusVoice& voice);
  void Flush();
  bool OutputEnabled() const { return (reset_ & 0x03) == 0x03; }

  uint16_t base_;
  AudioSink sink_;
  WriteTrace trace_;
  // Sample memory, and past its end one byte that mirrors address 0, so
  // that an 8-bit voice reads the neighbour of its last byte without a wrap,
  // and the padding the mixing kernels' gathers may touch.
  CardMemory memory_;
  WrittenPages<kMemorySize> written_;
  std::array<GusVoice, kVoiceCount> voices_{};

  uint8_t voiceSelect_ = 0;
  uint8_t registerSelect_ = 0;
  uint8_t dataLowLatch_ = 0;
  uint8_t mixControl_ = 0x03;
  uint8_t reset_ = 0;
  uint8_t activeVoicesRegister_ = 0xCD;
  int activeVoices_ = 14;
  uint32_t dramAddress_ = 0;  // registers 43h (bits 0..15) and 44h (16..19)

  // The output clock: frames rendered since epochTime_ at rate_. Frame
  // framesSinceEpoch_ + 1 is due frameTicks_ + frameRemainder_ / rate_
  // ticks after the epoch, at nextFrameTime_ (the next whole tick).
  uint32_t rate_;
  uint64_t epochTime_ = 0;
  uint64_t framesSinceEpoch_ = 0;
  uint64_t nextFrameTime_ = 0;
  uint64_t frameTicks_ = 0;
  uint32_t frameRemainder_ = 0;
  uint64_t ticksPerFrame_ = 0;
  uint32_t remainderPerFrame_ = 0;
  // Writes before this time may take the quiet path: the next frame's time
  // while the voices are heard, for a byte stored before a frame is due
  // must not sound in it; for ever while nobody hears them, for then no
  // frame reads the memory and the frames due meanwhile come out the same
  // when the next access that can tell renders them; 0 while a trace
  // watches every write.
  uint64_t quietUntil_ = 0;
  // Frames due at once that the clock steps through one by one.
  static constexpr uint64_t kClockSteps = 16;
  // Rendered frames not yet given to the sink, and the voices' sum of the
  // chunk being rendered, both interleaved left/right.
  std::vector<int16_t> pending_;
  size_t pendingFrames_ = 0;
  std::vector<int32_t> mix_;
  GusMixer mixer_ = BestGusMixer();
};

}  // namespace host
