// Reading and writing MOD files: 20-byte title, 31 (or 15) sample headers of
// 30 bytes, song length, restart byte, 128 orders, the signature, then the
// patterns (64 rows of 4-byte cells) and the sample data. Words are big-endian.
#include "mod_file.h"

#include <algorithm>
#include <cstdio>

namespace magtool {

const std::array<uint16_t, 48> kNotePeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
    107, 101, 95,  90,  85,  80,  75,  71,  67,  63,  60,  56};

namespace {

const char* const kNoteLetters[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                      "F#", "G-", "G#", "A-", "A#", "B-"};

struct Signature {
  const char* text;
  int channels;
};
const Signature kSignatures[] = {{"M.K.", 4}, {"M!K!", 4}, {"6CHN", 6}, {"8CHN", 8}};

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t value) {
  b[at] = static_cast<uint8_t>(value >> 8);
  b[at + 1] = static_cast<uint8_t>(value);
}

}  // namespace

int NoteOfPeriod(uint16_t period) {
  // Every period's note, made once (a listing looks up every cell); filled
  // from the end, so that the first note with a period wins.
  static const std::array<uint8_t, 65536> kNoteOf = [] {
    std::array<uint8_t, 65536> noteOf{};
    for (int i = 47; i >= 0; --i) noteOf[kNotePeriods[i]] = static_cast<uint8_t>(i + 1);
    return noteOf;
  }();
  return kNoteOf[period];
}

const char* NoteNameText(uint16_t period) {
  // "---", the 48 notes, "???", made once.
  static const std::array<std::array<char, 4>, 50> kNames = [] {
    std::array<std::array<char, 4>, 50> names{};
    names[0] = {'-', '-', '-', '\0'};
    for (int note = 1; note <= 48; ++note) {
      names[note] = {kNoteLetters[(note - 1) % 12][0], kNoteLetters[(note - 1) % 12][1],
                     static_cast<char>('1' + (note - 1) / 12), '\0'};
    }
    names[49] = {'?', '?', '?', '\0'};
    return names;
  }();
  if (period == 0) return kNames[0].data();
  const int note = NoteOfPeriod(period);
  return kNames[note == 0 ? 49 : note].data();
}

std::string NoteName(uint16_t period) { return NoteNameText(period); }

int ParseNoteName(const std::string& text) {
  if (text.size() != 3) return 0;
  for (int i = 0; i < 12; ++i) {
    if (text.compare(0, 2, kNoteLetters[i]) == 0 && text[2] >= '1' && text[2] <= '4') {
      return (text[2] - '1') * 12 + i + 1;
    }
  }
  return 0;
}

std::optional<ModModule> ReadMod(const std::vector<uint8_t>& bytes, std::string& error) {
  // The magazine reads the first 1084 bytes in one piece, whatever the kind.
  if (bytes.size() < 1084) {
    error = "file is " + std::to_string(bytes.size()) +
            " bytes long; a module has a header of at least 1084 bytes";
    return std::nullopt;
  }
  ModModule m;
  m.title.assign(reinterpret_cast<const char*>(bytes.data()), 20);
  m.title.resize(std::find(m.title.begin(), m.title.end(), '\0') - m.title.begin());
  const std::string sig(reinterpret_cast<const char*>(bytes.data()) + 1080, 4);
  if (sig == "12CH") {
    error = "signature \"12CH\": 12 channels, which the magazine does not play";
    return std::nullopt;
  }
  int sampleCount = 15;
  for (const Signature& s : kSignatures) {
    if (sig == s.text) {
      m.signature = s.text;
      m.channels = s.channels;
      sampleCount = 31;
    }
  }
  const size_t songAt = sampleCount == 31 ? 950 : 470;
  m.songLength = bytes[songAt];
  m.restart = bytes[songAt + 1];
  std::copy_n(bytes.begin() + songAt + 2, 128, m.orders.begin());
  int patternCount = 0;
  for (int i = 0; i < 128; ++i) {
    if (m.orders[i] > 127) {
      error = "order " + std::to_string(i) + " names pattern " + std::to_string(m.orders[i]) +
              "; patterns go up to 127";
      return std::nullopt;
    }
    patternCount = std::max(patternCount, m.orders[i] + 1);
  }
  size_t pos = sampleCount == 31 ? 1084 : 600;
  const size_t patternBytes = static_cast<size_t>(m.channels) * 256;
  for (int p = 0; p < patternCount; ++p, pos += patternBytes) {
    if (pos + patternBytes > bytes.size()) {
      error = "file ends inside pattern " + std::to_string(p) + " of " + std::to_string(patternCount);
      return std::nullopt;
    }
    std::vector<ModCell> cells(64 * m.channels);
    for (size_t i = 0; i < cells.size(); ++i) {
      const uint8_t* c = &bytes[pos + 4 * i];
      cells[i].period = static_cast<uint16_t>((c[0] & 0x0F) << 8 | c[1]);
      cells[i].sample = static_cast<uint8_t>((c[0] & 0xF0) | c[2] >> 4);
      cells[i].effect = c[2] & 0x0F;
      cells[i].param = c[3];
    }
    m.patterns.push_back(std::move(cells));
  }
  for (int i = 0; i < sampleCount; ++i) {
    const size_t h = 20 + 30 * static_cast<size_t>(i);
    ModSample s;
    s.name.assign(reinterpret_cast<const char*>(bytes.data()) + h, 22);
    s.name.resize(std::find(s.name.begin(), s.name.end(), '\0') - s.name.begin());
    const uint32_t length = Word(bytes, h + 22) * 2u;
    s.finetune = bytes[h + 24];
    s.volume = bytes[h + 25];
    s.loopStart = Word(bytes, h + 26) * 2u;
    s.loopLength = Word(bytes, h + 28) * 2u;
    if (pos + length > bytes.size()) {
      error = "file ends inside the data of sample " + std::to_string(i + 1) + " (" +
              std::to_string(length) + " bytes expected, " +
              std::to_string(bytes.size() - std::min(pos, bytes.size())) + " left)";
      return std::nullopt;
    }
    s.data.assign(reinterpret_cast<const int8_t*>(bytes.data()) + pos,
                  reinterpret_cast<const int8_t*>(bytes.data()) + pos + length);
    pos += length;
    m.samples.push_back(std::move(s));
  }
  return m;
}

