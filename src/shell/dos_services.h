// What the program takes from DOS (int 21h): files, memory blocks, console
// output, the keyboard flush, interrupt vectors, termination, and the
// one-line run-time error report that ends the program on a file or memory
// failure.
//
// File operations never stop the program themselves: a failure leaves its
// DOS error code in the error status (100 for a short read without a count
// place), which IoResult reads and clears. Code that must stop on an error
// follows the call at once with CheckIo(place):
//
//     OpenFile(file, "Data.000");
//     CheckIo(StopPlace(UnitArticleFile, 2));
//
// Memory allocation stops by itself (error 203) since no caller can go on
// without its block.
//
// Files are opened for reading only. The first version of the file layer
// asked for read/write access, which made a read-only copy of an issue (a CD,
// a write-protected disk) fail to open with error 5; the program never writes
// its data files, so read access is all it asks for.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/pc.h"

// ---- Error numbers of the run-time error report ---------------------------
const uint16_t ErrorFileNotFound = 2;     // DOS: file not found
const uint16_t ErrorAccessDenied = 5;     // DOS: access denied
const uint16_t ErrorShortRead = 100;      // fewer bytes read than asked for
const uint16_t ErrorFileTooLarge = 201;   // a data file over its buffer's size
const uint16_t ErrorOutOfMemory = 203;    // a memory block does not fit

// ---- Where the program stopped ---------------------------------------------
// The error report names the place of the failed operation as a code address
// "SSSS:OOOO". On this program that address is not a machine address (it
// would differ between builds and between the host and a real-mode build)
// but a fixed, documented pair: the segment part is the unit that stopped,
// the offset part the step of that unit's operation that failed. The same
// failure therefore reports the same address on every build and every run.
//
//   unit 0001  shell start-up        step 2 = console banner,
//                                    step 6 = ArticlePages / BackBuffer blocks
//   unit 0002  article file Data.000 steps 2 open, 3 size (and the 60000-byte
//                                    limit), 4 TextBuffer block, 5 read,
//                                    6 close
//   unit 0003  magazine screen       step 5 = open, read or close of Data.004
//   unit 0004  module loader         its own steps (see music/mod_loader.h)
const uint16_t UnitShell = 0x0001;
const uint16_t UnitArticleFile = 0x0002;
const uint16_t UnitMagazineScreen = 0x0003;
const uint16_t UnitModuleLoader = 0x0004;

inline FarPointer StopPlace(uint16_t unit, uint16_t step) {
  return MakeFarPointer(unit, step);
}

// ---- Files ----------------------------------------------------------------
struct DosFile {
  uint16_t handle;
};

// Opens a file of the current directory for reading; name is zero-terminated
// (at most 127 characters). False on failure (error 2 for a missing file).
bool OpenFile(DosFile& file, const char* name);
// The file's size in bytes; the read position stays where it was.
bool FileSize(DosFile& file, uint32_t& size);
// Reads count bytes at the read position into buffer. Without a count place a
// short read fails with error 100; with one the number of bytes actually read
// goes there and a short count is no error.
bool ReadFile(DosFile& file, FarPointer buffer, uint16_t count);
bool ReadFile(DosFile& file, FarPointer buffer, uint16_t count, uint16_t& actual);
// Sets the read position to an offset from the start of the file.
bool SeekFile(DosFile& file, uint32_t position);
bool CloseFile(DosFile& file);

// The DOS error code of the last failed file or console operation, 0 when
// none failed since the last call; reading it clears it.
uint16_t IoResult();
// Stops the program with the error report when the error status holds an
// error (and clears it otherwise).
void CheckIo(FarPointer where);

// ---- Memory blocks ----------------------------------------------------------
// A DOS memory block of at least bytes bytes (rounded up to whole paragraphs),
// addressed as segment:0000 upward. Stops the program with error 203 at where
// when it does not fit.
uint16_t AllocateBlock(uint16_t bytes, FarPointer where);
// Gives a block back. A segment DOS does not know is left alone.
void ReleaseBlock(uint16_t segment, uint16_t bytes);
// The size in bytes of the largest block an allocation can still get.
uint32_t LargestFreeBlock();

// ---- Console ----------------------------------------------------------------
// Writes a length-prefixed string, or a line end (13, 10), to standard
// output. A failure goes into the error status.
void WriteString(const uint8_t* text);
void WriteLineEnd();

// ---- Keyboard, vectors, termination -----------------------------------------
// int 21h AX = 0C06h, DL = FFh: empties the type-ahead buffer.
void FlushKeyboard();
FarPointer GetInterruptVector(uint8_t number);
void SetInterruptVector(uint8_t number, FarPointer handler);
[[noreturn]] void Terminate(uint8_t exitCode);

// Ends the program on a file or memory failure: restores the machine
// (RestoreMachineForStop, shell/program.h), writes
//     "Runtime error NNN at SSSS:OOOO." and a line end
// to the console and terminates with exit code errorNumber (its low byte).
[[noreturn]] void StopWithError(uint16_t errorNumber, FarPointer where);
