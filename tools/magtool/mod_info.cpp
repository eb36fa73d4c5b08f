// "magtool mod info": what the magazine will read from a module, in the
// notation trackers use, and how long the song plays before it repeats.
#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <tuple>

#include "mod_file.h"

namespace magtool {

SongTiming TimeSong(const ModModule& m) {
  SongTiming t;
  int order = 0, row = 0, speed = 6, tempo = 125;
  const int patternCount = static_cast<int>(m.patterns.size());
  std::set<std::tuple<int, int, int, int>> seen;
  const int songLength = std::max<int>(m.songLength, 1);
  for (;;) {
    // A song length over 128 plays on into the magazine's order table past
    // the file's 128 entries, where every entry is 0.
    const auto& cells = m.patterns[order < 128 ? m.orders[order] : 0];
    int nextOrder = order, nextRow = row;
    bool jump = false;
    for (int c = 0; c < m.channels; ++c) {
      const ModCell& cell = cells[row * m.channels + c];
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
    if (!seen.insert({order, row, speed, tempo}).second) break;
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

std::string FormatModInfo(const ModModule& m) {
  std::ostringstream out;
  char line[160];
  out << "Title:      \"" << m.title << "\"\n";
  if (m.signature.empty()) {
    out << "Signature:  none (read as a 4-channel module with 15 samples)\n";
  } else {
    out << "Signature:  \"" << m.signature << "\", " << m.channels << " channels, 31 samples\n";
  }
  out << "Song:       " << int(m.songLength) << " positions, " << m.patterns.size()
      << " patterns, restart byte " << int(m.restart) << "\n";
  out << "Orders:    ";
  for (int i = 0; i < std::max<int>(m.songLength, 1) && i < 128; ++i) {
    std::snprintf(line, sizeof line, " %02d", m.orders[i]);
    out << line;
  }
  out << "\n";
  const SongTiming timing = TimeSong(m);
  if (timing.halts) {
    std::snprintf(line, sizeof line, "Playing:    halts (speed 0) after %d rows, %.1f s\n", timing.rows,
                  timing.seconds);
  } else {
    std::snprintf(line, sizeof line,
                  "Playing:    %d rows, %.1f s before it repeats from position %d, row %d\n", timing.rows,
                  timing.seconds, timing.loopOrder, timing.loopRow);
  }
  out << line;
  out << "\nSamples:\n  #  name                    length  loop start  loop length  finetune  volume\n";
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
    out << line;
  }
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    out << "\nPattern " << p << ":\n";
    std::string odd;
    for (int r = 0; r < 64; ++r) {
      std::snprintf(line, sizeof line, "  %02d", r);
      out << line;
      for (int c = 0; c < m.channels; ++c) {
        const ModCell& cell = m.patterns[p][r * m.channels + c];
        out << " | " << FormatCell(cell);
        if (cell.period != 0 && NoteOfPeriod(cell.period) == 0) {
          odd += "  row " + std::to_string(r) + ", channel " + std::to_string(c + 1) + ": period " +
                 std::to_string(cell.period) + " is not a note of the period table\n";
        }
      }
      out << "\n";
    }
    out << odd;
  }
  return out.str();
}

}  // namespace magtool