std::string ValidateMod(const ModModule& m) {
  if (m.title.size() > 20) return "title is longer than 20 characters";
  const bool known = std::any_of(std::begin(kSignatures), std::end(kSignatures), [&](const Signature& s) {
    return m.signature == s.text && m.channels == s.channels;
  });
  if (!known && !(m.signature.empty() && m.channels == 4)) {
    return "signature \"" + m.signature + "\" does not go with " + std::to_string(m.channels) + " channels";
  }
  const size_t sampleCount = m.signature.empty() ? 15 : 31;
  if (m.samples.size() > sampleCount) return "more than " + std::to_string(sampleCount) + " samples";
  if (m.songLength < 1 || m.songLength > 128) return "song length must be 1..128";
  if (m.patterns.empty() || m.patterns.size() > 128) return "a module holds 1..128 patterns";
  int highest = 0;
  for (uint8_t o : m.orders) highest = std::max<int>(highest, o);
  if (static_cast<size_t>(highest) + 1 != m.patterns.size()) {
    return "the order table names patterns 0.." + std::to_string(highest) + " but the module has " +
           std::to_string(m.patterns.size());
  }
  for (const auto& p : m.patterns) {
    if (p.size() != static_cast<size_t>(64 * m.channels)) return "a pattern does not have 64 full rows";
    for (const ModCell& c : p) {
      if (c.period > 0x0FFF || c.effect > 15) return "a cell's period or effect is out of range";
    }
  }
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const ModSample& s = m.samples[i];
    const std::string which = "sample " + std::to_string(i + 1);
    if (s.name.size() > 22) return which + ": name longer than 22 characters";
    if (s.data.size() % 2 || s.data.size() > 131070) return which + ": length must be even and at most 131070 bytes";
    if (s.loopStart % 2 || s.loopLength % 2) return which + ": loop start and length must be even";
    if (s.loopLength > 2 && s.loopStart + s.loopLength > s.data.size()) return which + ": loop runs past the end";
  }
  return "";
}

std::vector<uint8_t> WriteMod(const ModModule& m) {
  const bool long_form = !m.signature.empty();
  const size_t sampleCount = long_form ? 31 : 15;
  const size_t headerSize = long_form ? 1084 : 600;
  std::vector<uint8_t> out(headerSize, 0);
  std::copy(m.title.begin(), m.title.end(), out.begin());
  for (size_t i = 0; i < sampleCount; ++i) {
    const size_t h = 20 + 30 * i;
    if (i >= m.samples.size()) {
      PutWord(out, h + 28, 1);  // an unused sample repeats one word: no loop
      continue;
    }
    const ModSample& s = m.samples[i];
    std::copy(s.name.begin(), s.name.end(), out.begin() + h);
    PutWord(out, h + 22, s.data.size() / 2);
    out[h + 24] = s.finetune;
    out[h + 25] = s.volume;
    const bool loops = s.loopLength > 2;
    PutWord(out, h + 26, loops ? s.loopStart / 2 : 0);
    PutWord(out, h + 28, loops ? s.loopLength / 2 : 1);
  }
  const size_t songAt = long_form ? 950 : 470;
  out[songAt] = m.songLength;
  out[songAt + 1] = m.restart;
  std::copy(m.orders.begin(), m.orders.end(), out.begin() + songAt + 2);
  if (long_form) std::copy(m.signature.begin(), m.signature.end(), out.begin() + 1080);
  for (const auto& p : m.patterns) {
    for (const ModCell& c : p) {
      out.push_back(static_cast<uint8_t>((c.sample & 0xF0) | (c.period >> 8 & 0x0F)));
      out.push_back(static_cast<uint8_t>(c.period));
      out.push_back(static_cast<uint8_t>((c.sample & 0x0F) << 4 | (c.effect & 0x0F)));
      out.push_back(c.param);
    }
  }
  for (const ModSample& s : m.samples) {
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(s.data.data()),
               reinterpret_cast<const uint8_t*>(s.data.data()) + s.data.size());
  }
  return out;
}

std::string FormatCell(const ModCell& c) {
  char text[16];
  std::snprintf(text, sizeof text, " %02X %X%02X", c.sample, c.effect, c.param);
  return NoteName(c.period) + text;
}

}  // namespace magtool
