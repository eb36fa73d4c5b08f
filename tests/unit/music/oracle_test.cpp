// Real modules: the order positions and rows our player visits, compared with
// libopenmpt's until the song first comes back to a row it has played.
// Where our player deliberately differs from the classic tracker (commands
// without function, position jumps checked against the pattern count, F00,
// a break and a jump in one row) the sequences part at a row that carries
// such a command; the test asserts exactly that.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>
#include <set>
#include <sstream>
#include <utility>

#include "music_rig.h"
#include "real_modules.h"

namespace music_test {
namespace {

using Position = std::pair<int, int>;  // order position, row
using Sequence = std::vector<Position>;

const size_t RowLimit = 20000;

Sequence OurSequence(const std::vector<uint8_t>& module) {
  Sequence rows;
  Rig rig(module);
  rig.Run([&] {
    StartUp();
    ASSERT_EQ(LoadError, 0);
    StartForManualTicks();
    std::set<Position> seen;
    for (size_t tick = 0; rows.size() < RowLimit && tick < RowLimit * 40; tick++) {
      PlayerTick();
      if (Speed == 0) break;  // F00 halts the song
      if (TickCounter != 1) continue;
      Position at{OrderPos, PlayRow};
      if (!seen.insert(at).second) break;
      rows.push_back(at);
    }
  });
  return rows;
}

Sequence ReferenceSequence(const std::vector<uint8_t>& module) {
  Sequence rows;
  openmpt::module mod(module);
  mod.ctl_set_text("play.at_end", "stop");
  mod.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 1);
  int16_t left[8], right[8];
  Position last{-1, -1};
  std::set<Position> seen;
  while (rows.size() < RowLimit) {
    if (mod.read(8000, 4, left, right) == 0) break;
    Position at{mod.get_current_order(), mod.get_current_row()};
    if (at != last) {
      // Where libopenmpt plays on past a row it has played (a restart it
      // takes, a pattern loop), the song has looped for this comparison.
      if (!seen.insert(at).second) break;
      rows.push_back(at);
    }
    last = at;
  }
  return rows;
}

struct ModuleView {
  const std::vector<uint8_t>& bytes;
  int channels = 4;
  size_t patternData = 1084;
  int orderTable = 952;
  int patternCount = 0;

