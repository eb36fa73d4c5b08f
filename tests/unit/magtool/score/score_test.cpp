// The score language: what a score compiles to, and the errors an author
// gets, each with the line it belongs to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "mod_score.h"

namespace magtool {
namespace {

// Each channel line has to add up to 64 rows. Channel 1 of pattern a: `up` is 1 + 1 + 2 + 2 * 2 =
// 8 rows, `up+2:4` is its first 4 rows two semitones higher, and `.:52` fills the rest. Channel 2
// is written twice: the second line lays effects over the notes of the first, and is itself 4 + 3
// + 57 = 64 rows. An edit to one length needs a matching change in its filler, and in the rows the
// tests below expect.
const char kScore[] = R"(# a small score
title "Test"
channels 4
instrument beep "Beep sample"
  wave square
  root C-2 C4
  decay 100
  sustain 50
end
instrument tick
  wave noise
  root C-3
  decay 20
  volume 30
end
phrase up @beep
  C-2 E-2+C20 G-2:2 (C-3&037:2)x2
end
phrase ticks
  (C-3@tick .)x4
end
pattern a
  1: up up+2:4 .:52
  2: ticks ticks:6 .+F05 .:48 | .+D00
  2: .:4 .+A02&A02:3 .:57
  3: up@tick:7 .:57
end
pattern b
  1: C-1@2:64
end
order a b a
)";

// Turns each reported error into a test failure, even when a module came back. ADD_FAILURE does
// not stop the test, so without a module the caller goes on with a default ModModule.
ModModule Compile(const std::string& text) {
  std::vector<ScoreError> errors;
  std::optional<ModModule> m = CompileScore(text, errors);
  for (const ScoreError& e : errors) ADD_FAILURE() << e.line << ": " << e.message;
  return m ? *m : ModModule{};
}

// Takes row and channel from 0, while the score text counts channels from 1. Cells lie row after
// row: row 5 of the second channel in a 4-channel module is index 5 * 4 + 1 = 21.
std::string Cell(const ModModule& m, int pattern, int row, int channel) {
  return FormatCell(m.patterns[pattern][row * m.channels + channel]);
}

TEST(Score, CompilesPhrasesGroupsTranspositionsAndOverlays) {
  const ModModule m = Compile(kScore);
  EXPECT_EQ(m.title, "Test");
  EXPECT_EQ(m.signature, "M.K.");
  ASSERT_EQ(m.patterns.size(), 2u);
  // The order list `a b a` has three positions but only two stored patterns; the repeat of a
  // refers to index 0 again.
  EXPECT_EQ(m.songLength, 3);
  EXPECT_EQ(m.orders[0], 0);
  EXPECT_EQ(m.orders[1], 1);
  EXPECT_EQ(m.orders[2], 0);
  ASSERT_EQ(m.samples.size(), 2u);
  EXPECT_EQ(m.samples[0].name, "Beep sample");
  // An instrument without a quoted name gives its identifier to the sample.
  EXPECT_EQ(m.samples[1].name, "tick");
  EXPECT_EQ(m.samples[1].volume, 30);
  // Rows 0-7 are `up`, rows 8-11 its transposed start, row 12 the first filler row. An effect
  // after + lands on the note's first row (C20 in row 1), one after & on the rows it is held (037
  // in rows 5 and 7). Transposing moves E-2 to F#2 and leaves C20 as it was.
  const char* channel1[] = {"C-2 01 000", "E-2 01 C20", "G-2 01 000", "--- 00 000", "C-3 01 000", "--- 00 037",
                            "C-3 01 000", "--- 00 037", "D-2 01 000", "F#2 01 C20", "A-2 01 000", "--- 00 000",
                            "--- 00 000"};
  for (int r = 0; r < 13; ++r) EXPECT_EQ(Cell(m, 0, r, 0), channel1[r]) << "row " << r;
  // The overlay waits 4 rows, then puts A02 on rows 4 to 6: the first through +, the other two
  // through &. The notes in rows 4 and 6 stay, and row 7 shows that the effect ends there.
  const char* channel2[] = {"C-3 02 000", "--- 00 000", "C-3 02 000", "--- 00 000", "C-3 02 A02", "--- 00 A02",
                            "C-3 02 A02", "--- 00 000"};
  for (int r = 0; r < 8; ++r) EXPECT_EQ(Cell(m, 0, r, 1), channel2[r]) << "row " << r;
  // Row 14 follows the 8 rows of `ticks` and the 6 of `ticks:6`.
  EXPECT_EQ(Cell(m, 0, 14, 1), "--- 00 F05");
  // 14 + 1 + 48 = 63, so the effect after the bar sits on the last row; the bar itself takes none.
  EXPECT_EQ(Cell(m, 0, 63, 1), "--- 00 D00");
  // @tick replaces the phrase's own instrument.
  EXPECT_EQ(Cell(m, 0, 0, 2), "C-2 02 000");
  // Held rows carry no instrument number, so the replacement shows only on rows with a note.
  EXPECT_EQ(Cell(m, 0, 5, 2), "--- 00 037");
  // `@2` picks the instrument by its number, counted from 1 in order of definition, which is tick
  // here.
  EXPECT_EQ(Cell(m, 1, 0, 0), "C-1 02 000");
  EXPECT_EQ(Cell(m, 1, 1, 0), "--- 00 000");
}

// The score includes a noise instrument, so this also needs the generated noise to be the same on
// every compile.
TEST(Score, SameScoreGivesTheSameFile) {
  EXPECT_EQ(WriteMod(Compile(kScore)), WriteMod(Compile(kScore)));
}

TEST(Score, ChannelCountGivesTheSignature) {
  for (const auto& [channels, signature] : {std::pair{"6", "6CHN"}, std::pair{"8", "8CHN"}}) {
    std::string text = kScore;
    // 10 is the length of "channels 4". The patterns use channels 1 to 3 only, so the text stays
    // valid with more channels.
    text.replace(text.find("channels 4"), 10, std::string("channels ") + channels);
    const ModModule m = Compile(text);
    EXPECT_EQ(m.signature, signature);
    EXPECT_EQ(m.patterns[0].size(), 64u * std::stoi(channels));
  }
}

// The line in a case counts from the start of its own snippet, and the message need only be a part
// of the reported one. Further errors are allowed here.
TEST(Score, ErrorsNameTheirLine) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  const std::string head = "title \"T\"\ninstrument a\n  wave sine\nend\n";  // lines 1-4
  // Completes a snippet that has no order list of its own, so that the slip under test is not
  // joined by a missing order.
  const std::string tail = "pattern p\n  1: C-2@a:64\nend\norder p\n";
  const Case cases[] = {
      {"title \"Twenty-one characters\"\n", 1, "title is 21 characters; the most is 20"},
      {"channels 5\n", 1, "channels must be 4, 6 or 8"},
      {"tempo 125\n", 1, "unknown statement 'tempo'"},
      {"end\n", 1, "'end' without a block"},
      {"title \"open\n", 1, "no closing quote"},
      {"instrument b\n  wave sine\n  reverb 20\nend\n", 3, "unknown instrument setting 'reverb'"},
      {"instrument b\n  wave organ\nend\n", 2, "'wave' takes sine, triangle"},
      {"instrument b\n  wave sine\n  root H-2\nend\n", 3, "'root' takes a tracker note"},
      {"instrument b\n  wave sine\n  sustain 150\nend\n", 3, "sustain (percent) must be between 0 and 100"},
      {"instrument b\n  wave sine\n  root C-3\n  decay 9000\nend\n", 1, "the most is 65534"},
      {"instrument b\n  wave sine\n  sweep 100 50 20\n  sustain 50\nend\n", 1, "a pitch sweep needs sustain 0"},
      {"phrase q\n  C-2@a\n", 1, "this block has no 'end' (it runs into the 'pattern' on line 7)"},
      {"pattern q\n  1: C-2@a:64\n", 1, "this block has no 'end'"},
      {"pattern q\n  1: C-2@a:64\n  1: x+A04\nend\norder q\n", 3, "unknown phrase 'x'"},
      {"pattern q\n  1: C-2@a:63\nend\norder q\n", 2, "has 63 rows; a pattern has 64"},
      {"pattern q\n  1: C-2@b:64\nend\norder q\n", 2, "unknown instrument 'b'"},
      {"pattern q\n  1: nothing:64\nend\norder q\n", 2, "unknown phrase 'nothing'"},
      {"phrase r\n  B-3@a\nend\npattern q\n  1: r+1 .:63\nend\norder q\n", 5, "goes outside the notes C-1..B-3"},
      {"pattern q\n  1: C-2@a+A0G:64\nend\norder q\n", 2, "'A0G' is not an effect command"},
      {"pattern q\n  1: (C-2@a:64\nend\norder q\n", 2, "'(' without a closing ')'"},
      {"pattern q\n  1: C-2@a+F06:64\n  1: .+D00 .:63\nend\norder q\n", 3, "already has an effect command"},
      {"pattern q\n  5: .:64\nend\norder q\n", 2, "channel 5 does not exist in a 4-channel module"},
      {"phrase r\n  s\nend\nphrase s\n  r\nend\npattern q\n  1: r\nend\norder q\n", 5, "names itself"},
      {"pattern q\n  1: C-2@a:64\nend\npattern z\n  1: .:64\nend\norder q\n", 4, "pattern 'z' is not in the order list"},
      {"order nowhere\n", 1, "unknown pattern 'nowhere'"},
      {"pattern q\n  1: C-5@a:64\nend\norder q\n", 2, "'C-5' is not a note of the format"},
      {"pattern q\n  1: C-2@a:65\nend\norder q\n", 2, "the length after ':' is a number of rows from 1 to 64"},
      {"instrument b\n  wave sine\n  seed -1\nend\n", 3, "seed must be between 0 and 4294967295"},
      {"pattern q\n  1: C-2@2:64\nend\norder q\n", 2, "there is no instrument 2 (the score defines 1)"},
      {"pattern q\n  1: (C-2@a)x65 .:63\nend\norder q\n", 2,
       "a group ends with ')' or ')xN' with N from 1 to 64, not ')x65'"},
      {"pattern q\n  1: C-2@a:64)\nend\norder q\n", 2, "')' without an opening '('"},
      {"phrase r\n  C-2@a\nend\npattern q\n  1: r:2 .:62\nend\norder q\n", 5, "phrase 'r' has only 1 rows, not 2"},
      {"pattern q\n  1: .@a:64\nend\norder q\n", 2, "'.@a:64': an instrument goes with a note"},
      {"pattern q\n  1: C-2x@a:64\nend\norder q\n", 2, "'C-2x@a:64': unexpected 'x'"},
      {"phrase r @a\n  C-2+A0\nend\npattern q\n  1: r .:63\nend\norder q\n", 2, "'A0' is not an effect command"},
      {"phrase r\n  C-2\nend\npattern q\n  1: r+36 .:63\nend\norder q\n", 5, "'r+36': a phrase is named alone"},
      {"phrase r @\n  C-2\nend\n", 1, "a phrase's default instrument is written @name"},
      {"phrase r @nobody\n  C-2\nend\n", 1, "unknown instrument 'nobody'"},
      {"pattern q\n  C-2@a:64\nend\norder q\n", 2, "a pattern line starts with a channel number and a colon"},
      {"pattern q\n  9: .:64\nend\norder q\n", 2, "channel numbers go from 1 to 8"},
      {"instrument b \"B\" extra\n  wave sine\nend\n", 1, "unexpected 'extra' after the instrument's name"},
      {"instrument 7up\n  wave sine\nend\n", 1, "'instrument' needs a name"},
      {"instrument a\n  wave sine\nend\n", 1, "instrument 'a' is defined twice"},
      {"instrument b\n  wave pulse\nend\n", 2, "'wave pulse' needs a width in percent"},
      {"instrument b\n  wave sine loud\nend\n", 2, "wave level must be a number (percent)"},
      {"instrument b\n  root C-2 H4\nend\n", 2, "'H4' is not a pitch (A4, C#3, Bb2 or Hz)"},
      {"instrument b\nend\n", 1, "instrument has no wave"},
  };
  for (const Case& c : cases) {
    // Statements at the top level can go first; blocks go after the head.
    const bool topLevel = std::string(c.text).rfind("title", 0) == 0 || std::string(c.text).rfind("channels", 0) == 0 ||
                          std::string(c.text).rfind("tempo", 0) == 0 || std::string(c.text).rfind("end", 0) == 0;
    // Searching for "order" anywhere in the snippet decides whether the tail is added, so a new
    // case with that word in a name or comment would go without it.
    const std::string text = topLevel ? std::string(c.text) + head + tail : head + c.text + (std::string(c.text).find("order") == std::string::npos ? tail : "");
    const int offset = topLevel ? 0 : 4;
    std::vector<ScoreError> errors;
    EXPECT_FALSE(CompileScore(text, errors)) << c.text;
    bool found = false;
    for (const ScoreError& e : errors) {
      // Every error containing the text must be on the expected line, not just the first one
      // found.
      if (e.message.find(c.message) != std::string::npos) {
        found = true;
        EXPECT_EQ(e.line, c.line + offset) << c.message;
      }
    }
    std::string all;
    for (const ScoreError& e : errors) all += std::to_string(e.line) + ": " + e.message + "\n";
    EXPECT_TRUE(found) << "expected \"" << c.message << "\" for:\n" << text << "got:\n" << all;
  }
}

