// MOD loader: module header, sample headers, pattern decoding into 3072-byte
// blocks and the upload of sample data into card memory.
#include "music/mod_loader.h"

#include "music/gus.h"
#include "platform/pc.h"
#include "shell/dos_services.h"

// Reads a MOD file front to back: header, pattern data, then sample data, which goes through
// IoBuffer into card memory. LoadModule drives the steps, and their order matters twice over: the
// file is read sequentially, and the headers must be taken out of IoBuffer before pattern data
// overwrites it. Patterns become far memory blocks listed in PatternTable, and samples become
// SampleInfo records that point into the card at addresses handed out by CardWritePos. LoadError
// carries the outcome, and UnloadModule returns the blocks and rewinds the card position.
// PeriodTable rows 0 to 7 are finetunes 0 to +7, rows 8 to 15 are -8 to -1.
const uint16_t PeriodTable[16][PeriodNotes] = {
    // finetune 0
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
     428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
     214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
     107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56},
    // finetune +1
    {850, 802, 757, 715, 674, 637, 601, 567, 535, 505, 477, 450,
     425, 401, 379, 357, 337, 318, 300, 284, 268, 253, 239, 225,
     213, 201, 189, 179, 169, 159, 150, 142, 134, 126, 119, 113,
     106, 100, 94, 89, 84, 79, 75, 71, 67, 63, 59, 56},
    // finetune +2
    {844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474, 447,
     422, 398, 376, 355, 335, 316, 298, 282, 266, 251, 237, 224,
     211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118, 112,
     105, 99, 94, 88, 83, 79, 74, 70, 66, 62, 59, 56},
    // finetune +3
    {838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470, 444,
     419, 395, 373, 352, 332, 314, 296, 280, 264, 249, 235, 222,
     209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118, 111,
     104, 99, 93, 88, 83, 78, 74, 70, 66, 62, 59, 55},
    // finetune +4
    {832, 785, 741, 699, 660, 623, 588, 555, 524, 495, 467, 441,
     416, 392, 370, 350, 330, 312, 294, 278, 262, 247, 233, 220,
     208, 196, 185, 175, 165, 156, 147, 139, 131, 124, 117, 110,
     104, 98, 92, 87, 82, 78, 73, 69, 65, 62, 58, 55},
    // finetune +5
    {826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463, 437,
     413, 390, 368, 347, 328, 309, 292, 276, 260, 245, 232, 219,
     206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116, 109,
     103, 97, 92, 87, 82, 77, 73, 69, 65, 61, 58, 54},
    // finetune +6
    {820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460, 434,
     410, 387, 365, 345, 325, 307, 290, 274, 258, 244, 230, 217,
     205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115, 109,
     102, 96, 91, 86, 81, 77, 72, 68, 64, 61, 57, 54},
    // finetune +7
    {814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457, 431,
     407, 384, 363, 342, 323, 305, 288, 272, 256, 242, 228, 216,
     204, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114, 108,
     102, 96, 90, 85, 80, 76, 72, 68, 64, 60, 57, 54},
    // finetune -8
    {907, 856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480,
     453, 428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240,
     226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120,
     113, 107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60},
    // finetune -7
    {900, 850, 802, 757, 715, 675, 636, 601, 567, 535, 505, 477,
     450, 425, 401, 379, 357, 337, 318, 300, 284, 268, 253, 238,
     225, 212, 200, 189, 179, 169, 159, 150, 142, 134, 126, 119,
     112, 106, 100, 94, 89, 84, 79, 75, 71, 67, 63, 59},
    // finetune -6
    {894, 844, 796, 752, 709, 670, 632, 597, 563, 532, 502, 474,
     447, 422, 398, 376, 355, 335, 316, 298, 282, 266, 251, 237,
     223, 211, 199, 188, 177, 167, 158, 149, 141, 133, 125, 118,
     111, 105, 99, 94, 88, 83, 79, 74, 70, 66, 62, 59},
    // finetune -5
    {887, 838, 791, 746, 704, 665, 628, 592, 559, 528, 498, 470,
     444, 419, 395, 373, 352, 332, 314, 296, 280, 264, 249, 235,
     222, 209, 198, 187, 176, 166, 157, 148, 140, 132, 125, 118,
     111, 104, 99, 93, 88, 83, 78, 74, 70, 66, 62, 59},
    // finetune -4
    {881, 832, 785, 741, 699, 660, 623, 588, 555, 524, 494, 467,
     441, 416, 392, 370, 350, 330, 312, 294, 278, 262, 247, 233,
     220, 208, 196, 185, 175, 165, 156, 147, 139, 131, 123, 117,
     110, 104, 98, 92, 87, 82, 78, 73, 69, 65, 61, 58},
    // finetune -3
    {875, 826, 779, 736, 694, 655, 619, 584, 551, 520, 491, 463,
     437, 413, 390, 368, 347, 328, 309, 292, 276, 260, 245, 232,
     219, 206, 195, 184, 174, 164, 155, 146, 138, 130, 123, 116,
     109, 103, 97, 92, 87, 82, 77, 73, 69, 65, 61, 58},
    // finetune -2
    {868, 820, 774, 730, 689, 651, 614, 580, 547, 516, 487, 460,
     434, 410, 387, 365, 345, 325, 307, 290, 274, 258, 244, 230,
     217, 205, 193, 183, 172, 163, 154, 145, 137, 129, 122, 115,
     108, 102, 96, 91, 86, 81, 77, 72, 68, 64, 61, 57},
    // finetune -1
    {862, 814, 768, 725, 684, 646, 610, 575, 543, 513, 484, 457,
     431, 407, 384, 363, 342, 323, 305, 288, 272, 256, 242, 228,
     216, 203, 192, 181, 171, 161, 152, 144, 136, 128, 121, 114,
     108, 101, 96, 90, 85, 80, 76, 72, 68, 64, 60, 57},
};

