// The UltraSound's ports and GF1 registers.
//
// Register access goes through three ports: voice select (base + 0x102),
// register select (base + 0x103) and data (base + 0x104 for the low byte or
// a whole 16-bit register, base + 0x105 for the high byte or an 8-bit
// register). Voice registers 00h..0Dh act on the selected voice and read
// back at their number + 80h. Sample memory is reached a byte at a time
// through base + 0x107 at the address held in registers 43h/44h.
#include <cmath>

#include "platform/host/gus/gus.h"

namespace host {

namespace {

// Register numbers (GF1 global and voice registers).
constexpr uint8_t kRegControl = 0x00;
constexpr uint8_t kRegFrequency = 0x01;
constexpr uint8_t kRegStartHigh = 0x02;
constexpr uint8_t kRegStartLow = 0x03;
constexpr uint8_t kRegEndHigh = 0x04;
constexpr uint8_t kRegEndLow = 0x05;
constexpr uint8_t kRegRampRate = 0x06;
constexpr uint8_t kRegRampStart = 0x07;
constexpr uint8_t kRegRampEnd = 0x08;
constexpr uint8_t kRegVolume = 0x09;
constexpr uint8_t kRegPositionHigh = 0x0A;
constexpr uint8_t kRegPositionLow = 0x0B;
constexpr uint8_t kRegPan = 0x0C;
constexpr uint8_t kRegRampControl = 0x0D;
constexpr uint8_t kRegActiveVoices = 0x0E;
constexpr uint8_t kRegReset = 0x4C;
constexpr uint8_t kReadBack = 0x80;

// Address registers hold 20.9 fixed point: the high register's bits 12..0
// are address bits 19..7, the low register's bits 15..0 are address bits
// 6..0 and the 9-bit fraction.
uint32_t WithHigh(uint32_t address, uint16_t value) {
  return ((uint32_t)(value & 0x1FFF) << 16) | (address & 0xFFFF);
}
uint32_t WithLow(uint32_t address, uint16_t value) {
  return (address & 0x1FFF0000) | value;
}

}  // namespace

Gus::Gus(uint16_t base, AudioSink sink)
    : base_(base),
      sink_(std::move(sink)),
      memory_(kMemorySize + kGusMemoryPadding),
      rate_(RateForVoices(14)),
      pending_(2 * (kBlockFrames + kChunkFrames)),
      mix_(2 * kChunkFrames) {
  SetFrameClock();
  UpdateQuietUntil();
}

namespace {
uint8_t ReadOf(void* card, uint16_t port, uint64_t now) {
  return static_cast<Gus*>(card)->Read8(port, now);
}
}  // namespace

template <uint16_t kOffset>
void Gus::AttachPort(PortTable& table) {
  table.Set((uint16_t)(base_ + kOffset), {this, &ReadOf, &Write8At<kOffset>, &Write16At<kOffset>});
}

void Gus::AttachPorts(PortTable& table) {
  AttachPort<kMixControl>(table);
  AttachPort<kMidiStatus>(table);
  AttachPort<kVoiceSelect>(table);
  AttachPort<kRegisterSelect>(table);
  AttachPort<kDataLow>(table);
  AttachPort<kDataHigh>(table);
  AttachPort<kDataHighPartner>(table);
  AttachPort<kDramData>(table);
}

uint32_t Gus::RateForVoices(int voices) {
  // The GF1 spends 1.619695497 us per active voice on each output frame.
  if (voices < 14) voices = 14;
  if (voices > 32) voices = 32;
  return (uint32_t)std::lround(1e6 / (1.619695497 * voices));
}

bool Gus::IsSixteenBitRegister(uint8_t reg) {
  // Frequency, loop start, end, current volume and position (01h..05h,
  // 09h..0Bh); DMA start address (42h) and DRAM address low (43h).
  constexpr uint64_t kVoiceRegisters = 0x0E3E;   // bit n: register n
  constexpr uint64_t kGlobalRegisters = 0x000C;  // bit n: register 40h + n
  reg &= 0x7F;
  if (reg < 0x40) return (kVoiceRegisters >> reg) & 1;
  return (kGlobalRegisters >> (reg - 0x40)) & 1;
}

uint8_t Gus::Read8(uint16_t port, uint64_t now) {
  RenderTo(now);
  UpdateQuietUntil();
  switch (port - base_) {
    case kMidiStatus:
      return 0x00;  // no MIDI traffic
    case kVoiceSelect:
      return voiceSelect_;
    case kRegisterSelect:
      return registerSelect_;
    case kDataLow:
      return (uint8_t)(ReadRegister() & 0xFF);
    case kDataHigh: {
      uint16_t value = ReadRegister();
      return IsSixteenBitRegister(registerSelect_) ? (uint8_t)(value >> 8)
                                                   : (uint8_t)value;
    }
    case kDramData:
      return memory_[dramAddress_ & (kMemorySize - 1)];
    default:
      return 0xFF;  // write-only ports float
  }
}

void Gus::WriteTraced8(uint16_t port, uint8_t value, uint64_t now) {
  if (trace_) trace_(port, value, 8);
  WritePort8(port, value, now);
  UpdateQuietUntil();
}

void Gus::WritePort8(uint16_t port, uint8_t value, uint64_t now) {
  RenderTo(now);
  switch (port - base_) {
    case kMixControl:
      mixControl_ = value;
      break;
    case kVoiceSelect:
      voiceSelect_ = value & 0x1F;
      break;
    case kRegisterSelect:
      registerSelect_ = value;
      break;
    case kDataLow:
      dataLowLatch_ = value;
      break;
    case kDataHigh:
      if (IsSixteenBitRegister(registerSelect_)) {
        WriteRegister16((uint16_t)((value << 8) | dataLowLatch_));
      } else if (registerSelect_ == kRegActiveVoices) {
        SetActiveVoices(value, now);
      } else {
        WriteRegister8(value);
      }
      break;
    case kDramData:
      StoreDram(value);
      break;
    default:
      break;
  }
}

void Gus::WriteTraced16(uint16_t port, uint16_t value, uint64_t now) {
  if (trace_) trace_(port, value, 16);
  WritePort16(port, value, now);
  UpdateQuietUntil();
}

void Gus::WritePort16(uint16_t port, uint16_t value, uint64_t now) {
  RenderTo(now);
  if (port == base_ + kDataLow) {
    dataLowLatch_ = (uint8_t)value;
    if (IsSixteenBitRegister(registerSelect_)) {
      WriteRegister16(value);
    } else {
      WritePort8((uint16_t)(port + 1), (uint8_t)(value >> 8), now);
    }
    return;
  }
  // A 16-bit OUT elsewhere is two byte writes; the high byte of one to the
  // data-high port lands on base + 0x106, which nothing decodes.
  WritePort8(port, (uint8_t)value, now);
  if (port + 1 != base_ + kDataHighPartner && Claims((uint16_t)(port + 1))) {
    WritePort8((uint16_t)(port + 1), (uint8_t)(value >> 8), now);
  }
}

void Gus::WriteRegister8(uint8_t value) {
  GusVoice& voice = voices_[voiceSelect_];
  switch (registerSelect_) {
    case kRegControl:
      voice.control = value;
      break;
    case kRegRampRate:
      voice.rampRate = value;
      break;
    case kRegRampStart:
      voice.rampStart = value;
      break;
    case kRegRampEnd:
      voice.rampEnd = value;
      break;
    case kRegPan:
      voice.pan = value & 0x0F;
      break;
    case kRegRampControl:
      voice.rampControl = value;
      break;
    case kRegDramHigh:
      dramAddress_ = (dramAddress_ & 0xFFFF) | ((uint32_t)value << 16);
      break;
    case kRegReset:
      SetReset(value);
      break;
    default:
      break;  // DMA, timers, sampling, joystick: not modelled
  }
}

void Gus::WriteRegister16(uint16_t value) {
  GusVoice& voice = voices_[voiceSelect_];
  switch (registerSelect_) {
    case kRegFrequency:
      voice.frequency = value;
      break;
    case kRegStartHigh:
      voice.loopStart = WithHigh(voice.loopStart, value);
      break;
    case kRegStartLow:
      voice.loopStart = WithLow(voice.loopStart, value);
      break;
    case kRegEndHigh:
      voice.end = WithHigh(voice.end, value);
      break;
    case kRegEndLow:
      voice.end = WithLow(voice.end, value);
      break;
    case kRegVolume:
      voice.volume = value;
      break;
    case kRegPositionHigh:
      voice.position = WithHigh(voice.position, value);
      break;
    case kRegPositionLow:
      voice.position = WithLow(voice.position, value);
      break;
    case kRegDramLow:
      dramAddress_ = (dramAddress_ & 0xFF0000) | value;
      break;
    default:
      break;
  }
}

uint16_t Gus::ReadRegister() const {
  const GusVoice& voice = voices_[voiceSelect_];
  switch (registerSelect_) {
    case kReadBack | kRegControl:
      return voice.control;
    case kReadBack | kRegFrequency:
      return voice.frequency;
    case kReadBack | kRegStartHigh:
      return (uint16_t)(voice.loopStart >> 16);
    case kReadBack | kRegStartLow:
      return (uint16_t)voice.loopStart;
    case kReadBack | kRegEndHigh:
      return (uint16_t)(voice.end >> 16);
    case kReadBack | kRegEndLow:
      return (uint16_t)voice.end;
    case kReadBack | kRegRampRate:
      return voice.rampRate;
    case kReadBack | kRegRampStart:
      return voice.rampStart;
    case kReadBack | kRegRampEnd:
      return voice.rampEnd;
    case kReadBack | kRegVolume:
      return voice.volume;
    case kReadBack | kRegPositionHigh:
      return (uint16_t)(voice.position >> 16);
    case kReadBack | kRegPositionLow:
      return (uint16_t)voice.position;
    case kReadBack | kRegPan:
      return voice.pan;
    case kReadBack | kRegRampControl:
      return voice.rampControl;
    case kReadBack | kRegActiveVoices:
      return activeVoicesRegister_;
    case kRegReset:
      return reset_;
    default:
      return 0xFF;
  }
}

void Gus::SetActiveVoices(uint8_t value, uint64_t now) {
  activeVoicesRegister_ = value;
  int voices = (value & 0x1F) + 1;
  if (voices < 14) voices = 14;
  activeVoices_ = voices;
  uint32_t rate = RateForVoices(voices);
  if (rate == rate_) return;
  // A block carries one rate: hand over what was rendered at the old one
  // and count frames at the new rate from now on.
  Flush();
  rate_ = rate;
  epochTime_ = now;
  framesSinceEpoch_ = 0;
  SetFrameClock();
}

void Gus::SetReset(uint8_t value) {
  // Bit 0 clear holds the synthesizer in reset: every voice stops, silent.
  if ((value & 0x01) == 0) {
    for (GusVoice& voice : voices_) {
      voice.control = GusVoice::kStopped | GusVoice::kStopRequest;
      voice.volume = 0;
      voice.rampControl = 0x03;
    }
  }
  reset_ = value;
}

}  // namespace host