// A slip is named with what was meant, and reported once: the lines and
// names that follow it do not turn into errors of their own.
TEST(Score, TyposAreNamedOnceWithWhatWasMeant) {
  const std::string head = "title \"T\"\ninstrument a\n  wave sine\nend\n";  // lines 1-4
  // Shorter than the tail of the test above, since each case brings its own pattern p.
  const std::string tail = "order p\n";
  // Here the line is that of the full text, head included: the second line of a case is 4 + 2 = 6.
  struct Case {
    std::string text;  // after the head
    int line;
    const char* message;
  } cases[] = {
      {"pattern p\n  1: H-1@a .:63\nend\n", 6,
       "'H-1' is not a note: a note is a letter C, D, E, F, G, A or B, then '-' or '#', then the octave 1 to 3, as "
       "in C-2 or F#3"},
      {"pattern p\n  1: C2@a .:63\nend\n", 6, "'C2' is not a note: a note is a letter"},
      {"instrument b\n  wave sinus\nend\npattern p\n  1: C-2@b .:63\nend\n", 6,
       "unknown wave 'sinus' (did you mean 'sine'?): 'wave' takes sine, triangle"},
      {"instrumnet b\n  wave sine\n  root C-2 C3\n  decay 100\n  sustain 50\nend\n"
       "pattern p\n  1: C-2@b .:63\nend\n",
       5, "unknown statement 'instrumnet' (did you mean 'instrument'? read as that)"},
      {"instrument b\n  wave sine\n  decya 100\nend\npattern p\n  1: C-2@b .:63\nend\n", 7,
       "unknown instrument setting 'decya' (did you mean 'decay'?)"},
      {"tempo 125\n  speed 6\n  swing 2\nend\npattern p\n  1: C-2@a .:63\nend\n", 5,
       "unknown statement 'tempo' (expected title, channels, instrument, phrase, pattern or order)"},
  };
  // Most cases go on to use what the slip touched, which is how a follow-up error would show. The
  // instrument under `instrumnet` must still be known as b when the pattern plays `@b`, and the
  // lines under `tempo`, with their `end`, must be passed over in silence.
  for (const Case& c : cases) {
    std::vector<ScoreError> errors;
    EXPECT_FALSE(CompileScore(head + c.text + tail, errors)) << c.text;
    std::string all;
    for (const ScoreError& e : errors) all += std::to_string(e.line) + ": " + e.message + "\n";
    // Stops the test on any other count, so that errors[0] exists below and a second error is
    // caught.
    ASSERT_EQ(errors.size(), 1u) << c.text << "got:\n" << all;
    EXPECT_EQ(errors[0].line, c.line) << all;
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << "expected \"" << c.message << "\", got:\n" << all;
  }
}

