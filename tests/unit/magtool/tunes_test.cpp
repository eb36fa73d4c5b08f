// The issue's three tunes: two reference players (libopenmpt and libxmp) read
// back exactly what magtool meant to write, and the tunes meet what the
// magazine needs of them: channels, length, effects, the intro's cue rows,
// and a clean, never silent output.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "mod_file.h"
#include "mod_score.h"
#include "reference_player.h"

namespace magtool {
namespace {

struct Tune {
  const char* score;
  const char* built;
  int channels;
  const char* signature;
};
const Tune kTunes[] = {
    {"data001.score", "Data.001", 4, "M.K."},
    {"data002.score", "Data.002", 6, "6CHN"},
    {"data003.score", "Data.003", 8, "8CHN"},
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ModModule CompileTune(const Tune& tune) {
  std::vector<ScoreError> errors;
  const std::optional<ModModule> m =
      CompileScore(ReadText(std::string(DISKMAG_SOURCE_DIR) + "/issue/tunes/" + tune.score), errors);
  for (const ScoreError& e : errors) ADD_FAILURE() << tune.score << ":" << e.line << ": " << e.message;
  return m ? *m : ModModule{};
}

class TuneTest : public ::testing::TestWithParam<Tune> {};

TEST_P(TuneTest, LibopenmptReadsWhatMagtoolMeantToWrite) {
  const ModModule m = CompileTune(GetParam());
  ASSERT_FALSE(m.patterns.empty());
  const std::vector<uint8_t> bytes = WriteMod(m);
  openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                            nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(mod, nullptr);
  EXPECT_EQ(openmpt_module_get_num_channels(mod), GetParam().channels);
  EXPECT_EQ(m.channels, GetParam().channels);
  EXPECT_EQ(m.signature, GetParam().signature);
  ASSERT_EQ(openmpt_module_get_num_orders(mod), m.songLength);
  for (int i = 0; i < m.songLength; ++i) EXPECT_EQ(openmpt_module_get_order_pattern(mod, i), m.orders[i]) << i;
  ASSERT_EQ(openmpt_module_get_num_patterns(mod), static_cast<int>(m.patterns.size()));
  int differences = 0;
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    ASSERT_EQ(openmpt_module_get_pattern_num_rows(mod, static_cast<int>(p)), 64);
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < m.channels; ++c) {
        const ModCell& cell = m.patterns[p][r * m.channels + c];
        // libopenmpt names the format's C-1 (period 856) C-4, note 49.
        const int note = cell.period ? 48 + NoteOfPeriod(cell.period) : 0;
        char effect[8];
        if (cell.effect == 0 && cell.param == 0) std::snprintf(effect, sizeof effect, ".");
        else std::snprintf(effect, sizeof effect, "%X%02X", cell.effect, cell.param);
        const auto get = [&](int what) { return openmpt_module_get_pattern_row_channel_command(mod, int(p), r, c, what); };
        const auto text = [&](int what) {
          // libopenmpt hands out a copy that the caller frees.
          const char* copy = openmpt_module_format_pattern_row_channel_command(mod, int(p), r, c, what);
          std::string result = copy ? copy : "";
          openmpt_free_string(copy);
          return result;
        };
        std::string theirs = text(OPENMPT_MODULE_COMMAND_EFFECT);
        if (theirs != ".") theirs += text(OPENMPT_MODULE_COMMAND_PARAMETER);
        if (get(OPENMPT_MODULE_COMMAND_NOTE) != note || get(OPENMPT_MODULE_COMMAND_INSTRUMENT) != cell.sample ||
            theirs != effect) {
          if (++differences <= 10) {
            ADD_FAILURE() << GetParam().score << " pattern " << p << " row " << r << " channel " << c + 1 << ": wrote "
                          << FormatCell(cell) << ", libopenmpt reads note " << int(get(OPENMPT_MODULE_COMMAND_NOTE))
                          << " instrument " << int(get(OPENMPT_MODULE_COMMAND_INSTRUMENT)) << " effect " << theirs;
          }
        }
      }
    }
  }
  EXPECT_EQ(differences, 0);
  // libopenmpt follows the song through speed, tempo, breaks and jumps too.
  EXPECT_NEAR(openmpt_module_get_duration_seconds(mod), TimeSong(m).seconds, 0.1);
  openmpt_module_destroy(mod);
}

