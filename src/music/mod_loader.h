// MOD loader: reads a 4, 6 or 8 channel module (or a 15-sample one), keeps
// its song data in main memory and places its samples in the card's memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One decoded pattern cell as the player reads it. In a pattern block a cell
// takes 6 bytes: Period (16-bit, little-endian), Note, Sample, Effect, Param.
struct PatternCell {
  uint16_t Period;  // as stored in the file, 0..4095; 0 = no note
  uint8_t Note;     // 1..48 in row 0 of PeriodTable, 0 = not in the table
  uint8_t Sample;   // 0..255 as decoded, 0 = none
  uint8_t Effect;   // 0..15
  uint8_t Param;
};

const uint16_t PatternBlockSize = 3072;  // 64 rows of 8 slots of 6 bytes
const uint16_t PatternRowSize = 48;
const uint16_t PatternCellSize = 6;
const uint8_t MaxPatterns = 128;
const uint8_t SampleSlots = 32;

struct SampleRecord {
  char Name[40];         // the 22 name bytes, then zeros
  uint32_t CardAddress;  // card address of the first data byte
  // Byte counts are kept whole: a length word of 32768 or more gives up to
  // 131070 bytes, which a 16-bit count would wrap.
  uint32_t Length;
  uint32_t LoopStart;  // 0 when the sample does not loop
  uint32_t LoopEnd;    // loop start + loop length, at most Length; loops when > 2
  uint8_t Finetune;    // header byte as read; the low 4 bits select the row
  uint8_t Volume;      // header byte as read
};

// Periods of 48 notes for each of the 16 finetune rows (row = finetune & 15:
// rows 0..7 are finetunes 0..+7, rows 8..15 are -8..-1). Notes 37..48 are
// notes 25..36 halved.
const uint8_t PeriodNotes = 48;
extern const uint16_t PeriodTable[16][PeriodNotes];  // note n at [row][n - 1]

extern char SongTitle[20];
extern uint8_t SongLength;
extern uint8_t OrderTable[256];
extern uint16_t PatternCount;
extern uint8_t ChannelCount;
extern uint8_t SampleCount;
// Pattern p lives in the DOS memory block at segment PatternTable[p]; 0 = none.
extern uint16_t PatternTable[MaxPatterns];
extern SampleRecord SampleInfo[SampleSlots];
extern uint16_t LoadError;
extern uint32_t CardWritePos;
extern uint32_t BankBase;

const uint16_t IoBufferSize = 4096;
extern uint8_t IoBuffer[IoBufferSize];

// Loads the module; LoadError: 0 loaded, 1 "12CH", 2 cannot open or read the
// header or an order entry above 127, 3 no memory for a pattern block.
// A file that ends inside its patterns or samples stops the program with
// run-time error 100 at 0004:0005 (patterns) or 0004:0006 (samples). With
// announce set, a successful load writes a line end to the console.
void LoadModule(const char* fileName, bool announce);
// Releases the pattern blocks, empties SampleInfo and rewinds CardWritePos.
void UnloadModule();
// Empties every slot of SampleInfo (start-up and unloading).
void ClearSampleInfo();

// Note index of a period in row 0 of PeriodTable, 0 when it is not there.
uint8_t NoteOfPeriod(uint16_t period);