// A slip in one line hides no error of another: each kind of slip beside a
// pattern whose channel is a row short, and both are named in one run.
TEST(Score, OneRunNamesEveryError) {
  const std::string instrument = "\ninstrument a\n  wave sine\nend\n";  // lines 2-4
  // Channel 1 is full; channel 3 has 1 + 62 = 63 rows and gives the second error of each run.
  const std::string shortChannel = "pattern p\n  1: C-2@a:64\n  3: C-2@a .:62\nend\norder p\n";
  struct Case {
    std::string slip;  // lines 5 and on, before the pattern
    int line;
    const char* message;
    // Only the case without a title replaces this default.
    std::string first = "title \"T\"";  // line 1
  } cases[] = {
      {"", 0, "the score has no title", "# untitled"},
      {"instrumnet b\n  wave sine\nend\n", 5, "unknown statement 'instrumnet' (did you mean 'instrument'? read as that)"},
      {"tempo 125\n", 5, "unknown statement 'tempo'"},
      {"instrument b\n  wave sine\n  reverb 3\nend\n", 7, "unknown instrument setting 'reverb'"},
      {"channels 5\n", 5, "channels must be 4, 6 or 8"},
  };
  for (const Case& c : cases) {
    std::vector<ScoreError> errors;
    EXPECT_FALSE(CompileScore(c.first + instrument + c.slip + shortChannel, errors)) << c.slip;
    const int patternLine = 5 + static_cast<int>(std::count(c.slip.begin(), c.slip.end(), '\n'));
    std::string all;
    for (const ScoreError& e : errors) all += std::to_string(e.line) + ": " + e.message + "\n";
    ASSERT_EQ(errors.size(), 2u) << c.slip << "got:\n" << all;
    // Errors are expected in the order of their lines; a missing title belongs to no line, has the
    // number 0 and comes first.
    EXPECT_EQ(errors[0].line, c.line) << all;
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << all;
    EXPECT_EQ(errors[1].line, patternLine + 2) << all;
    EXPECT_EQ(errors[1].message, "channel 3 of pattern 'p' has 63 rows; a pattern has 64") << all;
  }
}

