// UltraSound card access. Register sequences follow the GF1 programming
// model: select a register on base + 0x103, then write 16-bit data to
// base + 0x104 or 8-bit data to base + 0x105.
#include "music/gus.h"

#include "display/primitives.h"
#include "platform/pc.h"

uint16_t GusBase = 0x200;
uint16_t VoiceSelectPort = GusVoiceSelect;
uint16_t RegisterSelectPort = GusRegisterSelect;
uint16_t DataLowPort = GusDataLow;
uint16_t DataHighPort = GusDataHigh;
uint16_t DramDataPort = GusDramData;

namespace {

const uint16_t NoCard = 0x200;

// The candidates, in probing order.
const uint16_t ProbePorts[7] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270};

// ---- Registers through ports computed from GusBase ----
void BaseWrite8(uint8_t reg, uint8_t value) {
  OutPort8((uint16_t)(GusBase + GusRegisterSelect), reg);
  OutPort8((uint16_t)(GusBase + GusDataHigh), value);
}

void BaseWrite16(uint8_t reg, uint16_t value) {
  OutPort8((uint16_t)(GusBase + GusRegisterSelect), reg);
  OutPort16((uint16_t)(GusBase + GusDataLow), value);
}

// Registers 43h/44h for a memory access, ports from GusBase.
void BaseSetDramAddress(uint32_t address) {
  BaseWrite16(GusRegDramLow, (uint16_t)(address & 0xFFFF));
  BaseWrite8(GusRegDramHigh, (uint8_t)((address >> 16) & 0xFF));
}

// ---- Registers through the cached ports ----
void Write8(uint8_t reg, uint8_t value) {
  OutPort8(RegisterSelectPort, reg);
  OutPort8(DataHighPort, value);
}

void Write16(uint8_t reg, uint16_t value) {
  OutPort8(RegisterSelectPort, reg);
  OutPort16(DataLowPort, value);
}

// A voice address for 8-bit data: address bits 19..7 go to the high
// register's bits 12..0, bits 6..0 to the low register's bits 15..9.
uint16_t VoiceAddressHigh(uint32_t address) {
  return (uint16_t)((address >> 7) & 0x1FFF);
}

uint16_t VoiceAddressLow(uint32_t address) {
  return (uint16_t)((address & 0x7F) << 9);
}

void WriteVoiceAddress(uint8_t highReg, uint8_t lowReg, uint32_t address) {
  Write16(highReg, VoiceAddressHigh(address));
  Write16(lowReg, VoiceAddressLow(address));
}

}  // namespace

void GusDelay() {
  for (int i = 0; i < 7; i++) {
    InPort8((uint16_t)(GusBase + GusStatusDelay));
  }
}

uint8_t GusPeek(uint32_t address) {
  BaseSetDramAddress(address);
  return InPort8((uint16_t)(GusBase + GusDramData));
}

void GusPoke(uint32_t address, uint8_t value) {
  BaseSetDramAddress(address);
  OutPort8((uint16_t)(GusBase + GusDramData), value);
}

void GusPokeBlock(uint32_t address, const uint8_t* bytes, uint16_t count) {
  uint16_t i = 0;
  do {
    Write16(GusRegDramLow, (uint16_t)(address & 0xFFFF));
    // A 16-bit write: the port after the data-high port receives 0.
    OutPort8(RegisterSelectPort, GusRegDramHigh);
    OutPort16(DataHighPort, (uint16_t)((address >> 16) & 0xFF));
    OutPort8(DramDataPort, bytes[i]);
    address++;
    i++;
  } while (i < count);
}

bool GusProbe(uint16_t base) {
  uint16_t savedBase = GusBase;
  GusBase = base;
  BaseWrite8(GusRegReset, 0);
  GusDelay();
  GusDelay();
  BaseWrite8(GusRegReset, 1);
  GusPoke(0, 0xAA);
  GusPoke(0x100, 0x55);
  uint8_t readBack = GusPeek(0);
  GusBase = savedBase;
  return readBack == 0xAA;
}