  explicit ModuleView(const std::vector<uint8_t>& b) : bytes(b) {
    std::string sig(bytes.begin() + 1080, bytes.begin() + 1084);
    if (sig == "6CHN") channels = 6;
    else if (sig == "8CHN") channels = 8;
    else if (sig != "M.K." && sig != "M!K!") {
      patternData = 600;
      orderTable = 472;
    }
    for (int i = 0; i < 128; i++) patternCount = std::max(patternCount, bytes[orderTable + i] + 1);
  }
  // Effect and parameter of each channel in a row.
  std::vector<std::pair<int, int>> Commands(Position at) const {
    std::vector<std::pair<int, int>> out;
    int pattern = bytes[orderTable + at.first];
    size_t row = patternData + (size_t)pattern * 256 * channels + (size_t)at.second * 4 * channels;
    for (int c = 0; c < channels; c++) {
      if (row + 4 * c + 3 >= bytes.size()) break;
      out.push_back({bytes[row + 4 * c + 2] & 15, bytes[row + 4 * c + 3]});
    }
    return out;
  }
};

// Why our player leaves the classic order of rows after this row, or "" when
// it has no reason to.
std::string DeliberateDifference(const ModuleView& view, Position at) {
  bool jump = false, brk = false;
  for (auto [effect, param] : view.Commands(at)) {
    if (effect == 0xF && param == 0) return "F00 halts the song";
    if (effect == 0xB && param >= view.patternCount) return "Bxx at or past the pattern count is ignored";
    if (effect == 0xE && (param >> 4) == 0x6) return "E6x (pattern loop) has no function";
    if (effect == 0xD && 10 * (param >> 4) + (param & 15) > 63) return "Dxy past row 63 skips an order position";
    if (effect == 0xB) jump = true;
    if (effect == 0xD) brk = true;
  }
  if (jump && brk) return "the last of Bxx and Dxy in a row wins";
  return "";
}

std::string Show(const Sequence& s, size_t from, size_t count) {
  std::ostringstream out;
  for (size_t i = from; i < s.size() && i < from + count; i++) {
    out << "(" << s[i].first << "," << s[i].second << ") ";
  }
  return out.str();
}

class RealModule : public ::testing::TestWithParam<std::string> {};

void CompareWithReference(const std::vector<uint8_t>& module) {
  Sequence ours = OurSequence(module);
  Sequence theirs = ReferenceSequence(module);
  ASSERT_GE(theirs.size(), 64u);
  ModuleView view(module);
  size_t same = 0;
  while (same < ours.size() && same < theirs.size() && ours[same] == theirs[same]) same++;
  if (same == ours.size() && same == theirs.size()) return;
  ASSERT_GT(same, 0u) << "ours " << Show(ours, 0, 8) << "\nlibopenmpt " << Show(theirs, 0, 8);
  Position decisive = ours[same - 1];
  std::string reason = DeliberateDifference(view, decisive);
  EXPECT_FALSE(reason.empty())
      << "row sequences part after row " << same << " (" << decisive.first << ","
      << decisive.second << ") with no deliberate difference there\nours       "
      << Show(ours, same > 3 ? same - 3 : 0, 10) << "\nlibopenmpt "
      << Show(theirs, same > 3 ? same - 3 : 0, 10);
  if (reason.rfind("E6x", 0) == 0) {
    // Without the loop our player simply goes on to the next row.
    int songLength = view.bytes[view.orderTable - 2];
    Position next = decisive.second < 63 ? Position{decisive.first, decisive.second + 1}
                                         : Position{decisive.first + 1 < songLength ? decisive.first + 1 : 0, 0};
    ASSERT_GT(ours.size(), same);
    EXPECT_EQ(ours[same], next);
  }
  if (!reason.empty()) {
    std::cout << "[ deliberate ] after " << same << " equal rows at (" << decisive.first
              << "," << decisive.second << "): " << reason << "\n";
  }
}

TEST_P(RealModule, VisitsTheRowsLibopenmptVisits) {
  std::vector<uint8_t> module;
  ASSERT_TRUE(ReadWholeFile(std::string(MUSIC_TEST_DATA) + "/" + GetParam(), module))
      << "missing " << GetParam() << ": the music_fetch_modules fixture did not run";
  CompareWithReference(module);
}

INSTANTIATE_TEST_SUITE_P(Debian, RealModule, ::testing::ValuesIn(RealModuleNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(0, info.param.size() - 4);
                           for (char& ch : name) {
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           }
                           return name;
                         });

class FifteenSampleModule : public ::testing::TestWithParam<std::string> {};

TEST_P(FifteenSampleModule, VisitsTheRowsLibopenmptVisits) {
  std::vector<uint8_t> module;
  ASSERT_TRUE(ReadWholeFile(std::string(MUSIC_TEST_DATA) + "/" + GetParam(), module))
      << "missing " << GetParam() << ": the music_fetch_modules fixture did not run";
  std::vector<uint8_t> fifteen = ToFifteenSamples(module);
  Rig rig(fifteen);
  rig.Run([] {
    StartUp();
    EXPECT_EQ(SampleCount, 15);
  });
  CompareWithReference(fifteen);
}

INSTANTIATE_TEST_SUITE_P(Debian, FifteenSampleModule, ::testing::ValuesIn(FifteenSampleNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(0, info.param.size() - 4);
                           for (char& ch : name) {
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           }
                           return name;
                         });

TEST(ComposedTune, VisitsTheRowsLibopenmptVisits) {
  std::vector<uint8_t> module;
  if (!ReadWholeFile(std::string(DISKMAG_BINARY_DIR) + "/issue/Data.003", module)) {
    GTEST_SKIP() << "the issue's composed Data.003 is not built";
  }
  CompareWithReference(module);
}

TEST(DeliberateDifferences, F00AndIgnoredJumpLeaveTheClassicOrder) {
  // Built to part from the classic order: the test shows that the comparison
  // would catch both differences at their rows.
  ModuleBuilder mod;
  mod.songLength = 3;
  mod.orders[1] = 1;
  mod.orders[2] = 0;
  mod.Set(0, 3, 1, 0, 0, 0xB, 0x09);  // only 2 patterns: ignored here
  mod.Set(1, 7, 0, 0, 0, 0xF, 0x00);
  std::vector<uint8_t> bytes = mod.Build();
  Sequence ours = OurSequence(bytes);
  Sequence theirs = ReferenceSequence(bytes);
  ASSERT_GE(ours.size(), 4u);
  EXPECT_EQ(ours[4], (Position{0, 4}));
  EXPECT_TRUE(theirs.size() <= 4 || theirs[4] != (Position{0, 4}));
  EXPECT_EQ(DeliberateDifference(ModuleView(bytes), {0, 3}),
            "Bxx at or past the pattern count is ignored");
}

}  // namespace
}  // namespace music_test