// An editor's byte-order mark before the first line is no part of the score.
TEST(Score, ByteOrderMarkIsSkipped) {
  EXPECT_EQ(WriteMod(Compile("\xEF\xBB\xBF" + std::string(kScore))), WriteMod(Compile(kScore)));
}

// A module file has room for 31 samples and 128 order positions; the first
// one past the room is the one named.
TEST(Score, ModuleLimitsAreNamedWhereTheyAreExceeded) {
  std::string instruments = "title \"T\"\n";  // line 1
  for (int i = 1; i <= 32; ++i) instruments += "instrument i" + std::to_string(i) + "\n  wave sine\nend\n";
  instruments += "pattern p\n  1: .:64\nend\norder p\n";
  std::string order = "title \"T\"\ninstrument a\n  wave sine\nend\npattern p\n  1: .:64\nend\n";  // lines 1-7
  for (int i = 0; i < 128; ++i) order += "order p\n";  // lines 8-135
  // Two positions too many on one line, yet a single error is expected.
  order += "order p p\n";                                 // positions 129 and 130
  const struct {
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      {instruments, 2 + 31 * 3, "a module holds at most 31 instruments"},
      {order, 136, "the order list holds at most 128 positions"},
  };
  for (const auto& c : cases) {
    std::vector<ScoreError> errors;
    EXPECT_FALSE(CompileScore(c.text, errors));
    ASSERT_EQ(errors.size(), 1u) << c.message;
    EXPECT_EQ(errors[0].line, c.line);
    EXPECT_EQ(errors[0].message, c.message);
  }
}

