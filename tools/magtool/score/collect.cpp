// Collecting a score's blocks from its lines: the title, the channel count,
// each instrument's recipe, the phrases' and patterns' tokens, the order
// list. Names are only recorded here; what they refer to is checked when the
// patterns are expanded, so blocks may come in any order.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "score_stages.h"

namespace magtool::score {
namespace {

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
// (b is one of the language's own words, so its row fits on the stack.)
size_t EditDistance(const std::string& a, const std::string& b) {
  std::array<size_t, 16> row;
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
    // Words whose lengths differ by 3 or more are that many edits apart at
    // least: no slip, and no tie that could matter.
    if (word.size() + 3 <= w.size() || w.size() + 3 <= word.size()) continue;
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

const std::vector<std::string> kStatementWords = {"title", "channels", "instrument", "phrase", "pattern", "order"};
const std::vector<std::string> kSettingWords = {"wave",   "root",     "attack", "hold",  "decay",  "sustain", "cutoff",
                                                "highpass", "chorus", "sweep", "gain", "volume", "seed"};
const std::vector<std::string> kWaveWords = {"sine", "triangle", "saw", "square", "pulse", "noise"};

class Collector {
 public:
  explicit Collector(std::vector<ScoreError>& errors) : errors_(errors) {}

  ScoreDefinition Run(std::vector<ScoreLine>& lines) {
    // Skipped: the lines after an unknown statement, up to its 'end' or the
    // next statement, so that one slip is reported once.
    enum class Block { None, Instrument, Phrase, Pattern, Skipped } block = Block::None;
    int blockLine = 0;
    for (ScoreLine& line : lines) {
      const int lineNo = line.line;
      std::vector<std::string>& w = line.words;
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
        for (const std::string& t : w) AddTokens(t, lineNo, score_.phrases.back().tokens);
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
          def.recipe.seed = static_cast<uint32_t>(score_.instruments.size() + 1);
          if (w.size() >= 3) {
            if (!Quoted(w[2])) Error(lineNo, "the sample name after the instrument's name goes in quotes");
            else def.recipe.sampleName = w[2].substr(1, w[2].size() - 2);
            if (def.recipe.sampleName.size() > 22) Error(lineNo, "sample name is longer than 22 characters");
          }
          if (w.size() > 3) Error(lineNo, "unexpected '" + w[3] + "' after the instrument's name");
          if (InstrumentNumber(score_, def.name)) Error(lineNo, "instrument '" + def.name + "' is defined twice");
          score_.instruments.push_back(def);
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
          if (score_.phraseIndex.count(def.name)) Error(lineNo, "phrase '" + def.name + "' is defined twice");
          score_.phraseIndex[def.name] = score_.phrases.size();
          score_.phrases.push_back(def);
        } else {
          block = Block::Pattern;
          if (w.size() > 2) Error(lineNo, "unexpected '" + w[2] + "' after the pattern's name");
          if (score_.patternIndex.count(w[1])) Error(lineNo, "pattern '" + w[1] + "' is defined twice");
          score_.patternIndex[w[1]] = score_.patterns.size();
          score_.patterns.push_back({w[1], lineNo, {}});
        }
        continue;
      }
      if (w[0] == "title") {
        if (w.size() != 2 || !Quoted(w[1])) {
          Error(lineNo, "write the title in quotes: title \"Text\"");
        } else {
          score_.title = w[1].substr(1, w[1].size() - 2);
          if (score_.title.size() > 20) Error(lineNo, "title is " + std::to_string(score_.title.size()) + " characters; the most is 20");
          score_.titleLine = lineNo;
        }
      } else if (w[0] == "channels") {
        long n = 0;
        if (w.size() != 2 || !ParseInt(w[1], n) || (n != 4 && n != 6 && n != 8)) {
          Error(lineNo, "channels must be 4, 6 or 8");
        } else {
          score_.channels = static_cast<int>(n);
        }
      } else if (w[0] == "order") {
        for (size_t i = 1; i < w.size(); ++i) score_.order.push_back({w[i], lineNo});
        if (w.size() == 1) Error(lineNo, "'order' needs pattern names");
      }
    }
    if (block != Block::None && block != Block::Skipped) Error(blockLine, "this block has no 'end'");
    return std::move(score_);
  }

 private:
  void Error(int line, const std::string& message) { errors_.push_back({line, message}); }

  void InstrumentLine(const std::vector<std::string>& w, int line) {
    InstrumentRecipe& s = score_.instruments.back().recipe;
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
        // Ten digits, so that the largest seed is written out whole.
        m.precision(10);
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
    PatternDef& p = score_.patterns.back();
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

  std::vector<ScoreError>& errors_;
  ScoreDefinition score_;
};

}  // namespace

ScoreDefinition CollectScore(std::vector<ScoreLine> lines, std::vector<ScoreError>& errors) {
  return Collector(errors).Run(lines);
}

}  // namespace magtool::score
