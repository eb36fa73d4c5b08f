// Expanding a pattern: each channel's tokens, with the phrases they name,
// groups, transpositions and held effects, into 64 rows, then into the
// module's cells. Names are resolved here, against the whole score.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>

#include "score_stages.h"

namespace magtool::score {
namespace {

// One expanded row of one channel.
struct Row {
  bool hasNote = false;
  int note = 0;        // 1..36 once checked
  int sample = 0;      // 0 = none
  bool hasEffect = false;
  uint8_t effect = 0, param = 0;
  int line = 0;        // where the note or effect was written
};

bool ParseEffect(const std::string& s, uint8_t& effect, uint8_t& param) {
  if (s.size() != 3 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return false;
  }
  const unsigned long v = std::stoul(s, nullptr, 16);
  effect = static_cast<uint8_t>(v >> 8);
  param = static_cast<uint8_t>(v);
  return true;
}


// A word that an author most likely meant as a note: a letter A to H, then
// only '-', '#', 'b' and digits, with an octave digit among them ("H-1",
// "C2", "Db2", "c-2").
bool MeantAsNote(const std::string& t) {
  if (t.size() < 2 || t.size() > 4 || std::string("ABCDEFGHabcdefgh").find(t[0]) == std::string::npos) return false;
  bool digit = false;
  for (size_t i = 1; i < t.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(t[i]))) digit = true;
    else if (t[i] != '-' && t[i] != '#' && t[i] != 'b') return false;
  }
  return digit;
}

// Rows of one channel of one pattern: no expansion ever holds more, so a
// score that would is refused at the token that passes the bound.
constexpr uint64_t kPatternRows = 64;

const char kNoteForm[] =
    "a note is a letter C, D, E, F, G, A or B, then '-' or '#', then the octave 1 to 3, as in C-2 or F#3";

class Expander {
 public:
  Expander(const ScoreDefinition& score, std::vector<ScoreError>& errors) : score_(score), errors_(errors) {}

  std::vector<ModCell> Pattern(const PatternDef& p) {
    std::vector<ModCell> cells(64 * score_.channels);
    std::vector<std::vector<bool>> written(score_.channels, std::vector<bool>(64 * 2, false));
    for (const ChannelLine& c : p.channels) {
      if (c.channel >= score_.channels) {
        Error(c.line, "channel " + std::to_string(c.channel + 1) + " does not exist in a " +
                          std::to_string(score_.channels) + "-channel module");
        continue;
      }
      std::vector<Row> rows;
      std::vector<std::string> stack;
      size_t pos = 0;
      if (!Expand(c.tokens, pos, "", 0, rows, stack, false)) continue;
      if (rows.size() != 64) {
        Error(c.line, "channel " + std::to_string(c.channel + 1) + " of pattern '" + p.name + "' has " +
                          std::to_string(rows.size()) + " rows; a pattern has 64");
        continue;
      }
      for (int r = 0; r < 64; ++r) {
        const Row& row = rows[r];
        ModCell& cell = cells[r * score_.channels + c.channel];
        if (row.hasNote || row.sample) {
          if (written[c.channel][2 * r]) {
            Error(row.line, "row " + std::to_string(r) + " of channel " + std::to_string(c.channel + 1) +
                                " of pattern '" + p.name + "' already has a note");
          }
          written[c.channel][2 * r] = true;
          cell.period = row.hasNote ? kNotePeriods[row.note - 1] : 0;
          cell.sample = static_cast<uint8_t>(row.sample);
        }
        if (row.hasEffect) {
          if (written[c.channel][2 * r + 1]) {
            Error(row.line, "row " + std::to_string(r) + " of channel " + std::to_string(c.channel + 1) +
                                " of pattern '" + p.name + "' already has an effect command");
          }
          written[c.channel][2 * r + 1] = true;
          cell.effect = row.effect;
          cell.param = row.param;
        }
      }
    }
    return cells;
  }

 private:
  void Error(int line, const std::string& message) { errors_.push_back({line, message}); }

  // True when rows more rows still fit in a pattern's channel after out.
  bool Room(const std::vector<Row>& out, uint64_t rows, int line) {
    if (out.size() + rows <= kPatternRows) return true;
    Error(line, "this expands to " + std::to_string(out.size() + rows) + " rows or more; a pattern has 64");
    return false;
  }

  // A phrase as expanded with an instrument and a transposition, kept so
  // that each is expanded once however often it is named: the work then
  // grows with the score's text, not with its expansion.
  using PhraseKey = std::tuple<std::string, std::string, int>;
  std::map<PhraseKey, std::optional<std::vector<Row>>> expanded_;

