// UltraSound card access: finding the card, resetting it, its sample memory
// and its voices.
//
// Two addressing groups: GusDelay, GusPeek, GusPoke, GusProbe and GusReset
// compute every port from GusBase at each access; the voice operations and
// GusPokeBlock use the cached ports, which GusDetect sets only when it finds
// a card. Without a card (GusBase = 0x200) the first group addresses 0x200
// and 0x300..0x307 and the second 0x102..0x107, and reads return what the
// bus delivers. No operation reports an error.
#pragma once

#include <stdint.h>

// Base I/O port of the card; 0x200 means no card was found.
extern uint16_t GusBase;
// Ports cached by GusDetect: GusBase + 0x102, 0x103, 0x104, 0x105, 0x107
// once a card is found, the bare offsets until then.
extern uint16_t VoiceSelectPort;
extern uint16_t RegisterSelectPort;
extern uint16_t DataLowPort;
extern uint16_t DataHighPort;
extern uint16_t DramDataPort;

// Card ports as offsets from the base.
const uint16_t GusMixControl = 0x000;
const uint16_t GusStatusDelay = 0x100;
const uint16_t GusVoiceSelect = 0x102;
const uint16_t GusRegisterSelect = 0x103;
const uint16_t GusDataLow = 0x104;
const uint16_t GusDataHigh = 0x105;
const uint16_t GusDramData = 0x107;

// GF1 register numbers.
const uint8_t GusRegVoiceControl = 0x00;
const uint8_t GusRegFrequency = 0x01;
const uint8_t GusRegLoopStartHigh = 0x02;
const uint8_t GusRegLoopStartLow = 0x03;
const uint8_t GusRegEndHigh = 0x04;
const uint8_t GusRegEndLow = 0x05;
const uint8_t GusRegVolume = 0x09;
const uint8_t GusRegPositionHigh = 0x0A;
const uint8_t GusRegPositionLow = 0x0B;
const uint8_t GusRegPan = 0x0C;
const uint8_t GusRegRampControl = 0x0D;
const uint8_t GusRegActiveVoices = 0x0E;
const uint8_t GusRegDramLow = 0x43;
const uint8_t GusRegDramHigh = 0x44;
const uint8_t GusRegReset = 0x4C;
const uint8_t GusRegReadVoiceControl = 0x80;

// Voice modes for GusStartVoice (8-bit data).
const uint8_t GusModeOneShot = 0x00;
const uint8_t GusModeLoop = 0x08;

// The settling delay: seven reads of GusBase + 0x100.
void GusDelay();
// One byte of card memory.
uint8_t GusPeek(uint32_t address);
void GusPoke(uint32_t address, uint8_t value);
// Writes count (at least 1) bytes from main memory to consecutive card
// addresses, setting the address for every byte.
void GusPokeBlock(uint32_t address, const uint8_t* bytes, uint16_t count);
// True if a card with working memory answers at base; GusBase is unchanged.
bool GusProbe(uint16_t base);
// Probes 0x210..0x270 (only while GusBase is 0x200) and caches the ports.
void GusDetect();
// 14 active voices (44.1 kHz), line output on, voices 1..14 stopped and
// silent at position 0.
void GusReset();

// Voice operations; each masks interrupts around its register sequence.
void GusSetFrequency(uint8_t voice, uint16_t frequency);
void GusSetPan(uint8_t voice, uint8_t pan);
void GusSetVolume(uint8_t voice, uint16_t volume);
void GusStopVoice(uint8_t voice);
void GusStartVoice(uint8_t voice, uint8_t mode, uint32_t position,
                   uint32_t loopStart, uint32_t end, uint16_t frequency,
                   uint16_t volume);
void GusSetPosition(uint8_t voice, uint32_t address);
// GusStopVoice on voices 1 to 14, in that order.
void GusStopAllVoices();
