// The score compiler's stages and the plain data handed between them:
// reading the text into lines of words, collecting the blocks (title,
// instruments, phrases, patterns, order), expanding a pattern's channels
// into rows, writing the module. Each stage adds its errors to one list.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mod_file.h"
#include "mod_score.h"

namespace magtool::score {

// ---- reading ----

// A line of the score that holds words, with its 1-based number.
struct ScoreLine {
  int line = 0;
  std::vector<std::string> words;
};

// The score's lines that hold words; a line whose words cannot be read is
// reported and left out.
std::vector<ScoreLine> ReadScoreLines(const std::string& text, std::vector<ScoreError>& errors);

// ---- collecting ----

struct Token {
  std::string text;
  int line = 0;
};

struct InstrumentDef {
  std::string name;
  int line = 0;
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

// Everything the score defines, in the order written; blocks may refer to
// blocks written after them.
struct ScoreDefinition {
  std::string title;
  int titleLine = 0;  // 0 = no title
  int channels = 4;
  std::vector<InstrumentDef> instruments;
  std::vector<PhraseDef> phrases;
  std::map<std::string, size_t> phraseIndex;
  std::vector<PatternDef> patterns;
  std::map<std::string, size_t> patternIndex;
  std::vector<Token> order;
};

ScoreDefinition CollectScore(std::vector<ScoreLine> lines, std::vector<ScoreError>& errors);

// ---- expanding ----

// Instrument number for "@name", "@7" or "@-" (0: none); -1 when unknown
// (and reported).
int ResolveInstrument(const ScoreDefinition& score, const std::string& ref, int line, std::vector<ScoreError>& errors);

// The 64 rows of every channel of pattern as module cells (64 × channels);
// a channel that does not expand is reported and left empty.
std::vector<ModCell> ExpandPattern(const ScoreDefinition& score, const PatternDef& pattern,
                                   std::vector<ScoreError>& errors);

// ---- writing the module ----

// The order list and the patterns it names, numbered and expanded into m,
// with their errors. Run on a score with errors too, so that one run names
// the errors of its patterns with those of its other lines.
void OrderPatterns(const ScoreDefinition& score, ModModule& m, std::vector<ScoreError>& errors);

// The module a complete score makes, or nothing after errors.
std::optional<ModModule> WriteModule(const ScoreDefinition& score, Synthesizer synthesize,
                                     std::vector<ScoreError>& errors);

// ---- words shared by the stages ----

// Letters, digits and '_', starting with a letter or '_'.
bool IsName(const std::string& s);
// A whole decimal integer with an optional sign that fits a long.
bool ParseInt(const std::string& s, long& value);
// The number (from 1) of the first instrument named name, 0 when none is.
int InstrumentNumber(const ScoreDefinition& score, const std::string& name);

}  // namespace magtool::score
