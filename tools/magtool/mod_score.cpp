// Compiling a score (see SCORE-LANGUAGE.md) into a module. The score is read
// in two steps: first its blocks and lines are collected with their line
// numbers, then phrases and patterns are expanded into rows and the
// instruments synthesized, so that blocks may come in any order.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "mod_score.h"

namespace magtool {
namespace {

struct Token {
  std::string text;
  int line = 0;
};

struct InstrumentDef {
  std::string name;
  int line = 0;
  int number = 0;
  InstrumentRecipe recipe;
};

struct PhraseDef {
  std::string name;
  int line = 0;
  std::string instrument;  // default instrument of its notes, "" = none
  std::vector<Token> tokens;
};

struct ChannelLine {
  int channel = 0;  // 0-based
  int line = 0;
  std::vector<Token> tokens;
};

struct PatternDef {
  std::string name;
  int line = 0;
  std::vector<ChannelLine> channels;
};

// One expanded row of one channel.
struct Row {
  bool hasNote = false;
  int note = 0;        // 1..36 once checked
  int sample = 0;      // 0 = none
  bool hasEffect = false;
  uint8_t effect = 0, param = 0;
  int line = 0;        // where the note or effect was written
};

bool IsName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool ParseInt(const std::string& s, long& value) {
  if (s.empty()) return false;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t j = i; j < s.size(); ++j) {
    if (!std::isdigit(static_cast<unsigned char>(s[j]))) return false;
  }
  // A number too large for a long is no number the score can mean.
  errno = 0;
  value = std::strtol(s.c_str(), nullptr, 10);
  return errno != ERANGE;
}

bool ParseNumber(const std::string& s, double& value) {
  if (s.empty()) return false;
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(value);
}

// A concert pitch: "A4", "C#3", "Bb2" or a frequency in Hz ("440").
bool ParsePitch(const std::string& s, double& hz) {
  if (ParseNumber(s, hz)) return hz > 0;
  static const std::map<char, int> kSteps = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
  if (s.size() < 2 || !kSteps.count(s[0])) return false;
  int semitone = kSteps.at(s[0]);
  size_t i = 1;
  if (s[i] == '#') ++semitone, ++i;
  else if (s[i] == 'b') --semitone, ++i;
  long octave;
  if (!ParseInt(s.substr(i), octave) || octave < 0 || octave > 8) return false;
  const int midi = static_cast<int>(12 * (octave + 1) + semitone);
  hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  return true;
}

bool ParseEffect(const std::string& s, uint8_t& effect, uint8_t& param) {
  if (s.size() != 3 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
    return false;
  }
  const unsigned long v = std::stoul(s, nullptr, 16);
  effect = static_cast<uint8_t>(v >> 8);
  param = static_cast<uint8_t>(v);
  return true;
}

// Splits a line into words; a double-quoted text is one word (quotes kept).
// A word that begins with '#' starts a comment (inside a word, as in C#2,
// it is a sharp).
std::vector<std::string> Words(const std::string& line, std::string& error) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) {
        error = "text in quotes has no closing quote";
        return {};
      }
      words.push_back(line.substr(i, end - i + 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      words.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// "(a" and "b)x4" are read as "(", "a" and "b", ")x4".
void AddTokens(const std::string& word, int line, std::vector<Token>& out) {
  size_t begin = 0;
  while (begin < word.size() && word[begin] == '(') {
    out.push_back({"(", line});
    ++begin;
  }
  size_t close = word.find(')', begin);
  if (close == std::string::npos) close = word.size();
  if (close > begin) out.push_back({word.substr(begin, close - begin), line});
  while (close < word.size()) {
    size_t next = word.find(')', close + 1);
    if (next == std::string::npos) next = word.size();
    out.push_back({word.substr(close, next - close), line});
    close = next;
  }
}

bool Quoted(const std::string& w) { return w.size() >= 2 && w.front() == '"' && w.back() == '"'; }

// Letters to change, insert or delete to turn a into b.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The one word of words that a typing slip could have turned into word
// (two letters off at most), or "".
std::string NearestWord(const std::string& word, const std::vector<std::string>& words) {
  std::string best;
  size_t bestDistance = 3;
  bool tie = false;
  for (const std::string& w : words) {
    size_t d = EditDistance(word, w);
    if (d < bestDistance) best = w, bestDistance = d, tie = false;
    else if (d == bestDistance) tie = true;
  }
  return tie || best.size() < 3 ? "" : best;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& words) {
  std::string near = NearestWord(word, words);
  return near.empty() ? "" : " (did you mean '" + near + "'?)";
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

const char kNoteForm[] =
    "a note is a letter C, D, E, F, G, A or B, then '-' or '#', then the octave 1 to 3, as in C-2 or F#3";

const std::vector<std::string> kStatementWords = {"title", "channels", "instrument", "phrase", "pattern", "order"};
const std::vector<std::string> kSettingWords = {"wave",   "root",     "attack", "hold",  "decay",  "sustain", "cutoff",
                                                "highpass", "chorus", "sweep", "gain", "volume", "seed"};
const std::vector<std::string> kWaveWords = {"sine", "triangle", "saw", "square", "pulse", "noise"};

class Compiler {
 public:
  explicit Compiler(std::vector<ScoreError>& errors) : errors_(errors) {}

  std::optional<ModModule> Run(const std::string& text) {
    Collect(text);
    if (!errors_.empty()) return std::nullopt;
    return Build();
  }

 private:
  void Error(int line, const std::string& message) { errors_.push_back({line, message}); }

  // ---- step 1: blocks and lines ----
  void Collect(const std::string& text) {
    // A byte-order mark, as some editors put at the start of UTF-8 files,
    // is no part of the score.
    std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
    std::string raw;
    int lineNo = 0;
    // Skipped: the lines after an unknown statement, up to its 'end' or the
    // next statement, so that one slip is reported once.
    enum class Block { None, Instrument, Phrase, Pattern, Skipped } block = Block::None;
    int blockLine = 0;
    while (std::getline(in, raw)) {
      ++lineNo;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      std::string wordError;
      std::vector<std::string> w = Words(raw, wordError);
      if (!wordError.empty()) {
        Error(lineNo, wordError);
        continue;
      }
      if (w.empty()) continue;
      const bool statement =
          std::find(kStatementWords.begin(), kStatementWords.end(), w[0]) != kStatementWords.end();
      if (block == Block::Skipped && statement) block = Block::None;
      if (block != Block::None && statement) {
        // A statement inside a block means its 'end' was forgotten.
        Error(blockLine, "this block has no 'end' (it runs into the '" + w[0] + "' on line " +
                             std::to_string(lineNo) + ")");
        block = Block::None;
      }
      if (w[0] == "end") {
        if (block == Block::None) Error(lineNo, "'end' without a block to end");
        if (w.size() > 1) Error(lineNo, "'end' takes nothing after it");
        block = Block::None;
        continue;
      }
      if (block == Block::Skipped) continue;
      if (block == Block::None && !statement) {
        // A misspelt statement word is read as the word it is nearest to,
        // so that its block and the names it defines still count.
        const std::string near = NearestWord(w[0], kStatementWords);
        Error(lineNo, "unknown statement '" + w[0] + "' (" +
                          (near.empty() ? "expected title, channels, instrument, phrase, pattern or order"
                                        : "did you mean '" + near + "'? read as that") +
                          ")");
        if (near.empty()) {
          block = Block::Skipped;
          continue;
        }
        w[0] = near;
      }
      if (block == Block::Instrument) {
        InstrumentLine(w, lineNo);
        continue;
      }
      if (block == Block::Phrase) {
        for (const std::string& t : w) AddTokens(t, lineNo, phrases_.back().tokens);
        continue;
      }
      if (block == Block::Pattern) {
        PatternLine(w, lineNo);
        continue;
      }
      if (w[0] == "instrument" || w[0] == "phrase" || w[0] == "pattern") {
        static const std::set<std::string> kReserved = {"title", "channels", "instrument", "phrase",
                                                        "pattern", "order", "end"};
        if (w.size() < 2 || !IsName(w[1]) || kReserved.count(w[1])) {
          Error(lineNo, "'" + w[0] + "' needs a name (letters, digits and '_', starting with a letter)");
          w = {w[0], "_unnamed" + std::to_string(lineNo)};
        }
        blockLine = lineNo;
        if (w[0] == "instrument") {
          block = Block::Instrument;
          InstrumentDef def;
          def.name = w[1];
          def.line = lineNo;
          def.recipe.sampleName = w[1];
          def.recipe.seed = static_cast<uint32_t>(instruments_.size() + 1);
          if (w.size() >= 3) {
            if (!Quoted(w[2])) Error(lineNo, "the sample name after the instrument's name goes in quotes");
            else def.recipe.sampleName = w[2].substr(1, w[2].size() - 2);
            if (def.recipe.sampleName.size() > 22) Error(lineNo, "sample name is longer than 22 characters");
          }
          if (w.size() > 3) Error(lineNo, "unexpected '" + w[3] + "' after the instrument's name");
          if (FindInstrument(def.name)) Error(lineNo, "instrument '" + def.name + "' is defined twice");
          instruments_.push_back(def);
        } else if (w[0] == "phrase") {
          block = Block::Phrase;
          PhraseDef def;
          def.name = w[1];
          def.line = lineNo;
          if (w.size() >= 3) {
            if (w[2].size() < 2 || w[2][0] != '@') Error(lineNo, "a phrase's default instrument is written @name");
            else def.instrument = w[2].substr(1);
          }
          if (w.size() > 3) Error(lineNo, "unexpected '" + w[3] + "' after the phrase's instrument");
          if (phraseIndex_.count(def.name)) Error(lineNo, "phrase '" + def.name + "' is defined twice");
          phraseIndex_[def.name] = phrases_.size();
          phrases_.push_back(def);
        } else {
          block = Block::Pattern;
          if (w.size() > 2) Error(lineNo, "unexpected '" + w[2] + "' after the pattern's name");
          if (patternIndex_.count(w[1])) Error(lineNo, "pattern '" + w[1] + "' is defined twice");
          patternIndex_[w[1]] = patterns_.size();
          patterns_.push_back({w[1], lineNo, {}});
        }
        continue;
      }
      if (w[0] == "title") {
        if (w.size() != 2 || !Quoted(w[1])) {
          Error(lineNo, "write the title in quotes: title \"Text\"");
        } else {
          title_ = w[1].substr(1, w[1].size() - 2);
          if (title_.size() > 20) Error(lineNo, "title is " + std::to_string(title_.size()) + " characters; the most is 20");
          titleLine_ = lineNo;
        }
      } else if (w[0] == "channels") {
        long n = 0;
        if (w.size() != 2 || !ParseInt(w[1], n) || (n != 4 && n != 6 && n != 8)) {
          Error(lineNo, "channels must be 4, 6 or 8");
        } else {
          channels_ = static_cast<int>(n);
        }
      } else if (w[0] == "order") {
        for (size_t i = 1; i < w.size(); ++i) order_.push_back({w[i], lineNo});
        if (w.size() == 1) Error(lineNo, "'order' needs pattern names");
      }
    }
    if (block != Block::None && block != Block::Skipped) Error(blockLine, "this block has no 'end'");
  }

  void InstrumentLine(const std::vector<std::string>& w, int line) {
    InstrumentRecipe& s = instruments_.back().recipe;
    const std::string& key = w[0];
    std::vector<double> v;
    for (size_t i = 1; i < w.size(); ++i) {
      double d;
      v.push_back(ParseNumber(w[i], d) ? d : NAN);
    }
    const auto need = [&](size_t count, const char* what) {
      if (v.size() != count || std::any_of(v.begin(), v.end(), [](double d) { return std::isnan(d); })) {
        Error(line, "'" + key + "' takes " + what);
        return false;
      }
      return true;
    };
    const auto range = [&](double value, double lo, double hi, const char* what) {
      if (value < lo || value > hi) {
        std::ostringstream m;
        m << what << " must be between " << lo << " and " << hi;
        Error(line, m.str());
        return false;
      }
      return true;
    };
    if (key == "wave") {
      static const std::map<std::string, Wave> kWaves = {{"sine", Wave::Sine}, {"triangle", Wave::Triangle},
                                                         {"saw", Wave::Saw}, {"square", Wave::Square},
                                                         {"pulse", Wave::Pulse}, {"noise", Wave::Noise}};
      if (w.size() < 2 || !kWaves.count(w[1])) {
        std::string which = w.size() < 2 ? "'wave' needs a kind" : "unknown wave '" + w[1] + "'" + DidYouMean(w[1], kWaveWords);
        Error(line, which + ": 'wave' takes sine, triangle, saw, square, pulse WIDTH or noise, then an optional level in percent");
        return;
      }
      WaveLayer layer;
      layer.wave = kWaves.at(w[1]);
      size_t next = 2;
      double d;
      if (layer.wave == Wave::Pulse) {
        if (w.size() < 3 || !ParseNumber(w[2], d) || !range(d, 1, 99, "pulse width (percent)")) {
          if (w.size() < 3 || !ParseNumber(w[2], d)) Error(line, "'wave pulse' needs a width in percent");
          return;
        }
        layer.pulseWidth = d / 100;
        next = 3;
      }
      if (w.size() > next) {
        if (!ParseNumber(w[next], d) || !range(d, 0, 400, "wave level (percent)")) {
          if (!ParseNumber(w[next], d)) Error(line, "wave level must be a number (percent)");
          return;
        }
        layer.level = d / 100;
      }
      if (w.size() > next + 1) Error(line, "unexpected '" + w[next + 1] + "' after the wave");
      s.layers.push_back(layer);
    } else if (key == "root") {
      const int note = w.size() >= 2 ? ParseNoteName(w[1]) : 0;
      if (w.size() < 2 || w.size() > 3 || note < 1 || note > 36) {
        Error(line, "'root' takes a tracker note C-1..B-3, then the pitch it sounds (A4, C#3 or Hz)");
        return;
      }
      s.rootNote = note;
      if (w.size() == 3 && !ParsePitch(w[2], s.rootHz)) Error(line, "'" + w[2] + "' is not a pitch (A4, C#3, Bb2 or Hz)");
    } else if (key == "attack" || key == "hold" || key == "decay") {
      if (!need(1, "a time in milliseconds") || !range(v[0], 0, 10000, "the time (ms)")) return;
      (key == "attack" ? s.attackMs : key == "hold" ? s.holdMs : s.decayMs) = v[0];
    } else if (key == "sustain") {
      if (need(1, "a level in percent") && range(v[0], 0, 100, "sustain (percent)")) s.sustain = v[0] / 100;
    } else if (key == "cutoff" || key == "highpass") {
      if (need(1, "a frequency in Hz") && range(v[0], 1, 50000, "the frequency (Hz)")) {
        (key == "cutoff" ? s.cutoffHz : s.highpassHz) = v[0];
      }
    } else if (key == "chorus") {
      if (need(1, "a level in percent") && range(v[0], 0, 100, "chorus (percent)")) s.chorus = v[0] / 100;
    } else if (key == "sweep") {
      if (need(3, "a start and an end frequency in Hz and a time in milliseconds") &&
          range(v[0], 1, 20000, "the start frequency") && range(v[1], 1, 20000, "the end frequency") &&
          range(v[2], 1, 10000, "the sweep time (ms)")) {
        s.sweepFromHz = v[0], s.sweepToHz = v[1], s.sweepMs = v[2];
      }
    } else if (key == "gain") {
      if (need(1, "a level in percent") && range(v[0], 1, 100, "gain (percent)")) s.gain = v[0] / 100;
    } else if (key == "volume") {
      if (need(1, "a volume 0..64") && range(v[0], 0, 64, "volume")) s.volume = static_cast<int>(v[0]);
    } else if (key == "seed") {
      if (need(1, "a number") && range(v[0], 0, 4294967295.0, "seed")) s.seed = static_cast<uint32_t>(v[0]);
    } else {
      const std::string near = NearestWord(key, kSettingWords);
      Error(line, "unknown instrument setting '" + key + "' (" +
                      (near.empty() ? "wave, root, attack, hold, decay, sustain, cutoff, highpass, chorus, sweep, gain, volume, seed"
                                    : "did you mean '" + near + "'?") +
                      ")");
    }
  }

  void PatternLine(const std::vector<std::string>& w, int line) {
    PatternDef& p = patterns_.back();
    size_t first = 0;
    const std::string& head = w[0];
    const size_t colon = head.find(':');
    long channel = 0;
    if (colon != std::string::npos && ParseInt(head.substr(0, colon), channel)) {
      if (channel < 1 || channel > 8) {
        Error(line, "channel numbers go from 1 to 8");
        channel = 1;
      }
      p.channels.push_back({static_cast<int>(channel) - 1, line, {}});
      if (colon + 1 < head.size()) AddTokens(head.substr(colon + 1), line, p.channels.back().tokens);
      first = 1;
    } else if (p.channels.empty()) {
      Error(line, "a pattern line starts with a channel number and a colon, as in \"1: bass bass\"");
      return;
    }
    for (size_t i = first; i < w.size(); ++i) AddTokens(w[i], line, p.channels.back().tokens);
  }

  // ---- step 2: expansion and building ----
  const InstrumentDef* FindInstrument(const std::string& name) const {
    for (const InstrumentDef& d : instruments_) {
      if (d.name == name) return &d;
    }
    return nullptr;
  }

  // Instrument number for "@name", "@7" or "@-" (none); -1 when unknown.
  int ResolveInstrument(const std::string& ref, int line) {
    if (ref == "-") return 0;
    long n;
    if (ParseInt(ref, n)) {
      if (n >= 1 && n <= static_cast<long>(instruments_.size())) return static_cast<int>(n);
      Error(line, "there is no instrument " + ref + " (the score defines " + std::to_string(instruments_.size()) + ")");
      return -1;
    }
    if (const InstrumentDef* d = FindInstrument(ref)) return d->number;
    Error(line, "unknown instrument '" + ref + "'");
    return -1;
  }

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
      if (!phraseIndex_.count(name)) {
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
      auto it = phraseIndex_.find(name);
      if (std::find(stack.begin(), stack.end(), name) != stack.end()) {
        Error(tok.line, "phrase '" + name + "' names itself, directly or through other phrases");
        return false;
      }
      const PhraseDef& phrase = phrases_[it->second];
      stack.push_back(name);
      size_t pos = 0;
      std::vector<Row> rows;
      const std::string& instrument = instrumentOverride.empty() ? phrase.instrument : instrumentOverride;
      const bool ok = Expand(phrase.tokens, pos, instrument, transpose + static_cast<int>(shift), rows, stack, false);
      stack.pop_back();
      if (!ok) return false;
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
      const int n = ResolveInstrument(instrument, tok.line);
      if (n < 0) return false;
      first.sample = n;
    }
    out.push_back(first);
    for (long r = 1; r < rows; ++r) {
      Row hold;
      hold.line = tok.line;
      if (hasHold) hold.hasEffect = true, hold.effect = holdEffect, hold.param = holdParam;
      out.push_back(hold);
    }
    return true;
  }

  std::optional<ModModule> Build() {
    ModModule m;
    m.title = title_;
    m.channels = channels_;
    m.signature = channels_ == 4 ? "M.K." : channels_ == 6 ? "6CHN" : "8CHN";
    if (titleLine_ == 0) Error(0, "the score has no title");
    if (instruments_.empty()) Error(0, "the score defines no instrument");
    if (instruments_.size() > 31) Error(instruments_[31].line, "a module holds at most 31 instruments");
    if (order_.empty()) Error(0, "the score has no order list");
    if (order_.size() > 128) Error(order_[128].line, "the order list holds at most 128 positions");
    if (!errors_.empty()) return std::nullopt;
    for (size_t i = 0; i < instruments_.size(); ++i) instruments_[i].number = static_cast<int>(i + 1);
    for (const InstrumentDef& d : instruments_) {
      std::string error;
      std::optional<ModSample> s = SynthesizeInstrument(d.recipe, error);
      if (!s) {
        Error(d.line, "instrument '" + d.name + "': " + error);
        continue;
      }
      m.samples.push_back(std::move(*s));
    }
    for (const PhraseDef& p : phrases_) {
      if (!p.instrument.empty()) ResolveInstrument(p.instrument, p.line);
    }
    // Patterns are numbered as the order list first names them.
    std::vector<const PatternDef*> numbered;
    std::map<std::string, int> numbers;
    for (size_t i = 0; i < order_.size() && i < 128; ++i) {
      const Token& o = order_[i];
      auto it = patternIndex_.find(o.text);
      if (it == patternIndex_.end()) {
        Error(o.line, "unknown pattern '" + o.text + "' in the order list");
        continue;
      }
      if (!numbers.count(o.text)) {
        numbers[o.text] = static_cast<int>(numbered.size());
        numbered.push_back(&patterns_[it->second]);
      }
      m.orders[i] = static_cast<uint8_t>(numbers[o.text]);
    }
    for (const PatternDef& p : patterns_) {
      if (!numbers.count(p.name)) Error(p.line, "pattern '" + p.name + "' is not in the order list");
    }
    m.songLength = static_cast<uint8_t>(std::min<size_t>(order_.size(), 128));
    for (const PatternDef* p : numbered) m.patterns.push_back(BuildPattern(*p));
    if (!errors_.empty()) return std::nullopt;
    const std::string invalid = ValidateMod(m);
    if (!invalid.empty()) {
      Error(0, invalid);
      return std::nullopt;
    }
    return m;
  }

  std::vector<ModCell> BuildPattern(const PatternDef& p) {
    std::vector<ModCell> cells(64 * channels_);
    std::vector<std::vector<bool>> written(channels_, std::vector<bool>(64 * 2, false));
    for (const ChannelLine& c : p.channels) {
      if (c.channel >= channels_) {
        Error(c.line, "channel " + std::to_string(c.channel + 1) + " does not exist in a " +
                          std::to_string(channels_) + "-channel module");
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
        ModCell& cell = cells[r * channels_ + c.channel];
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

  std::vector<ScoreError>& errors_;
  std::string title_;
  int titleLine_ = 0;
  int channels_ = 4;
  std::vector<InstrumentDef> instruments_;
  std::vector<PhraseDef> phrases_;
  std::map<std::string, size_t> phraseIndex_;
  std::vector<PatternDef> patterns_;
  std::map<std::string, size_t> patternIndex_;
  std::vector<Token> order_;
};

}  // namespace

std::optional<ModModule> CompileScore(const std::string& text, std::vector<ScoreError>& errors) {
  Compiler compiler(errors);
  std::optional<ModModule> m = compiler.Run(text);
  std::stable_sort(errors.begin(), errors.end(), [](const ScoreError& a, const ScoreError& b) { return a.line < b.line; });
  // A mistake met once per use (an unknown instrument in a phrase played
  // eight times) is reported once.
  errors.erase(std::unique(errors.begin(), errors.end(),
                           [](const ScoreError& a, const ScoreError& b) {
                             return a.line == b.line && a.message == b.message;
                           }),
               errors.end());
  if (!errors.empty()) return std::nullopt;
  return m;
}

}  // namespace magtool