// Missing parts of the score as a whole are collected in one run. Only the first is pinned by its
// text, so the others may change in wording or number as long as one remains.
TEST(Score, ScoreWithoutTitleOrOrderIsRefused) {
  std::vector<ScoreError> errors;
  EXPECT_FALSE(CompileScore("channels 4\n", errors));
  ASSERT_GE(errors.size(), 2u);
  EXPECT_EQ(errors[0].line, 0);
  EXPECT_EQ(errors[0].message, "the score has no title");
}

// Builds the recipe directly, without score text, and checks the sample bytes: a silent start, a
// loop reaching to the end, its pitch and its level.
TEST(Synthesis, SustainedSoundLoopsOverWholeCyclesInTune) {
  InstrumentRecipe recipe;
  recipe.layers = {{Wave::Sine, 1.0, 0.5}};
  recipe.rootNote = ParseNoteName("A-2");
  recipe.rootHz = 440;
  recipe.decayMs = 50;
  recipe.sustain = 0.5;
  std::string error;
  const std::optional<ModSample> s = SynthesizeInstrument(recipe, error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->data[0], 0);
  EXPECT_EQ(s->data[1], 0);
  // A repeat length of one word, 2 bytes, means no loop in a MOD file, so a real loop has to be
  // longer.
  ASSERT_GT(s->loopLength, 2u);
  EXPECT_EQ(s->loopStart + s->loopLength, s->data.size());
  // MOD headers store loop start and length in 2-byte words; an odd value could not be written
  // exactly.
  EXPECT_EQ(s->loopStart % 2, 0u);
  EXPECT_EQ(s->loopLength % 2, 0u);
  // Count the upward zero crossings of the loop, played round once more.
  int cycles = 0;
  for (uint32_t i = 0; i < s->loopLength; ++i) {
    const int a = s->data[s->loopStart + i];
    // The modulo joins the last value to the first, so a crossing at the seam is counted too.
    const int b = s->data[s->loopStart + (i + 1) % s->loopLength];
    if (a < 0 && b >= 0) ++cycles;
  }
  // Cycles divided by the loop's duration, loopLength / NoteRate. The limit of 1 cent is about
  // 0.25 Hz at 440 Hz, which a loop cut off within a cycle would easily miss.
  const double hz = cycles * NoteRate(recipe.rootNote) / s->loopLength;
  EXPECT_LT(std::fabs(1200 * std::log2(hz / 440)), 1.0) << hz;
  // The loop holds the sustain level: half of the attack's peak.
  int loopPeak = 0, peak = 0;
  for (uint32_t i = 0; i < s->data.size(); ++i) {
    peak = std::max(peak, std::abs(int(s->data[i])));
    if (i >= s->loopStart) loopPeak = std::max(loopPeak, std::abs(int(s->data[i])));
  }
  // The attack has to use the full 8-bit range; half of 127 is 63.5, hence the 64 below with room
  // for rounding.
  EXPECT_EQ(peak, 127);
  EXPECT_NEAR(loopPeak, 64, 2);
}

// Sets no sustain, and expects the default to give a sound that ends rather than loops.
TEST(Synthesis, OneShotSoundDecaysToSilence) {
  InstrumentRecipe recipe;
  recipe.layers = {{Wave::Noise, 1.0, 0.5}};
  recipe.rootNote = ParseNoteName("C-3");
  recipe.decayMs = 100;
  std::string error;
  const std::optional<ModSample> s = SynthesizeInstrument(recipe, error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->loopLength, 0u);
  // Two leading values, then 102 ms for a decay of 100 ms: at a rate of 16000 that would be 2 +
  // 1632 = 1634. The 4 leaves room for rounding to whole samples and words.
  EXPECT_NEAR(static_cast<double>(s->data.size()), 2 + 0.102 * NoteRate(recipe.rootNote), 4);
  // One 8-bit step from zero still counts as silence.
  EXPECT_LE(std::abs(int(s->data.back())), 1);
}

}  // namespace
}  // namespace magtool