  // Expands tokens[pos..] until the end or a closing ')' into rows.
  // Returns false after an error that makes the rest meaningless.
  bool Expand(const std::vector<Token>& tokens, size_t& pos, const std::string& defaultInstrument, int transpose,
              std::vector<Row>& out, std::vector<std::string>& stack, bool inGroup) {
    while (pos < tokens.size()) {
      const Token& tok = tokens[pos];
      const std::string& t = tok.text;
      if (t == "|") {
        ++pos;
        continue;
      }
      if (t == "(") {
        ++pos;
        std::vector<Row> group;
        if (!Expand(tokens, pos, defaultInstrument, transpose, group, stack, true)) return false;
        if (pos >= tokens.size()) {
          Error(tok.line, "'(' without a closing ')'");
          return false;
        }
        const std::string& close = tokens[pos].text;
        long times = 1;
        if (close != ")" && (close.size() < 3 || close.compare(0, 2, ")x") != 0 || !ParseInt(close.substr(2), times) ||
                             times < 1 || times > 64)) {
          Error(tokens[pos].line, "a group ends with ')' or ')xN' with N from 1 to 64, not '" + close + "'");
          return false;
        }
        if (!Room(out, group.size() * static_cast<uint64_t>(times), tokens[pos].line)) return false;
        for (long i = 0; i < times; ++i) out.insert(out.end(), group.begin(), group.end());
        ++pos;
        continue;
      }
      if (t == ")" || t.compare(0, 2, ")x") == 0) {
        if (!inGroup) {
          Error(tok.line, "')' without an opening '('");
          return false;
        }
        return true;
      }
      ++pos;
      if (!ExpandToken(tok, defaultInstrument, transpose, out, stack)) return false;
    }
    return true;
  }