// Raw characters from the file; a title that fills all 20 leaves no terminator.
char SongTitle[20];
uint8_t SongLength;
// The loader fills the first 128 entries.
uint8_t OrderTable[256];
uint16_t PatternCount;
uint8_t ChannelCount;
uint8_t SampleCount;
// Segments of the pattern blocks; 0 marks an entry without a block, which ReleasePatterns relies
// on.
uint16_t PatternTable[MaxPatterns];
SampleRecord SampleInfo[SampleSlots];
// 0 after a successful load, 1 for too many channels, 2 for a file that cannot be opened or read
// in full or has an order entry above 127, 3 when pattern memory runs out.
uint16_t LoadError;
// Next free byte of card memory. UploadSample moves it on and UnloadModule sets it back to 16.
uint32_t CardWritePos = 16;
uint32_t BankBase;
uint8_t IoBuffer[IoBufferSize];

namespace {

// Places of the run-time error report (unit UnitModuleLoader).
const uint16_t StepPatternRead = 5;
const uint16_t StepPatternBlock = 5;
const uint16_t StepSampleRead = 6;

void CloseModuleFile(DosFile& file) {
  CloseFile(file);
  IoResult();  // a failed close loses nothing of a module already read
}

// Title 20, 31 sample headers of 30, song length and one more byte, 128 orders, 4 signature bytes:
// 20 + 930 + 2 + 128 + 4 = 1084.
const uint16_t HeaderSize = 1084;
const uint32_t CardBankSize = 0x40000;  // 256 KiB

// The text has no terminator, so it must be compared byte by byte, not as a C string.
struct Signature {
  char text[4];
  uint8_t channels;
};

// Compared in this order; anything else is a 15-sample, 4-channel module.
const Signature Signatures[] = {
    {{'M', '.', 'K', '.'}, 4},
    {{'M', '!', 'K', '!'}, 4},
    {{'6', 'C', 'H', 'N'}, 6},
    {{'8', 'C', 'H', 'N'}, 8},
    {{'1', '2', 'C', 'H'}, 12},
};

// Module words store the high byte first: 0x01 0xF4 is 500, and sample headers count in words, so
// that length is 1000 bytes.
uint16_t BigEndianWord(const uint8_t* at) {
  return (uint16_t)((at[0] << 8) | at[1]);
}

// Returns the channel count of the signature at IoBuffer[1080], or 0 when
// the signature is not known.
uint8_t ChannelsOfSignature() {
  const uint8_t* sig = IoBuffer + 1080;
  for (size_t i = 0; i < sizeof Signatures / sizeof Signatures[0]; i++) {
    const char* text = Signatures[i].text;
    if (sig[0] == (uint8_t)text[0] && sig[1] == (uint8_t)text[1] &&
        sig[2] == (uint8_t)text[2] && sig[3] == (uint8_t)text[3]) {
      return Signatures[i].channels;
    }
  }
  return 0;
}

void ReadModuleHeader(DosFile& file) {
  SampleCount = 31;
  for (uint8_t i = 0; i < 20; i++) SongTitle[i] = (char)IoBuffer[i];

  uint8_t channels = ChannelsOfSignature();
  if (channels == 0) {
    channels = 4;
    SampleCount = 15;
  }
  // The 12-channel signature is recognised but refused here: a pattern row is stored with room for
  // 8 cells. ChannelCount keeps its old value in that case.
  if (channels > 8) {
    LoadError = 1;
    return;
  }
  if (SampleCount == 15) {
    for (uint8_t i = 0; i < 128; i++) OrderTable[i] = IoBuffer[472 + i];
    // With 15 samples the header ends at 20 + 15 * 30 + 2 + 128 = 600, yet 1084 bytes have been
    // read. Going back makes the pattern reads start at the first pattern; with 31 samples the
    // file already stands there.
    SeekFile(file, 600);
    IoResult();
    SongLength = IoBuffer[470];
  } else {
    SongLength = IoBuffer[950];
    for (uint8_t i = 0; i < 128; i++) OrderTable[i] = IoBuffer[952 + i];
  }
  ChannelCount = channels;
}

void ReadSampleHeaders() {
  // Slots without a header, such as slot 0 and those past 15 in a 15-sample module, must not keep
  // values of an earlier module: UploadSample goes through the whole table and would read file
  // data for any non-zero length.
  for (uint8_t i = 0; i < SampleSlots; i++) {
    SampleRecord& s = SampleInfo[i];
    for (uint8_t c = 0; c < 22; c++) s.Name[c] = 0;
    s.Length = 0;
    s.Finetune = 0;
    s.Volume = 0;
    s.LoopStart = 0;
    s.LoopEnd = 0;
  }
  for (uint8_t i = 1; i <= SampleCount; i++) {
    // Sample numbers start at 1 while the headers start right after the title, so sample 1 is
    // found at offset 20.
    const uint8_t* h = IoBuffer + 20 + 30 * (i - 1);
    SampleRecord& s = SampleInfo[i];
    for (uint8_t c = 0; c < 22; c++) s.Name[c] = (char)h[c];
    s.Name[22] = 0;
    s.Length = (uint32_t)BigEndianWord(h + 22) * 2;
    s.Finetune = h[24];
    s.Volume = h[25];
    s.LoopStart = (uint32_t)BigEndianWord(h + 26) * 2;
    uint32_t loopLength = (uint32_t)BigEndianWord(h + 28) * 2;
    // Lengths are even here, so this catches 0 and 2, which mean no loop.
    if (loopLength < 3) {
      s.LoopStart = 0;
      loopLength = 0;
    }
    s.LoopEnd = s.LoopStart + loopLength;
    // A loop running past the data is cut: length 1000, start 600 and loop length 600 would end at
    // 1200 and ends at 1000.
    if (s.LoopEnd > s.Length) s.LoopEnd = s.Length;
    // A loop that starts at or past its own end (a loop start beyond the
    // sample) has nothing to repeat: the sample plays once.
    if (s.LoopEnd <= s.LoopStart) {
      s.LoopStart = 0;
      s.LoopEnd = 0;
    }
  }
}

// Frees entries count - 1 down to 0, the reverse of their allocation. Zeroing an entry makes a
// repeated release skip it, and a count of 0 does nothing.
void ReleasePatterns(uint16_t count) {
  for (uint16_t p = count; p-- > 0;) {
    if (p < MaxPatterns && PatternTable[p] != 0) {
      ReleaseBlock(PatternTable[p], PatternBlockSize);
      PatternTable[p] = 0;
    }
  }
}

void DecodePattern(DosFile& file, uint16_t segment) {
  // 64 rows of 4-byte cells: 256 bytes per channel, 1024 for 4 channels.
  uint16_t bytes = (uint16_t)(ChannelCount * 256);
  ReadFile(file, NearAddress(IoBuffer, bytes), bytes);
  CheckIo(StopPlace(UnitModuleLoader, StepPatternRead));
  uint8_t row[PatternRowSize];
  for (uint8_t r = 0; r < 64; r++) {
    for (uint8_t c = 0; c < ChannelCount; c++) {
      const uint8_t* b = IoBuffer + 4 * (r * ChannelCount + c);
      // Unpacks 4 file bytes into a 6-byte cell. Bytes 0x11 0xAC 0x2C 0x08 give period 0x1AC =
      // 428, note 13, sample 0x12 = 18, command 0xC and parameter 8. The sample number is split
      // over the high nibbles of bytes 0 and 2.
      uint16_t period = (uint16_t)(((b[0] & 0x0F) << 8) | b[1]);
      uint8_t* slot = row + PatternCellSize * c;
      slot[0] = LowByte(period);
      slot[1] = HighByte(period);
      slot[2] = NoteOfPeriod(period);
      slot[3] = (uint8_t)((b[0] & 0xF0) | (b[2] >> 4));
      slot[4] = (uint8_t)(b[2] & 0x0F);
      slot[5] = b[3];
    }
    // Slots from ChannelCount on are never written.
    NearToFar(MakeFarPointer(segment, (uint16_t)(PatternRowSize * r)), row,
              (uint16_t)(PatternCellSize * ChannelCount));
  }
}

// Returns false (LoadError set) when the order table or memory forbids it.
bool ReadPatterns(DosFile& file) {
  uint8_t largest = 0;
  // Scans the 128 entries whatever SongLength says: the sample data follows the last stored
  // pattern, so a pattern named only past the song's end must still be read to reach it.
  for (uint8_t i = 0; i < 128; i++) {
    if (OrderTable[i] > 127) {
      LoadError = 2;
      return false;
    }
    if (OrderTable[i] > largest) largest = OrderTable[i];
  }
  // Patterns count from 0: a highest entry of 3 means 4 patterns.
  PatternCount = (uint16_t)(largest + 1);
  for (uint16_t p = 0; p < PatternCount; p++) {
    // Asking first turns a shortage into LoadError 3; the patterns already loaded, 0 to p - 1, are
    // then given back.
    if (LargestFreeBlock() < PatternBlockSize) {
      LoadError = 3;
      ReleasePatterns(p);
      return false;
    }
    PatternTable[p] = AllocateBlock(PatternBlockSize, StopPlace(UnitModuleLoader, StepPatternBlock));
    DecodePattern(file, PatternTable[p]);
  }
  return true;
}

void UploadSample(DosFile& file, SampleRecord& s) {
  // Two zero bytes go in front of the sample, so CardAddress lies past them: with CardWritePos at
  // 16, the first slot gets address 18.
  GusPoke(CardWritePos, 0);
  GusPoke(CardWritePos + 1, 0);
  CardWritePos += 2;

  uint32_t end = CardWritePos + s.Length;
  uint32_t limit = BankBase + CardBankSize;
  // With BankBase 0, a 20000-byte sample at 250000 would end at 270000, past 262144, so it starts
  // at 262144 instead. A sample is at most 65535 * 2 = 131070 bytes and so fits into one bank.
  if (end > limit && limit > CardWritePos) {
    // The card plays 8-bit data only within one 256 KiB bank: move on.
    BankBase = limit;
    CardWritePos = BankBase;
  }
  s.CardAddress = CardWritePos;
  if (s.Length == 0) return;

  uint32_t left = s.Length;
  // Pieces are limited by IoBuffer. Both the file and CardWritePos advance by the piece, so
  // afterwards CardWritePos stands just behind the last sample byte.
  while (left > 0) {
    uint16_t piece = left > IoBufferSize ? IoBufferSize : (uint16_t)left;
    ReadFile(file, NearAddress(IoBuffer, piece), piece);
    CheckIo(StopPlace(UnitModuleLoader, StepSampleRead));
    GusPokeBlock(CardWritePos, IoBuffer, piece);
    CardWritePos += piece;
    left -= piece;
  }

  if (s.LoopEnd > 2) {
    // The byte after a loop's end is the card's interpolation partner of
    // the last looped byte: give it the loop start's value.
    GusPoke(CardWritePos, GusPeek(s.CardAddress + s.LoopStart));
    GusPoke(s.CardAddress + s.LoopEnd + 1, GusPeek(s.CardAddress + s.LoopStart));
    CardWritePos += 1;
  }
}

}  // namespace

