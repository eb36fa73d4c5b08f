// Playback control and the timer interrupt.
#include "music/playback.h"

#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/player.h"

uint16_t TimerDivisor;
uint16_t TimerAccumulator;
FarPointer SavedTimerVector;
uint8_t MusicPlaying;

namespace {

const uint16_t PitCommandPort = 0x43;
const uint16_t PitChannel0Port = 0x40;
const uint8_t PitChannel0Mode3 = 0x36;  // channel 0, low then high byte, mode 3, binary
const uint16_t PicCommandPort = 0x20;
const uint8_t EndOfInterrupt = 0x20;
const uint8_t TimerInterrupt = 0x08;
const uint8_t PlayerVoices = 8;
const uint8_t CardVoices = 14;

FarPointer GetVector(uint8_t number) {
  Registers r = ClearRegisters();
  r.ax = MakeWord(0x35, number);
  CallInterrupt(0x21, r);
  return MakeFarPointer(r.es, r.bx);
}

void SetVector(uint8_t number, FarPointer handler) {
  Registers r = ClearRegisters();
  r.ax = MakeWord(0x25, number);
  r.ds = handler.segment;
  r.dx = handler.offset;
  CallInterrupt(0x21, r);
}

}  // namespace

void PlayerInit() {
  for (uint16_t p = FreqTableFirst; p <= FreqTableLast; p++) {
    FreqTable[p] = (uint16_t)(586580935UL / ((uint32_t)p * 7056));
  }
  for (uint16_t i = 0; i < 256; i++) OrderTable[i] = 0;
  for (uint8_t k = 0; k < PlayerChannels; k++) {
    ChannelRecord& ch = ChannelState[k];
    ch.Volume = 64;
    ch.Period = 0;
    ch.TargetPeriod = 0;
    ch.Sample = 0;
    ch.Pan = 7;
    ch.Note = 0;
  }
  ClearSampleInfo();
  for (uint8_t p = 0; p < MaxPatterns; p++) PatternTable[p] = 0;
  for (uint8_t v = 1; v <= CardVoices; v++) GusSetVolume(v, 0);
  for (uint8_t v = 1; v <= CardVoices; v++) GusStopVoice(v);
  OrderPos = 0;
  PlayRow = 0;
  NextOrderPos = 0;
  NextRow = 0;
  TickCounter = 0;
  for (uint32_t a = 0; a < 32; a++) GusPoke(a, 0);
  CardWritePos = 16;
  BankBase = 0;
  SavedTimerVector = GetVector(TimerInterrupt);
}

void SetTimerRate(uint16_t divisor) {
  ClearInterruptFlag();
  OutPort8(PitCommandPort, PitChannel0Mode3);
  OutPort8(PitChannel0Port, LowByte(divisor));
  OutPort8(PitChannel0Port, HighByte(divisor));
  SetInterruptFlag();
}

void SetTempo(uint8_t tempo) {
  Tempo = tempo < 50 ? 50 : tempo;
  uint16_t ticksPerSecond = (uint16_t)((Tempo * 4) / 10);
  TimerDivisor = (uint16_t)(TimerInputHz / ticksPerSecond);
  SetTimerRate(TimerDivisor);
}

void StartMusic() {
  for (uint8_t k = 0; k < PlayerChannels; k++) {
    ChannelRecord& ch = ChannelState[k];
    uint8_t retrig = ch.RetrigCount;
    ch.Volume = 0;
    ch.Note = 0;
    ch.Period = 428;
    ch.TargetPeriod = 428;
    ch.Sample = 0;
    // Channels 0 and 3 to the left, 1 and 2 to the right; 4..7 copy 0..3.
    uint8_t side = k & 3;
    ch.Pan = (side == 0 || side == 3) ? 7 - PanSeparation : 7 + PanSeparation;
    ch.Effect = 255;
    ch.Param = 0;
    ch.PortaSpeed = 0;
    ch.VibratoParam = 0;
    ch.VibratoWave = 0;
    ch.VibratoPos = 0;
    ch.RetrigCount = retrig;
    ch.ArpOffset1 = 0;
    ch.ArpOffset2 = 0;
    ch.ArpTick = 0;
    ch.EffectHold = 0;
    ch.Enabled = 1;
    ch.Level = 0;
    ch.NoteStarted = 0;
    ch.OffsetApplied = 0;
  }
  Speed = 6;
  Tempo = 125;
  HoldRow = 0;
  TimerAccumulator = 0;
  OrderPos = 0;
  PlayRow = 0;
  NextOrderPos = 0;
  NextRow = 0;
  TickCounter = 0;

  ClearInterruptFlag();
  SetVector(TimerInterrupt, HandlerAddress(TimerHandler));
  TimerDivisor = DefaultTimerDivisor;
  SetTimerRate(DefaultTimerDivisor);
  MusicPlaying = 1;
  SetInterruptFlag();
}

void StopMusic() {
  TimerDivisor = StoppedTimerDivisor;
  SetTimerRate(StoppedTimerDivisor);
  SetVector(TimerInterrupt, SavedTimerVector);
  MusicPlaying = 0;
  for (uint8_t v = 1; v <= PlayerVoices; v++) GusStopVoice(v);
}

void TimerHandler() {
  SetInterruptFlag();
  PlayerTick();
  uint16_t previous = TimerAccumulator;
  TimerAccumulator = (uint16_t)(TimerAccumulator + TimerDivisor);
  if (previous > TimerAccumulator) {
    // The BIOS clock's handler acknowledges the interrupt controller itself.
    ClearInterruptFlag();
    ChainToHandler(SavedTimerVector);
  } else {
    OutPort8(PicCommandPort, EndOfInterrupt);
  }
}

void StopMusicForStop() {
  if (MusicPlaying) StopMusic();
}
