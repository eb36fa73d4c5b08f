// Compiling a score (see SCORE-LANGUAGE.md) into a module, in the stages of
// score/: the text is read into lines of words, its blocks collected, and
// only then the patterns expanded and the module written, so that blocks
// may come in any order.
#include <algorithm>

#include "score/score_stages.h"

namespace magtool {

std::optional<ModModule> CompileScore(const std::string& text, std::vector<ScoreError>& errors,
                                      Synthesizer synthesize) {
  const score::ScoreDefinition definition = score::CollectScore(score::ReadScoreLines(text, errors), errors);
  std::optional<ModModule> m;
  if (errors.empty()) {
    m = score::WriteModule(definition, synthesize, errors);
  } else {
    // The patterns are expanded all the same: a slip elsewhere does not hide
    // their errors. The instruments are not made: a recipe with an error
    // would only be named again.
    ModModule unused;
    score::OrderPatterns(definition, unused, errors);
  }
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

std::optional<ModModule> CompileScore(const std::string& text, std::vector<ScoreError>& errors) {
  return CompileScore(text, errors, SynthesizeInstrument);
}

}  // namespace magtool