// Looks for an exact match in the finetune 0 row and returns 1 to 48. An empty cell's period 0 or
// a value between notes gives 0, on which ArpeggioPeriod falls back to searching by period.
uint8_t NoteOfPeriod(uint16_t period) {
  for (uint8_t n = 1; n <= PeriodNotes; n++) {
    if (PeriodTable[0][n - 1] == period) return n;
  }
  return 0;
}

// Expects the state UnloadModule leaves: PatternTable entries are overwritten without releasing
// their blocks, and CardWritePos goes on from where it stands. GusDetect must have run before,
// since the upload uses the cached card ports.
void LoadModule(const char* fileName, bool announce) {
  LoadError = 0;
  BankBase = 0;

  DosFile file;
  if (!OpenFile(file, fileName)) {
    IoResult();  // reported through LoadError alone
    LoadError = 2;
    return;
  }
  uint16_t got = 0;
  if (!ReadFile(file, NearAddress(IoBuffer, HeaderSize), HeaderSize, got) ||
      got != HeaderSize) {
    IoResult();
    LoadError = 2;
    CloseModuleFile(file);
    return;
  }
  ReadModuleHeader(file);
  if (LoadError != 0) {
    CloseModuleFile(file);
    return;
  }
  // Must come before ReadPatterns, which reuses IoBuffer and destroys the sample headers in it.
  ReadSampleHeaders();
  if (!ReadPatterns(file)) {
    CloseModuleFile(file);
    return;
  }
  // Sample data has no index in the file; the samples follow one another, so ascending slot order
  // is what matches data to headers. Slot 0 has length 0 and takes nothing from the file.
  for (uint8_t i = 0; i < SampleSlots; i++) UploadSample(file, SampleInfo[i]);
  if (announce) WriteLineEnd();
  IoResult();
  CloseModuleFile(file);
}

// Every sample slot empty: no name, no card memory, no length or loop.
void ClearSampleInfo() {
  for (uint8_t i = 0; i < SampleSlots; i++) {
    SampleRecord& s = SampleInfo[i];
    for (uint8_t c = 0; c < sizeof s.Name; c++) s.Name[c] = 0;
    s.CardAddress = 0;
    s.Length = 0;
    s.LoopStart = 0;
    s.LoopEnd = 0;
    s.Finetune = 0;
    s.Volume = 0;
  }
}

void UnloadModule() {
  // The whole table can be passed because entries without a block are skipped; this also makes a
  // second unload harmless.
  ReleasePatterns(MaxPatterns);
  // The next module is written over the old samples, whose records are cleared for that reason.
  // PatternCount, SongLength and OrderTable keep their last values.
  CardWritePos = 16;
  ClearSampleInfo();
  BankBase = 0;
}
