// "magtool mod info": what the magazine will read from a module, in the
// notation trackers use, and how long the song plays before it repeats.
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <set>
#include <string>
#include <vector>
#include <tuple>

#include "mod_file.h"

namespace magtool {

namespace {

// The effects that decide where play goes and how long a row lasts: Bxx
// (position jump), Dxx (pattern break), Fxx (speed or tempo).
const std::array<bool, 256> kTimingEffect = [] {
  std::array<bool, 256> table{};
  table[0xB] = table[0xD] = table[0xF] = true;
  return table;
}();

}  // namespace

SongTiming TimeSong(const ModModule& m) {
  SongTiming t;
  int order = 0, row = 0, speed = 6, tempo = 125;
  const int patternCount = static_cast<int>(m.patterns.size());
  const int songLength = std::max<int>(m.songLength, 1);
  // The states play has been in. Most positions are played in one state
  // only: that one is kept in a table by position (speed 1..32 in the high
  // byte, so 0 is "not played"); a position played again in another state
  // keeps it in the set.
  std::vector<uint16_t> firstState(static_cast<size_t>(songLength) * 64, 0);
  std::set<std::tuple<int, int, int, int>> laterStates;
  const auto firstTime = [&](int order, int row, int speed, int tempo) {
    uint16_t& first = firstState[static_cast<size_t>(order) * 64 + row];
    const uint16_t state = static_cast<uint16_t>(speed << 8 | tempo);
    if (first == 0) {
      first = state;
      return true;
    }
    if (first == state) return false;
    return laterStates.insert({order, row, speed, tempo}).second;
  };
  for (;;) {
    // A song length over 128 plays on into the magazine's order table past
    // the file's 128 entries, where every entry is 0.
    const auto& cells = m.patterns[order < 128 ? m.orders[order] : 0];
    int nextOrder = order, nextRow = row;
    bool jump = false;
    const ModCell* rowCells = cells.data() + static_cast<size_t>(row) * m.channels;
    for (int c = 0; c < m.channels; ++c) {
      const ModCell& cell = rowCells[c];
      // Most cells hold no effect that moves play or sets its pace.
      if (!kTimingEffect[cell.effect]) continue;
      if (cell.effect == 0xF) {
        if (cell.param <= 32) speed = cell.param;
        else tempo = std::max<int>(cell.param, 50);
      } else if (cell.effect == 0xB && cell.param < patternCount) {
        nextOrder = cell.param, nextRow = 0, jump = true;
      } else if (cell.effect == 0xD) {
        nextOrder = order + 1, nextRow = 10 * (cell.param >> 4) + (cell.param & 15), jump = true;
      }
    }
    if (speed == 0) {
      t.halts = true;
      return t;
    }
    // A row's own speed and tempo commands decide its length, so the state
    // is taken after them.
    if (!firstTime(order, row, speed, tempo)) break;
    // The timer runs at (tempo * 4) / 10 interrupts a second through an
    // integer divisor of the 1193182 Hz clock; a row lasts speed interrupts.
    const int divisor = 1193182 / (tempo * 4 / 10);
    t.seconds += speed * static_cast<double>(divisor) / 1193182.0;
    ++t.rows;
    if (jump) {
      order = nextOrder, row = nextRow;
      if (row > 63) row = 0, ++order;
    } else if (++row > 63) {
      row = 0, ++order;
    }
    if (order > songLength - 1) order = 0;
  }
  t.loopOrder = order;
  t.loopRow = row;
  return t;
}

namespace {

// Appends value with at least digits digits in the given base (upper-case
// hex), as printf's %0Nd and %0NX do.
void AppendNumber(std::string& out, unsigned value, unsigned base, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  char text[12];
  char* const end = text + sizeof text;
  char* first = end;
  do {
    *--first = kDigits[value % base];
    value /= base;
  } while (value != 0 || end - first < digits);
  out.append(first, end);
}

// Every byte in two upper-case hex digits, as "%02X" writes it.
const std::array<std::array<char, 2>, 256> kHexBytes = [] {
  static const char kDigits[] = "0123456789ABCDEF";
  std::array<std::array<char, 2>, 256> table{};
  for (int value = 0; value < 256; ++value) table[value] = {kDigits[value >> 4], kDigits[value & 15]};
  return table;
}();

}  // namespace

std::string FormatModInfo(const ModModule& m) {
  std::string out;
  out.reserve(1024 + m.patterns.size() * 64 * (6 + 13 * static_cast<size_t>(m.channels)));
  char line[160];
  out += "Title:      \"" + m.title + "\"\n";
  if (m.signature.empty()) {
    out += "Signature:  none (read as a 4-channel module with 15 samples)\n";
  } else {
    out += "Signature:  \"" + m.signature + "\", " + std::to_string(m.channels) + " channels, 31 samples\n";
  }
  out += "Song:       " + std::to_string(int(m.songLength)) + " positions, " + std::to_string(m.patterns.size()) +
         " patterns, restart byte " + std::to_string(int(m.restart)) + "\n";
  out += "Orders:    ";
  for (int i = 0; i < std::max<int>(m.songLength, 1) && i < 128; ++i) {
    out += ' ';
    AppendNumber(out, m.orders[i], 10, 2);
  }
  out += "\n";
  const SongTiming timing = TimeSong(m);
  if (timing.halts) {
    std::snprintf(line, sizeof line, "Playing:    halts (speed 0) after %d rows, %.1f s\n", timing.rows,
                  timing.seconds);
  } else {
    std::snprintf(line, sizeof line,
                  "Playing:    %d rows, %.1f s before it repeats from position %d, row %d\n", timing.rows,
                  timing.seconds, timing.loopOrder, timing.loopRow);
  }
  out += line;
  out += "\nSamples:\n  #  name                    length  loop start  loop length  finetune  volume\n";
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const ModSample& s = m.samples[i];
    if (s.data.empty() && s.name.empty()) continue;
    const int fine = (s.finetune & 8) ? int(s.finetune & 15) - 16 : int(s.finetune & 15);
    std::string name = s.name;
    for (char& ch : name) {
      if (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) > 126) ch = '.';
    }
    if (s.loopLength > 2) {
      std::snprintf(line, sizeof line, "  %02zu %-22s %7zu  %10u  %11u  %+8d  %6d\n", i + 1, name.c_str(),
                    s.data.size(), s.loopStart, s.loopLength, fine, s.volume);
    } else {
      std::snprintf(line, sizeof line, "  %02zu %-22s %7zu  %10s  %11s  %+8d  %6d\n", i + 1, name.c_str(),
                    s.data.size(), "-", "-", fine, s.volume);
    }
    out += line;
  }
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    out += "\nPattern " + std::to_string(p) + ":\n";
    std::string odd;
    for (int r = 0; r < 64; ++r) {
      const ModCell* cells = m.patterns[p].data() + static_cast<size_t>(r) * m.channels;
      // The row is written in place (a listing has thousands of cells), its
      // digits from tables: "  07", then each cell as FormatCell spells it,
      // " | C-2 01 A0F".
      const size_t at = out.size();
      out.resize(at + 4 + 13 * static_cast<size_t>(m.channels) + 1);
      char* text = &out[at];
      std::memcpy(text, "  ", 2);
      text[2] = static_cast<char>('0' + r / 10);
      text[3] = static_cast<char>('0' + r % 10);
      bool wideEffect = false;
      for (int c = 0; c < m.channels; ++c) {
        const ModCell& cell = cells[c];
        char* cellText = text + 4 + 13 * c;
        std::memcpy(cellText, " | ", 3);
        std::memcpy(cellText + 3, NoteNameText(cell.period), 3);
        cellText[6] = ' ';
        std::memcpy(cellText + 7, kHexBytes[cell.sample].data(), 2);
        cellText[9] = ' ';
        cellText[10] = kHexBytes[cell.effect & 15][1];
        std::memcpy(cellText + 11, kHexBytes[cell.param].data(), 2);
        wideEffect |= cell.effect > 15;
        if (cell.period != 0 && NoteOfPeriod(cell.period) == 0) {
          odd += "  row ";
          AppendNumber(odd, static_cast<unsigned>(r), 10, 1);
          odd += ", channel ";
          AppendNumber(odd, static_cast<unsigned>(c + 1), 10, 1);
          odd += ": period ";
          AppendNumber(odd, cell.period, 10, 1);
          odd += " is not a note of the period table\n";
        }
      }
      text[4 + 13 * m.channels] = '\n';
      if (wideEffect) {
        // An effect past one hex digit (no file holds one) widens its cell.
        out.resize(at);
        out += "  ";
        AppendNumber(out, static_cast<unsigned>(r), 10, 2);
        for (int c = 0; c < m.channels; ++c) {
          out += " | ";
          out.append(NoteNameText(cells[c].period), 3);
          out += ' ';
          AppendNumber(out, cells[c].sample, 16, 2);
          out += ' ';
          AppendNumber(out, cells[c].effect, 16, 1);
          AppendNumber(out, cells[c].param, 16, 2);
        }
        out += "\n";
      }
    }
    out += odd;
  }
  return out;
}

}  // namespace magtool
