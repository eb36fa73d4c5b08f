// MOD modules as magtool sees them: the bytes of a file decoded into plain
// values and encoded back, and the note names of the usual tracker notation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace magtool {

// The largest module the magazine reads: the 1084-byte header, 128
// patterns of 64 rows of 8 channels of 4 bytes, 31 samples of 65535 words.
constexpr uint64_t kLargestModuleBytes = 1084 + 128 * 64 * 8 * 4 + 31 * 65535ull * 2;

// One pattern cell as the file stores it.
struct ModCell {
  uint16_t period = 0;  // 0 = no note
  uint8_t sample = 0;   // 0 = none
  uint8_t effect = 0;   // 0..15
  uint8_t param = 0;
  bool operator==(const ModCell&) const = default;
};

struct ModSample {
  std::string name;             // up to 22 bytes
  uint8_t finetune = 0;         // low nibble: signed -8..+7
  uint8_t volume = 0;           // 0..64
  uint32_t loopStart = 0;       // bytes, even
  uint32_t loopLength = 0;      // bytes, even; 0 or 2 = no loop
  std::vector<int8_t> data;     // length in bytes, even, at most 131070
};

struct ModModule {
  std::string title;            // up to 20 bytes
  std::string signature;        // "M.K.", "M!K!", "6CHN", "8CHN"; empty = 15-sample module
  int channels = 4;
  uint8_t songLength = 1;
  uint8_t restart = 0;
  std::array<uint8_t, 128> orders{};
  std::vector<ModSample> samples;  // 31 (or 15) entries, sample 1 first
  // patterns[p][row * channels + channel]
  std::vector<std::vector<ModCell>> patterns;
};

// Periods of the three octaves C-1..B-3 at finetune 0, then the octave above
// (C-4..B-4) at half those of octave 3, rounded down: notes 1..48.
extern const std::array<uint16_t, 48> kNotePeriods;

// Note index 1..48 of a period at finetune 0; 0 when it is not a table note.
int NoteOfPeriod(uint16_t period);
// "C-2", "C#2", "---" for 0, "???" for a period that is not a table note.
std::string NoteName(uint16_t period);
// The same three characters (NUL-terminated) without making a string.
const char* NoteNameText(uint16_t period);
// Parses "C-2" or "C#2" (octaves 1..4); 0 when the text is not a note name.
int ParseNoteName(const std::string& text);

// Decodes a module file; on failure returns nothing and sets the message.
std::optional<ModModule> ReadMod(const std::vector<uint8_t>& bytes, std::string& error);
// Encodes a module; its sizes must already be valid (ValidateMod).
std::vector<uint8_t> WriteMod(const ModModule& module);
// Empty when the module can be written as it stands, else why not.
std::string ValidateMod(const ModModule& module);

// How the magazine's player runs through the song from order 0, row 0 at
// speed 6, tempo 125 until it comes back to a row it has played in the same
// state: the seconds and rows until then, and whether a speed of 0 halts it.
struct SongTiming {
  double seconds = 0;
  int rows = 0;
  bool halts = false;
  int loopOrder = 0;  // where play goes on when it repeats
  int loopRow = 0;
};
SongTiming TimeSong(const ModModule& module);

// The human-readable listing of "magtool mod info".
std::string FormatModInfo(const ModModule& module);
// One cell in tracker notation, "C-2 01 A0F" or "--- 00 000".
std::string FormatCell(const ModCell& cell);

}  // namespace magtool