void GusDetect() {
  if (GusBase == NoCard) {
    for (int i = 0; i < 7; i++) {
      if (GusProbe(ProbePorts[i])) {
        GusBase = ProbePorts[i];
        break;
      }
    }
  }
  if (GusBase != NoCard) {
    VoiceSelectPort = (uint16_t)(GusBase + GusVoiceSelect);
    RegisterSelectPort = (uint16_t)(GusBase + GusRegisterSelect);
    DataLowPort = (uint16_t)(GusBase + GusDataLow);
    DataHighPort = (uint16_t)(GusBase + GusDataHigh);
    DramDataPort = (uint16_t)(GusBase + GusDramData);
  }
}

void GusReset() {
  OutPort8((uint16_t)(GusBase + GusMixControl), 3);  // line in and out off
  BaseWrite8(GusRegReset, 1);
  GusDelay();
  BaseWrite8(GusRegReset, 0);
  GusDelay();
  BaseWrite8(GusRegReset, 1);
  GusDelay();
  BaseWrite8(GusRegReset, 7);  // run, DAC and card interrupts on
  BaseWrite8(GusRegActiveVoices, 0xCD);  // 14 voices: 44.1 kHz
  GusDelay();
  OutPort8((uint16_t)(GusBase + GusMixControl), 1);  // line out on
  BaseWrite8(GusRegReset, 7);
  for (uint8_t voice = 1; voice <= 14; voice++) {
    OutPort8((uint16_t)(GusBase + GusVoiceSelect), voice);
    BaseWrite8(GusRegVoiceControl, 2);
    BaseWrite8(GusRegRampControl, 2);
    BaseWrite16(GusRegPositionHigh, 0);
    BaseWrite16(GusRegPositionLow, 0);
    BaseWrite16(GusRegVolume, 0);
  }
}

void GusSetFrequency(uint8_t voice, uint16_t frequency) {
  DisableInterrupts();
  OutPort8(VoiceSelectPort, voice);
  Write16(GusRegFrequency, frequency);
  EnableInterrupts();
}

void GusSetPan(uint8_t voice, uint8_t pan) {
  DisableInterrupts();
  OutPort8(VoiceSelectPort, voice);
  Write8(GusRegPan, pan);
  EnableInterrupts();
}

void GusSetVolume(uint8_t voice, uint16_t volume) {
  DisableInterrupts();
  OutPort8(VoiceSelectPort, voice);
  Write16(GusRegVolume, volume);
  EnableInterrupts();
}

void GusStopVoice(uint8_t voice) {
  DisableInterrupts();
  OutPort8(VoiceSelectPort, voice);
  OutPort8(VoiceSelectPort, voice);
  OutPort8(RegisterSelectPort, GusRegReadVoiceControl);
  uint8_t control = InPort8(DataHighPort);
  // Both stop bits set, the wave-table interrupt off, loop and data width
  // kept; written twice with the settling delay between.
  uint8_t stopped = (uint8_t)((control & ~0x20) | 0x03);
  Write8(GusRegVoiceControl, stopped);
  GusDelay();
  Write8(GusRegVoiceControl, stopped);
  EnableInterrupts();
  GusSetVolume(voice, 0);
}

void GusStartVoice(uint8_t voice, uint8_t mode, uint32_t position,
                   uint32_t loopStart, uint32_t end, uint16_t frequency,
                   uint16_t volume) {
  DisableInterrupts();
  OutPort8(VoiceSelectPort, voice);
  Write8(GusRegVoiceControl, 2);
  // The volume goes in before the voice runs: the note starts at it.
  Write16(GusRegVolume, volume);
  Write16(GusRegFrequency, frequency);
  WriteVoiceAddress(GusRegPositionHigh, GusRegPositionLow, position);
  WriteVoiceAddress(GusRegLoopStartHigh, GusRegLoopStartLow, loopStart);
  WriteVoiceAddress(GusRegEndHigh, GusRegEndLow, end);
  Write8(GusRegVoiceControl, (uint8_t)(mode & 0xFE));
  EnableInterrupts();
}

void GusSetPosition(uint8_t voice, uint32_t address) {
  DisableInterrupts();
  OutPort8(VoiceSelectPort, voice);
  OutPort8(VoiceSelectPort, voice);
  WriteVoiceAddress(GusRegPositionHigh, GusRegPositionLow, address);
  EnableInterrupts();
}

void GusStopAllVoices() {
  for (uint8_t voice = 1; voice <= 14; voice++) {
    GusStopVoice(voice);
  }
}