TEST_P(TuneTest, LibxmpReadsTheSampleLengthsAndLoops) {
  const ModModule m = CompileTune(GetParam());
  ASSERT_FALSE(m.samples.empty());
  std::vector<uint8_t> bytes = WriteMod(m);
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
  xmp_module_info info;
  xmp_get_module_info(ctx, &info);
  ASSERT_EQ(info.mod->smp, 31);
  EXPECT_EQ(info.mod->chn, GetParam().channels);
  EXPECT_STREQ(info.mod->name, m.title.c_str());
  for (int i = 0; i < 31; ++i) {
    const xmp_sample& s = info.mod->xxs[i];
    if (i >= static_cast<int>(m.samples.size())) {
      EXPECT_EQ(s.len, 0) << i;
      continue;
    }
    const ModSample& ours = m.samples[i];
    EXPECT_EQ(s.len, static_cast<int>(ours.data.size())) << ours.name;
    EXPECT_EQ((s.flg & XMP_SAMPLE_LOOP) != 0, ours.loopLength > 2) << ours.name;
    if (ours.loopLength > 2) {
      EXPECT_EQ(s.lps, static_cast<int>(ours.loopStart)) << ours.name;
      EXPECT_EQ(s.lpe, static_cast<int>(ours.loopStart + ours.loopLength)) << ours.name;
    }
    EXPECT_EQ(info.mod->xxi[i].sub[0].vol, ours.volume) << ours.name;
  }
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

TEST_P(TuneTest, BuildLeavesTheComposedFile) {
  // The build composes the same bytes into build/issue, from which the
  // magazine's bundle is made and a user copies the files.
  const std::string built = std::string(DISKMAG_BINARY_DIR) + "/issue/" + GetParam().built;
  const std::string text = ReadText(built);
  ASSERT_FALSE(text.empty()) << built;
  const std::vector<uint8_t> file(text.begin(), text.end());
  EXPECT_TRUE(file == WriteMod(CompileTune(GetParam()))) << built;
}

TEST_P(TuneTest, FitsTheMagazine) {
  const ModModule m = CompileTune(GetParam());
  ASSERT_FALSE(m.patterns.empty());
  // A title of 20 characters fills the status bar's title field.
  EXPECT_EQ(m.title.size(), 20u) << '"' << m.title << '"';
  const SongTiming t = TimeSong(m);
  EXPECT_FALSE(t.halts);
  EXPECT_GE(t.seconds, 45.0);
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    for (const ModCell& cell : m.patterns[p]) {
      // Only commands the magazine's player carries out.
      EXPECT_TRUE(cell.effect != 7 && cell.effect != 8) << FormatCell(cell);
      if (cell.effect == 0xE) {
        const int sub = cell.param >> 4;
        EXPECT_TRUE(sub != 0 && sub != 3 && sub != 6 && sub != 7 && sub != 0xE && sub != 0xF) << FormatCell(cell);
      }
      // A sample offset stays inside the sample it starts.
      if (cell.effect == 9 && cell.sample) {
        EXPECT_LT(cell.param * 256u, m.samples[cell.sample - 1].data.size()) << FormatCell(cell);
      }
      // Sample volumes and set-volume commands stay in 0..64.
      if (cell.effect == 0xC) {
        EXPECT_LE(cell.param, 64) << FormatCell(cell);
      }
    }
  }
  for (const ModSample& s : m.samples) EXPECT_LE(s.volume, 64);
}

TEST_P(TuneTest, SoundsCleanAndNeverFallsSilent) {
  const std::vector<uint8_t> bytes = WriteMod(CompileTune(GetParam()));
  const reference::Levels l = reference::Render(bytes, 50, "");
  ASSERT_GE(l.seconds, 50.0);
  EXPECT_EQ(l.clipped, 0);
  EXPECT_LT(l.peak, 0.9);
  EXPECT_GT(l.peak, 0.1);
  for (size_t s = 0; s < l.rms.size(); ++s) {
    EXPECT_GT(20 * std::log10(l.rms[s] + 1e-12), -40.0) << GetParam().score << " second " << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Issue, TuneTest, ::testing::ValuesIn(kTunes), [](const auto& info) {
  return std::string(info.param.built).substr(5);
});

TEST(Tunes, UseTheWholeRangeOfEffectsBetweenThem) {
  std::set<std::string> used;
  std::set<int> extended;
  for (const Tune& tune : kTunes) {
    const ModModule m = CompileTune(tune);
    for (const auto& pattern : m.patterns) {
      for (const ModCell& c : pattern) {
        if (c.effect == 0 && c.param) used.insert("arpeggio");
        if (c.effect == 3) used.insert("tone portamento");
        if (c.effect == 4) used.insert("vibrato");
        if (c.effect == 9) used.insert("sample offset");
        if (c.effect == 0xA) used.insert("volume slide");
        if (c.effect == 0xB) used.insert("position jump");
        if (c.effect == 0xD) used.insert("pattern break");
        if (c.effect == 0xF) used.insert(c.param <= 32 ? "speed" : "tempo");
        if (c.effect == 0xE) extended.insert(c.param >> 4);
      }
    }
  }
  for (const char* e : {"arpeggio", "tone portamento", "vibrato", "sample offset", "volume slide", "position jump",
                        "pattern break", "speed", "tempo"}) {
    EXPECT_TRUE(used.count(e)) << e;
  }
  EXPECT_GE(extended.size(), 5u);
}

TEST(Tunes, TitleTuneChangesWhereTheIntroCuesFall) {
  // The intro cross-fades its title lines when the player reaches these
  // rows of the first pattern; on each of them a tonal channel (2 to 4; 1
  // holds the drums) starts a note it was not playing before.
  const ModModule m = CompileTune(kTunes[0]);
  ASSERT_FALSE(m.patterns.empty());
  const std::vector<ModCell>& first = m.patterns[m.orders[0]];
  for (int cue : {15, 31, 39, 47, 55}) {
    bool change = false;
    for (int c = 1; c < m.channels; ++c) {
      const ModCell& cell = first[cue * m.channels + c];
      if (!cell.period) continue;
      uint16_t before = 0;
      for (int r = cue - 1; r >= 0 && !before; --r) before = first[r * m.channels + c].period;
      if (cell.period != before) change = true;
    }
    EXPECT_TRUE(change) << "row " << cue;
  }
  // The rows before the first cue are not silent either: the intro fades
  // its first line in while they play.
  const reference::Levels l = reference::Render(WriteMod(m), 2, "");
  ASSERT_FALSE(l.rms.empty());
  EXPECT_GT(20 * std::log10(l.rms[0]), -40.0);
}

}  // namespace
}  // namespace magtool
