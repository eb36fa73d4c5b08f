// Writing the module from a collected score: the checks on the score as a
// whole, the instruments' samples, the patterns numbered as the order list
// first names them and expanded, and a last check of the module's form.
#include <algorithm>

#include "score_stages.h"

namespace magtool::score {

void OrderPatterns(const ScoreDefinition& score, ModModule& m, std::vector<ScoreError>& errors) {
  // Patterns are numbered as the order list first names them.
  std::vector<const PatternDef*> numbered;
  std::map<std::string, int> numbers;
  for (size_t i = 0; i < score.order.size() && i < 128; ++i) {
    const Token& o = score.order[i];
    auto it = score.patternIndex.find(o.text);
    if (it == score.patternIndex.end()) {
      errors.push_back({o.line, "unknown pattern '" + o.text + "' in the order list"});
      continue;
    }
    if (!numbers.count(o.text)) {
      numbers[o.text] = static_cast<int>(numbered.size());
      numbered.push_back(&score.patterns[it->second]);
    }
    m.orders[i] = static_cast<uint8_t>(numbers[o.text]);
  }
  for (const PatternDef& p : score.patterns) {
    if (!numbers.count(p.name)) errors.push_back({p.line, "pattern '" + p.name + "' is not in the order list"});
  }
  m.songLength = static_cast<uint8_t>(std::min<size_t>(score.order.size(), 128));
  for (const PatternDef* p : numbered) m.patterns.push_back(ExpandPattern(score, *p, errors));
}

std::optional<ModModule> WriteModule(const ScoreDefinition& score, Synthesizer synthesize,
                                     std::vector<ScoreError>& errors) {
  const size_t errorsBefore = errors.size();
  const auto failed = [&] { return errors.size() > errorsBefore; };
  ModModule m;
  m.title = score.title;
  m.channels = score.channels;
  m.signature = score.channels == 4 ? "M.K." : score.channels == 6 ? "6CHN" : "8CHN";
  if (score.titleLine == 0) errors.push_back({0, "the score has no title"});
  if (score.instruments.empty()) errors.push_back({0, "the score defines no instrument"});
  if (score.instruments.size() > 31) errors.push_back({score.instruments[31].line, "a module holds at most 31 instruments"});
  if (score.order.empty()) errors.push_back({0, "the score has no order list"});
  if (score.order.size() > 128) errors.push_back({score.order[128].line, "the order list holds at most 128 positions"});
  if (failed()) {
    // The patterns are expanded all the same: a missing title does not hide
    // their errors.
    ModModule unused;
    OrderPatterns(score, unused, errors);
    return std::nullopt;
  }
  for (const InstrumentDef& d : score.instruments) {
    std::string error;
    std::optional<ModSample> s = synthesize(d.recipe, error);
    if (!s) {
      errors.push_back({d.line, "instrument '" + d.name + "': " + error});
      continue;
    }
    m.samples.push_back(std::move(*s));
  }
  for (const PhraseDef& p : score.phrases) {
    if (!p.instrument.empty()) ResolveInstrument(score, p.instrument, p.line, errors);
  }
  OrderPatterns(score, m, errors);
  if (failed()) return std::nullopt;
  const std::string invalid = ValidateMod(m);
  if (!invalid.empty()) {
    errors.push_back({0, invalid});
    return std::nullopt;
  }
  return m;
}

}  // namespace magtool::score