  bool ExpandToken(const Token& tok, const std::string& defaultInstrument, int transpose, std::vector<Row>& out,
                   std::vector<std::string>& stack) {
    const std::string& t = tok.text;
    // A phrase reference: NAME, NAME+N or NAME-N.
    size_t nameEnd = 0;
    while (nameEnd < t.size() && (std::isalnum(static_cast<unsigned char>(t[nameEnd])) || t[nameEnd] == '_')) ++nameEnd;
    const std::string name = t.substr(0, nameEnd);
    const bool looksLikeNote = t.size() >= 3 && t[0] >= 'A' && t[0] <= 'G' && (t[1] == '-' || t[1] == '#') &&
                               std::isdigit(static_cast<unsigned char>(t[2]));
    if (IsName(name) && !looksLikeNote) {
      // NAME, then in any order: a transposition (+5, -12), @INSTRUMENT for
      // the notes that would take the phrase's own instrument, and :ROWS to
      // play only the phrase's first rows.
      if (!score_.phraseIndex.count(name)) {
        const std::string note = t.substr(0, t.find_first_of("@+&:"));
        if (MeantAsNote(note)) {
          Error(tok.line, "'" + note + "' is not a note: " + kNoteForm);
        } else {
          Error(tok.line, "unknown phrase '" + name + "'");
        }
        return false;
      }
      long shift = 0, take = 0;
      std::string instrumentOverride;
      size_t i = nameEnd;
      while (i < t.size()) {
        size_t end = i + 1;
        while (end < t.size() && t[end] != '+' && t[end] != '-' && t[end] != '@' && t[end] != ':') ++end;
        const std::string part = t.substr(i, end - i);
        bool ok = true;
        if (t[i] == '+' || t[i] == '-') ok = ParseInt(part, shift) && shift >= -35 && shift <= 35;
        else if (t[i] == '@') ok = part.size() > 1, instrumentOverride = part.substr(1);
        else if (t[i] == ':') ok = ParseInt(part.substr(1), take) && take >= 1 && take <= 64;
        else ok = false;
        if (!ok) {
          Error(tok.line, "'" + t + "': a phrase is named alone or followed by a transposition such as +5 or -12, "
                          "@INSTRUMENT and :ROWS to play only its first rows");
          return false;
        }
        i = end;
      }
      auto it = score_.phraseIndex.find(name);
      if (std::find(stack.begin(), stack.end(), name) != stack.end()) {
        Error(tok.line, "phrase '" + name + "' names itself, directly or through other phrases");
        return false;
      }
      const PhraseDef& phrase = score_.phrases[it->second];
      const std::string& instrument = instrumentOverride.empty() ? phrase.instrument : instrumentOverride;
      const int shifted = transpose + static_cast<int>(shift);
      const PhraseKey key{name, instrument, shifted};
      auto known = expanded_.find(key);
      if (known == expanded_.end()) {
        stack.push_back(name);
        size_t pos = 0;
        std::vector<Row> phraseRows;
        const bool ok = Expand(phrase.tokens, pos, instrument, shifted, phraseRows, stack, false);
        stack.pop_back();
        known = expanded_.emplace(key, ok ? std::optional<std::vector<Row>>(std::move(phraseRows)) : std::nullopt).first;
      }
      if (!known->second) return false;
      std::vector<Row> rows = *known->second;
      for (const Row& r : rows) {
        if (r.hasNote && (r.note < 1 || r.note > 36)) {
          Error(tok.line, "phrase '" + name + "' transposed here goes outside the notes C-1..B-3 (its line " +
                              std::to_string(r.line) + ")");
          return false;
        }
      }
      if (take > 0) {
        if (static_cast<size_t>(take) > rows.size()) {
          Error(tok.line, "phrase '" + name + "' has only " + std::to_string(rows.size()) + " rows, not " +
                              std::to_string(take));
          return false;
        }
        rows.resize(static_cast<size_t>(take));
      }
      if (!Room(out, rows.size(), tok.line)) return false;
      out.insert(out.end(), rows.begin(), rows.end());
      return true;
    }
    // An event: '.' or a note, then @instrument, +effect, &effect, :rows.
    Row first;
    first.line = tok.line;
    size_t i;
    if (t[0] == '.') {
      i = 1;
    } else {
      first.note = looksLikeNote ? ParseNoteName(t.substr(0, 3)) : 0;
      if (looksLikeNote && (first.note == 0 || first.note > 36)) {
        Error(tok.line, "'" + t.substr(0, 3) + "' is not a note of the format: C-1 to B-3");
        return false;
      }
      if (first.note == 0) {
        Error(tok.line, "'" + t + "' is neither a note (C-1..B-3), '.', a group nor a phrase");
        return false;
      }
      first.note += transpose;
      first.hasNote = true;
      i = 3;
    }
    std::string instrument = first.hasNote ? defaultInstrument : "";
    bool hasHold = false;
    uint8_t holdEffect = 0, holdParam = 0;
    long rows = 1;
    while (i < t.size()) {
      const char mark = t[i];
      size_t end = i + 1;
      while (end < t.size() && t[end] != '@' && t[end] != '+' && t[end] != '&' && t[end] != ':') ++end;
      const std::string arg = t.substr(i + 1, end - i - 1);
      if (mark == '@') {
        if (!first.hasNote) {
          Error(tok.line, "'" + t + "': an instrument goes with a note");
          return false;
        }
        instrument = arg;
      } else if (mark == '+' || mark == '&') {
        uint8_t e, p;
        if (!ParseEffect(arg, e, p)) {
          Error(tok.line, "'" + arg + "' is not an effect command (three hex digits, such as A04 or F06)");
          return false;
        }
        if (mark == '+') first.hasEffect = true, first.effect = e, first.param = p;
        else hasHold = true, holdEffect = e, holdParam = p;
      } else if (mark == ':') {
        if (!ParseInt(arg, rows) || rows < 1 || rows > 64) {
          Error(tok.line, "'" + t + "': the length after ':' is a number of rows from 1 to 64");
          return false;
        }
      } else {
        Error(tok.line, "'" + t + "': unexpected '" + std::string(1, mark) + "'");
        return false;
      }
      i = end;
    }
    if (!instrument.empty()) {
      const int n = ResolveInstrument(score_, instrument, tok.line, errors_);
      if (n < 0) return false;
      first.sample = n;
    }
    if (!Room(out, static_cast<uint64_t>(rows), tok.line)) return false;
    out.push_back(first);
    for (long r = 1; r < rows; ++r) {
      Row hold;
      hold.line = tok.line;
      if (hasHold) hold.hasEffect = true, hold.effect = holdEffect, hold.param = holdParam;
      out.push_back(hold);
    }
    return true;
  }

  const ScoreDefinition& score_;
  std::vector<ScoreError>& errors_;
};

}  // namespace

int ResolveInstrument(const ScoreDefinition& score, const std::string& ref, int line, std::vector<ScoreError>& errors) {
  if (ref == "-") return 0;
  long n;
  if (ParseInt(ref, n)) {
    if (n >= 1 && n <= static_cast<long>(score.instruments.size())) return static_cast<int>(n);
    errors.push_back({line, "there is no instrument " + ref + " (the score defines " +
                                std::to_string(score.instruments.size()) + ")"});
    return -1;
  }
  if (const int number = InstrumentNumber(score, ref)) return number;
  errors.push_back({line, "unknown instrument '" + ref + "'"});
  return -1;
}

std::vector<ModCell> ExpandPattern(const ScoreDefinition& score, const PatternDef& pattern,
                                   std::vector<ScoreError>& errors) {
  return Expander(score, errors).Pattern(pattern);
}

}  // namespace magtool::score
